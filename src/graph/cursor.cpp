// The curve cursor: the pixel scan for the curve colours around the pointer, the coordinate
// readout at row 4, pulling the pointer onto a touched curve, and locking it with a click.
#include "graph/cursor.h"

#include <algorithm>
#include <random>

#include "formula/params.h"
#include "formula/real_eval.h"
#include "fpfault/errflags.h"
#include "graph/crossings.h"
#include "graph/geometry.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/timer.h"
#include "services/services.h"
#include "services/state.h"

// Only scan() writes these, and point() calls it only in graph mode. Outside that mode they keep
// old values, so each use in point() also tests graph_mode.
int SFC1 = 0, SFC2 = 0;
int LEFTPUSH = 0;
int32_t PUSHX = 0, PUSHY = 0;

namespace {

constexpr int y1_colour = 12, y2_colour = 14;
constexpr int band_height = 80;  // screen rows above the drawing area
constexpr int lowest_row = 479;

// What point() keeps from one call to the next.
struct CursorMemory {
    int botnf = 0;     // the locking click has not been released yet
    int o_button = 0;  // button state of the previous call
    // Origin and widths of the previous call; a difference drops the lock.
    int32_t view[4] = {0, 0, 0, 0};
    int sx = 0, sy = 0;  // lock point in drawing-area pixels
    // The last coordinates shown, then the column and y of the last pull onto a curve.
    double prx0 = 0.0, pry0 = 0.0;
    int otx = 0;
    double oy0 = 0.0;
};
CursorMemory memory;

// 0..37 pixels: how far above the lock row the pointer lands when the lock is released.
int unlock_offset() {
    // Seeded once, on the first unlock; later calls continue the same sequence.
    static std::minstd_rand generator(static_cast<unsigned>(dos_time()));
    return std::uniform_int_distribution<int>(0, 37)(generator);
}

double y1_at(double x) { return parse(F1pol, x, 1000.0, F1sp); }
double y2_at(double x) { return parse(F2pol, x, 1000.0, F2sp); }

// The crossing marker at column 48, then the result of point().
int finish(bool on_curve, int crs, int locked) {
    con_puts("\x1b[1;36m");
    // Two blanks erase a marker left by an earlier call.
    gotoxy(48, 4);
    con_puts(on_curve && crs == 1 ? "**" : "  ");
    con_puts("\x1b[0m");
    return on_curve || locked == 1 ? 1 : 0;
}

void write_fractal_coordinates(double x0, double y0) {
    if (MSCALE < 1000) {
        con_printf("(%4.2e,%4.2e)", x0, y0);
    } else if (MSCALE < 10000) {
        con_printf("(%5.3e,%5.3e)", x0, y0);
    } else if (MSCALE < 100000) {
        con_printf("(%6.4e,%6.4e)", x0, y0);
    } else {
        con_printf("(%7.5e,%7.5e)", x0, y0);
    }
}

}  // namespace

int scan(unsigned ix, unsigned iy, int* crs) {
    SFC1 = SFC2 = 0;
    // Searches the 3x3 block around the pixel. In column 0 or row 0 the unsigned start wraps to
    // the largest value, so the loop ends at once and no curve is found.
    for (unsigned i = ix - 1; i <= ix + 1; ++i) {
        for (unsigned j = iy - 1; j <= iy + 1; ++j) {
            const int colour = getpixel(static_cast<int>(i), static_cast<int>(j));
            if (colour == y1_colour) SFC1 = 1;
            if (colour == y2_colour) SFC2 = 1;
        }
    }
    if (SFC1 == 1 && SFC2 == 1) {
        *crs = 1;
        return 1;
    }
    return SFC1 == 1 || SFC2 == 1 ? 1 : 0;
}

int point(int* ktf, int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y) {
    const bool graph_mode = FRACTAL == 0;
    bool on_curve = false;
    int crs = 0;
    const int32_t view[4] = {origin_x, origin_y, width_x, width_y};
    // The lock point is a pixel of the old view, so a moved or rescaled view unlocks the cursor.
    if (!std::equal(view, view + 4, memory.view)) *ktf = 0;
    std::copy(view, view + 4, memory.view);

    int b = 0, xp = 0, yp = 0;
    get_Mouseposition(&b, &xp, &yp);
    // Pointer rows inside the text band count as its lower edge, so ty is never negative.
    yp = std::max(yp, band_height);
    const int tx = xp, ty = yp - band_height;

    if (graph_mode) {
        on_curve = scan(static_cast<unsigned>(tx), static_cast<unsigned>(ty), &crs) == 1;
    } else {
        // Only the change from released to pressed counts, so a held button registers one click.
        if (memory.o_button == 0 && b == 1) LEFTPUSH = 1;
        memory.o_button = b;
    }

    if (b == 1) {
        // A click locks only on a curve. botnf then blocks the unlock branch until the button is
        // released, or the same press would unlock on the next call.
        if (*ktf == 0 && memory.botnf == 0) {
            if (on_curve) {
                *ktf = 1;
                memory.botnf = 1;
                memory.sx = tx;
                memory.sy = ty;
            }
        } else if (*ktf == 1 && memory.botnf == 0) {
            *ktf = 0;
            set_Mousecursor(memory.sx + 30, memory.sy + band_height - unlock_offset());
            return 0;
        }
    } else {
        memory.botnf = 0;
    }

    if (*ktf == 1 && (tx != memory.sx || ty != memory.sy)) {
        set_Mousecursor(memory.sx, memory.sy + band_height);
    }

    DENOMIERR = 0;
    ERR = 0;
    // With origin_x 320 and width_x 40, column 400 gives x = 2.0. Rows grow downwards, hence the
    // swapped subtraction for y.
    double x0 = (tx - static_cast<double>(origin_x)) / width_x;
    double y0 = (static_cast<double>(origin_y) - ty) / width_y;
    if (graph_mode) {
        if (SFC1 == 1 && SFC2 == 1) {
            const double xx = findrt(x0);
            // findrt() returns 1000.0 when no listed crossing is near; the marker is then dropped
            // although both colours were found.
            if (xx != 1000.0) {
                x0 = xx;
            } else {
                crs = 0;
            }
            y0 = y1_at(x0);
        } else if (SFC1 == 1) {
            y0 = y1_at(x0);
        } else if (SFC2 == 1) {
            y0 = y2_at(x0);
        }
    }

    if (x0 != memory.prx0 || y0 != memory.pry0) {
        memory.prx0 = x0;
        memory.pry0 = y0;
        gotoxy(60, 4);
        con_fputs("                     ");
    }

    con_puts("\x1b[1m");
    gotoxy(50, 4);
    // No usable y exists, so the pull and the marker update are skipped.
    if (graph_mode && (ERR == 1 || DENOMIERR == 1)) {
        con_printf("(%4.2f,%s)", x0, "????");
        return 0;
    }
    if (graph_mode) {
        con_printf("(%4.2f,%4.2f)", x0, y0);
    } else {
        if (LEFTPUSH == 1) {
            PUSHX = tx;
            PUSHY = ty;
        }
        write_fractal_coordinates(x0, y0);
    }

    // Without a new column or y value the pointer is left alone, so it can be moved vertically off
    // the curve.
    if (graph_mode && *ktf == 0 && (SFC1 == 1 || SFC2 == 1) &&
        (tx != memory.otx || y0 != memory.oy0)) {
        memory.otx = tx;
        memory.oy0 = y0;
        // chany() can return 10000 or a saturated value; the 64-bit sum cannot overflow, and the
        // clamp keeps the pointer on screen.
        const int64_t row = int64_t{chany(origin_y, width_y, y0)} + band_height;
        set_Mousecursor(tx, static_cast<int>(std::clamp<int64_t>(row, band_height, lowest_row)));
    }

    return finish(on_curve, crs, *ktf);
}
