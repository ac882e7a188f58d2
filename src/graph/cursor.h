// The curve cursor: pixel scan for the curve colours, readout, pulling and locking.
#pragma once
#include <cstdint>

extern int SFC1, SFC2;        // colour 12 / 14 found around the pointer
extern int LEFTPUSH;          // a left click waits for the fractal mode
extern int32_t PUSHX, PUSHY;  // drawing-area position of that click

int scan(unsigned ix, unsigned iy, int* crs);
// 1 while the pointer touches a curve or the cursor is locked.
int point(int* ktf, int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y);
