// The escape-time renderers of z <- z^2 + c: the Mandelbrot set and the Julia set of the
// constant (JAre, JAim), drawn in interlaced rows with one image record per pixel.
#include <cstdint>

#include "formula/params.h"
#include "fpfault/mathhook.h"
#include "render/escape_kernels.h"
#include "render/recorded_frame.h"
#include "render/renderers.h"

namespace {
// An escape radius too large to square an iterate can overflow; the evaluators take a raised
// flag for their own fault, so none is left behind.
void drop_overflow_flags() { fp_fault_taken(); }
}  // namespace

void dr_mandel(int32_t zx, int32_t zy, int32_t widthx, int32_t widthy) {
    const double th = SIKIT * SIKIT;
    const int rplimit = RPLIMIT;
    draw_recorded_rows(zx, zy, widthx, widthy,
                       [=](const double* xs, int n, double y, uint16_t* records) {
                           mandel_row(xs, n, y, th, rplimit, records);
                       });
    drop_overflow_flags();
}

void dr_julia(int32_t zx, int32_t zy, int32_t widthx, int32_t widthy) {
    const double sikit2 = SIKIT * SIKIT;
    const int rplimit = RPLIMIT;
    const double jre = JAre, jim = JAim;
    draw_recorded_rows(zx, zy, widthx, widthy,
                       [=](const double* xs, int n, double y, uint16_t* records) {
                           julia_row(xs, n, y, jre, jim, sikit2, rplimit, records);
                       });
    drop_overflow_flags();
}
