// The escape-time renderers of z <- z^2 + c: the Mandelbrot set and the Julia set of the
// constant (JAre, JAim), drawn in interlaced rows with one image record per pixel.
#include <cstdint>

#include "formula/mathhook.h"
#include "formula/params.h"
#include "platform/graphics.h"
#include "render/colour.h"
#include "render/imagefile.h"
#include "render/pixel_kernels.h"
#include "render/renderers.h"
#include "render/schedule.h"

namespace {
// The frame both renderers share; count(x, y) is the record of the plane point (x, y).
template <class Count>
void draw_escape_time(int32_t zx, int32_t zy, int32_t widthx, int32_t widthy, Count count)
{
    int16_t sp = 0;
    set_render_complete(false);
    frafunc();
    rewind_image_file();
    double y = 0.0;
    const bool complete = walk_interlaced(
        Yoko, Tate,
        [&](int m) {
            if (render_stopped()) return false;
            y = plane_y(m, zy, widthy);
            return true;
        },
        [&](int l, int m) {
            const uint16_t rec = count(plane_x(l, zx, widthx), y);
            store_record(&sp, rec);
            putpixel(l, m, record_colour(rec));
            return true;
        });
    // An escape radius too large to square an iterate can overflow; the evaluators take a
    // raised flag for their own fault, so none is left behind.
    fp_fault_taken();
    egwrite();
    set_render_complete(complete);
}
}  // namespace

void dr_mandel(int32_t zx, int32_t zy, int32_t widthx, int32_t widthy)
{
    const double th = SIKIT * SIKIT;
    const int rplimit = RPLIMIT;
    draw_escape_time(zx, zy, widthx, widthy,
                     [=](double x, double y) { return mandel_count(x, y, th, rplimit); });
}

void dr_julia(int32_t zx, int32_t zy, int32_t widthx, int32_t widthy)
{
    const double sikit2 = SIKIT * SIKIT;
    const int rplimit = RPLIMIT;
    const double jre = JAre, jim = JAim;
    draw_escape_time(zx, zy, widthx, widthy, [=](double x, double y) {
        return julia_count(x, y, jre, jim, sikit2, rplimit);
    });
}
