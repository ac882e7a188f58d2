// The seven renderers, each drawing the view given as its four arguments (the values of zx, zy,
// widthx and widthy: origin pixel and pixels per unit) into the drawing area.
#pragma once
#include <cstdint>

void dr_mandel(int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y);
void dr_julia(int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y);
void dr_Nmandel(int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y);
void dr_Njulia(int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y);
void dr_real(int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y);
void dr_Complex(int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y);
void dr_logist(int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y);
