// Whole rows of the escape-time iteration z <- z^2 + c, computed with the vector instructions
// of simd_level(); every record equals the one-pixel function's bit for bit.
#pragma once
#include <cstdint>

#include "platform/simd_level.h"

// Mandelbrot records of the n points (xs[i], y), each equal to mandel_count(xs[i], y, th, rplimit).
void mandel_row(const double* xs, int n, double y, double th, int rplimit, uint16_t* records);
// Julia records of the n points (xs[i], y), each equal to julia_count(xs[i], y, jre, jim, th,
// rplimit).
void julia_row(const double* xs, int n, double y, double jre, double jim, double th, int rplimit,
               uint16_t* records);
