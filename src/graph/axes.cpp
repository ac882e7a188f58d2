// The grid, the axes, the tick marks and the scale labels of a view, drawn into the drawing
// area in the fixed order of the original: dotted grid, solid axes, ticks, names, labels.
#include <algorithm>
#include <cstdint>
#include <string>

#include "graph/geometry.h"
#include "platform/graphics.h"
#include "services/state.h"

namespace {

// Position handed to the device: far-off values are clamped, which keeps them off screen.
int on_device(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -1000000, 1000000)); }

// Visits l = start, start + h, ... while l <= last, with k the number of steps taken. Positions
// below `first` are invisible and skipped arithmetically; a step below 1 visits nothing.
template <class Draw>
void step_up(int64_t start, int64_t h, int64_t first, int64_t last, Draw draw) {
    if (h < 1) return;
    int64_t k = start < first ? (first - start + h - 1) / h : 0;
    for (int64_t l = start + k * h; l <= last; l += h, ++k) draw(l, k);
}

// Visits l = start, start - h, ... while l >= last; positions above `first` are skipped.
template <class Draw>
void step_down(int64_t start, int64_t h, int64_t first, int64_t last, Draw draw) {
    if (h < 1) return;
    int64_t k = start > first ? (start - first + h - 1) / h : 0;
    for (int64_t l = start - k * h; l >= last; l -= h, ++k) draw(l, k);
}

// Text of a scale label of magnitude n: its decimal value, or "*" beyond 1000 units.
std::string label_text(int64_t n, bool negative) {
    if (n > 1000) return "*";
    return std::to_string(negative ? -n : n);
}

void draw_grid(int64_t origin_x, int64_t origin_y, int64_t hx, int64_t hy) {
    setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
    setcolor(3);
    auto row_line = [](int64_t l, int64_t) { line(0, on_device(l), 639, on_device(l)); };
    auto column_line = [](int64_t l, int64_t) { line(on_device(l), 0, on_device(l), 400); };
    if (origin_y < 400) step_up(origin_y, hy, 0, 399, row_line);
    if (origin_y >= 0) step_down(origin_y, hy, 400, 0, row_line);
    if (origin_x <= 610) step_up(origin_x, hx, 0, 639, column_line);
    if (origin_x >= 0) step_down(origin_x, hx, 640, 0, column_line);
}

void draw_axes_and_ticks(int64_t origin_x, int64_t origin_y, int64_t hx, int64_t hy) {
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    setcolor(2);
    const bool x_axis_visible = origin_y >= 0 && origin_y <= 400;
    const bool y_axis_visible = origin_x >= 0 && origin_x <= 640;
    const int y0 = on_device(origin_y), x0 = on_device(origin_x);
    if (x_axis_visible) line(0, y0, 639, y0);
    if (y_axis_visible) line(x0, 0, x0, 400);
    if (x_axis_visible) {
        auto tick = [y0](int64_t l, int64_t) { line(on_device(l), y0 - 5, on_device(l), y0 + 5); };
        step_up(origin_x, hx, 0, 639, tick);
        if (origin_x > hx) step_down(origin_x, hx, 640, 0, tick);
    }
    if (y_axis_visible) {
        auto tick = [x0](int64_t l, int64_t) { line(x0 - 5, on_device(l), x0 + 5, on_device(l)); };
        if (origin_y > hy) step_down(origin_y, hy, 400, 0, tick);
        step_up(origin_y, hy, 0, 400, tick);
    }
}

// The labels every two world units; only the running position is tested, the device clips.
void draw_labels(int64_t origin_x, int64_t origin_y, int64_t s, int64_t t) {
    const int label_row = on_device(origin_y + 1);
    step_up(origin_x, s, -64, 639, [&](int64_t l, int64_t k) {
        outtextxy(on_device(l + 5), label_row, label_text(2 * k, false).c_str());
    });
    if (s <= origin_x) {
        step_down(origin_x - s, s, 639, 0, [&](int64_t l, int64_t k) {
            outtextxy(on_device(l), label_row, label_text(2 * (k + 1), true).c_str());
        });
    }
    if (t <= origin_y) {
        step_down(origin_y - t, t, 399, 0, [&](int64_t l, int64_t k) {
            outtextxy(on_device(origin_x - 10), on_device(l),
                      label_text(2 * (k + 1), false).c_str());
        });
    }
    step_up(origin_y + t, t, -8, 400, [&](int64_t l, int64_t k) {
        outtextxy(on_device(origin_x - 20), on_device(l), label_text(2 * (k + 1), true).c_str());
    });
}

}  // namespace

void axis(int32_t origin_x, int32_t origin_y, int32_t habax, int32_t habay) {
    const int64_t hx = habax / MSCALE, hy = habay / MSCALE;
    draw_grid(origin_x, origin_y, hx, hy);
    draw_axes_and_ticks(origin_x, origin_y, hx, hy);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    outtextxy(620, on_device(int64_t{origin_y} - 15), "x");
    outtextxy(on_device(int64_t{origin_x} + 10), 5, "y");
    if (MSCALE == 1) {
        draw_labels(origin_x, origin_y, (2 * int64_t{habax}) / MSCALE,
                    (2 * int64_t{habay}) / MSCALE);
    }
}
