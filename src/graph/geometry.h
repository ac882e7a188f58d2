// View geometry: world <-> pixel mapping, zoom correction, grid, axes and scale labels.
#pragma once
#include <cstdint>

int32_t chanx(int32_t origin_x, int32_t width, double x);
// Row of world y, or 10000 when y lies outside -100..100 (or is not a number).
int32_t chany(int32_t origin_y, int32_t width, double y);
// New origin so that column mscx (row mscy) comes to the centre while the scale changes by bai;
// the 32-bit result wraps as long arithmetic does.
int32_t hoseix(int32_t mscx, int32_t origin_x, int16_t bai);
int32_t hoseiy(int32_t mscy, int32_t origin_y, int16_t bai);
// The same new origin at its full value, for callers that refuse a zoom whose origin would not
// fit in 32 bits.
int64_t hoseix_full(int32_t mscx, int32_t origin_x, int16_t bai);
int64_t hoseiy_full(int32_t mscy, int32_t origin_y, int16_t bai);
// True when an origin can be held by the 32-bit view.
bool origin_fits(int64_t origin);
// Grid, axes, ticks and (at MSCALE 1) scale labels of the view into the drawing area.
void axis(int32_t origin_x, int32_t origin_y, int32_t habax, int32_t habay);
