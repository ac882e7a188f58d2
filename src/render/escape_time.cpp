// The escape-time renderers of z <- z^2 + c: the Mandelbrot set and the Julia set of the
// constant (JAre, JAim), drawn in interlaced rows with one image record per pixel.
#include <atomic>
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

void dr_mandel(int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y) {
    const double th = SIKIT * SIKIT;
    const int rplimit = RPLIMIT;
    draw_recorded_rows(
        origin_x, origin_y, width_x, width_y,
        [=](const double* xs, int n, double y, uint16_t* records, const std::atomic<bool>&) {
            mandel_row(xs, n, y, th, rplimit, records);
        });
    drop_overflow_flags();
}

void dr_julia(int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y) {
    const double sikit2 = SIKIT * SIKIT;
    const int rplimit = RPLIMIT;
    const double jre = JAre, jim = JAim;
    draw_recorded_rows(
        origin_x, origin_y, width_x, width_y,
        [=](const double* xs, int n, double y, uint16_t* records, const std::atomic<bool>&) {
            julia_row(xs, n, y, jre, jim, sikit2, rplimit, records);
        });
    drop_overflow_flags();
}
