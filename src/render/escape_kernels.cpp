// The escape-time row kernels as plain loops over the per-point iteration.
#include "render/escape_kernels.h"

#include "render/pixel_kernels.h"

void mandel_row(const double* xs, int n, double y, double th, int rplimit, uint16_t* records) {
    for (int i = 0; i < n; ++i) records[i] = mandel_count(xs[i], y, th, rplimit);
}

void julia_row(const double* xs, int n, double y, double jre, double jim, double th, int rplimit,
               uint16_t* records) {
    for (int i = 0; i < n; ++i) records[i] = julia_count(xs[i], y, jre, jim, th, rplimit);
}
