// The escape-time kernels over a row of points: the records of many points of one row at once,
// each equal to the record of its point alone (render/pixel_kernels.h).
#pragma once
#include <cstdint>

// Mandelbrot records of the n points (xs[i], y), each equal to mandel_count(xs[i], y, th, rplimit).
void mandel_row(const double* xs, int n, double y, double th, int rplimit, uint16_t* records);
// Julia records of the n points (xs[i], y), each equal to julia_count(xs[i], y, jre, jim, th,
// rplimit).
void julia_row(const double* xs, int n, double y, double jre, double jim, double th, int rplimit,
               uint16_t* records);
