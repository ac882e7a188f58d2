// Points of a Mandelbrot row proved never to escape, so that the vector rows can leave them out
// and write the interior record into them: the main cardioid and the period-2 disc, each with a
// margin that keeps rounding from ever moving a computed orbit out.
#pragma once
#include <cstdint>

// Whether points of a Mandelbrot row at height y with the squared radius th may be skipped at
// all (the proof needs th >= 4 and a y whose iterates cannot come near the underflow range;
// beyond the main cardioid's height no point is).
bool interior_skip_allowed(double th, double y);

// Splits the n points (xs[i], y) of a row that interior_skip_allowed admits: each point proved
// interior gets the record interior in records[i]; the others are copied in order to rest_xs,
// their indices to rest_index (each with room for n + 16). Returns how many were copied. The
// vector levels test only the points within the x-ranges the shapes reach at y; the others
// take out the same points.
int split_interior(const double* xs, int n, double y, uint16_t interior, uint16_t* records,
                   double* rest_xs, int32_t* rest_index);
