// The seven renderers, each drawing the view (zx, zy, widthx, widthy) into the drawing area.
#pragma once
#include <cstdint>

void dr_mandel(int32_t zx, int32_t zy, int32_t widthx, int32_t widthy);
void dr_julia(int32_t zx, int32_t zy, int32_t widthx, int32_t widthy);
void dr_Nmandel(int32_t zx, int32_t zy, int32_t widthx, int32_t widthy);
void dr_Njulia(int32_t zx, int32_t zy, int32_t widthx, int32_t widthy);
void dr_real(int32_t zx, int32_t zy, int32_t widthx, int32_t widthy);
void dr_Complex(int32_t zx, int32_t zy, int32_t widthx, int32_t widthy);
void dr_logist(int32_t zx, int32_t zy, int32_t widthx, int32_t widthy);
