// The background of every redraw and the function graph's curves, computed column by column
// with the real evaluator and drawn as polylines broken at columns without a point.
#include "shell/drawing_area.h"

#include <cstdint>
#include <vector>

#include "formula/real_eval.h"
#include "fpfault/errflags.h"
#include "graph/geometry.h"
#include "platform/graphics.h"
#include "services/services.h"
#include "services/state.h"

namespace {

constexpr int columns_computed = 639;  // column 639 is never used
constexpr int no_point = 10000;

// Row of one curve at a column, 10000 for no point; false when FUNCERR leaves the loop.
bool curve_row(const double* pol, int16_t count, double x, int& row) {
    const double y = parse(pol, x, 1000.0, count);
    if (FUNCERR == 1) return false;
    if (ERR == 1 || OVER_flow == 1) {
        row = no_point;
        ERR = OVER_flow = DENOMIERR = 0;
    } else {
        row = chany(zy, widthy, y);
    }
    return true;
}

// One curve as a polyline over the columns, the pen lifted at every column without a point.
void draw_curve(const std::vector<int>& rows, int colour) {
    bool pen_down = false;
    for (int c = 0; c < columns_computed; ++c) {
        setcolor(colour);
        const int row = rows[c];
        if (row == no_point || row < 0 || row > 399) {
            pen_down = false;
        } else if (!pen_down) {
            moveto(c, row);
            pen_down = true;
        } else {
            lineto(c, row);
        }
    }
}

}  // namespace

void draw_area_background() {
    clearviewport();
    axis(zx, zy, widthx, widthy);
    setcolor(2);
    rectangle(0, 0, 639, 399);
}

bool compute_rows() {
    for (int c = 0; c < columns_computed; ++c) {
        const double x = (c - static_cast<double>(zx)) / widthx;
        if (x < -100.0 || x > 100.0) {
            yy_1[c] = yy_2[c] = no_point;
            continue;
        }
        if (!curve_row(F1pol, F1sp, x, yy_1[c])) return false;
        if (SGLFLG == 0 && !curve_row(F2pol, F2sp, x, yy_2[c])) return false;
        key_clr();
    }
    return true;
}

void draw_curves() {
    draw_curve(yy_1, 12);
    if (SGLFLG == 0) draw_curve(yy_2, 14);
}
