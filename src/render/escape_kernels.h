// Whole rows of the escape-time iteration z <- z^2 + c, computed with the widest vector
// instructions the processor has; every record equals the one-pixel function's bit for bit.
#pragma once
#include <cstdint>

// Mandelbrot records of the n points (xs[i], y), each equal to mandel_count(xs[i], y, th, rplimit).
void mandel_row(const double* xs, int n, double y, double th, int rplimit, uint16_t* records);
// Julia records of the n points (xs[i], y), each equal to julia_count(xs[i], y, jre, jim, th,
// rplimit).
void julia_row(const double* xs, int n, double y, double jre, double jim, double th, int rplimit,
               uint16_t* records);

// The instruction sets the row kernels come in, narrowest first.
enum class SimdLevel { scalar, avx2, avx512 };

// The level the rows use: the widest the processor has, or the one FPLOT_SIMD names
// (avx512, avx2 or scalar; a level the processor lacks falls back to the widest it has, with
// one line on stderr). Chosen at the first call.
SimdLevel simd_level();
// Makes the rows use level from now on; a level the processor lacks is refused and the level
// stays as it was.
void set_simd_level(SimdLevel level);
// Whether the processor (and the operating system) can run level.
bool simd_level_supported(SimdLevel level);
// "scalar", "avx2" or "avx512".
const char* simd_level_name(SimdLevel level);
