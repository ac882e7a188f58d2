// The background of every redraw and the function graph's curves, computed column by column
// with the real evaluator and drawn as polylines broken at columns without a point.
#include "shell/drawing_area.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "formula/real_program.h"
#include "fpfault/errflags.h"
#include "graph/geometry.h"
#include "platform/graphics.h"
#include "services/services.h"
#include "services/state.h"

namespace {

constexpr int columns_computed = 639;  // column 639 is never used
constexpr int no_point = 10000;

// Row of one curve at a column from the outcome of its evaluation, 10000 for no point; false
// when FUNCERR leaves the loop. The error flags are left as the evaluation left them, or
// cleared after a point that failed.
bool curve_row(const RealProgram::Outcome& o, int& row) {
    ERR = o.err;
    DENOMIERR = o.denomierr;
    OVER_flow = o.over_flow;
    if (o.funcerr == 1) return false;
    if (o.err == 1 || o.over_flow == 1) {
        row = no_point;
        ERR = OVER_flow = DENOMIERR = 0;
    } else {
        row = chany(zy, widthy, o.value);
    }
    return true;
}

bool in_view(double x) { return x >= -100.0 && x <= 100.0; }

double column_x(int c) { return (c - static_cast<double>(zx)) / widthx; }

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

// The rows of both curves for columns 0..638; false on FUNCERR. Each curve is evaluated at all
// its columns in one call when its code decodes; code that does not (it shows messages and
// waits for keys) is evaluated column by column, one curve after the other, as the columns are
// drawn.
bool compute_rows() {
    const bool both = SGLFLG == 0;
    const RealProgram first(F1pol, F1sp);
    const std::optional<RealProgram> second =
        both ? std::optional<RealProgram>(std::in_place, F2pol, F2sp) : std::nullopt;
    const bool at_once = first.decoded() && (!both || second->decoded());

    std::vector<double> xs;
    for (int c = 0; c < columns_computed; ++c)
        if (in_view(column_x(c))) xs.push_back(column_x(c));
    const std::vector<double> ys(xs.size(), 1000.0);
    const int n = static_cast<int>(xs.size());
    std::vector<RealProgram::Outcome> first_values(at_once ? xs.size() : 0);
    std::vector<RealProgram::Outcome> second_values(at_once && both ? xs.size() : 0);
    if (at_once) {
        first.evaluate(xs.data(), ys.data(), n, first_values.data());
        if (both) second->evaluate(xs.data(), ys.data(), n, second_values.data());
    }

    int k = 0;
    const double no_y = 1000.0;
    RealProgram::Outcome point{};
    for (int c = 0; c < columns_computed; ++c) {
        const double x = column_x(c);
        if (!in_view(x)) {
            yy_1[c] = yy_2[c] = no_point;
            continue;
        }
        if (!at_once) first.evaluate(&x, &no_y, 1, &point);
        if (!curve_row(at_once ? first_values[k] : point, yy_1[c])) return false;
        if (both) {
            if (!at_once) second->evaluate(&x, &no_y, 1, &point);
            if (!curve_row(at_once ? second_values[k] : point, yy_2[c])) return false;
        }
        ++k;
        key_clr();
    }
    return true;
}

void draw_curves() {
    draw_curve(yy_1, 12);
    if (SGLFLG == 0) draw_curve(yy_2, 14);
}
