// The render frame's pixel order (interlaced rows, centre-out columns) and the mapping of a
// pixel of the drawing area to its point of the plane, shared by the renderers and the replay.
#pragma once
#include <cstdint>
#include <vector>

// Start rows of the three interlaced passes, ended by -1.
inline constexpr int lne[4] = {3, 2, 1, -1};

// The rows of the interlaced schedule of an area tate pixels high, in visiting order.
inline std::vector<int> interlaced_rows(int tate) {
    std::vector<int> rows;
    for (int i = 0; lne[i] != -1; ++i)
        for (int m = lne[i]; m <= tate - 2; m += 3) rows.push_back(m);
    return rows;
}

// Walks the rows of the interlaced schedule; row(m) returning false ends the walk. True when
// the walk reached its end.
template <class Row>
bool walk_interlaced_rows(int tate, Row&& row) {
    for (const int m : interlaced_rows(tate))
        if (!row(m)) return false;
    return true;
}

// Walks the interlaced schedule of a yoko x tate area: for each start row of lne, the rows
// s, s + 3, ... up to tate - 2, each with the columns 1 .. yoko - 2. row_start(m) runs before
// each row and pixel(l, m) at each pixel; either returning false ends the walk. True when the
// walk reached its end.
template <class RowStart, class Pixel>
bool walk_interlaced(int yoko, int tate, RowStart&& row_start, Pixel&& pixel) {
    return walk_interlaced_rows(tate, [&](int m) {
        if (!row_start(m)) return false;
        for (int l = 1; l <= yoko - 2; ++l) {
            if (!pixel(l, m)) return false;
        }
        return true;
    });
}

// Walks the centre-out columns 320, 319, 319, 320, 318, 321, ..., 1, 638 (319 and 320 come
// twice); column(n) returning false ends the walk. True when the walk reached its end.
template <class Column>
bool walk_centre_out(Column&& column) {
    for (int g = 0; g <= 319; ++g) {
        if (!column(320 - g)) return false;
        if (!column(319 + g)) return false;
    }
    return true;
}

// The columns of the centre-out schedule, in visiting order.
inline std::vector<int> centre_out_columns() {
    std::vector<int> columns;
    walk_centre_out([&columns](int n) {
        columns.push_back(n);
        return true;
    });
    return columns;
}

// Rows of the real and complex plane plots, whatever the size of the render area.
inline constexpr int plane_first_row = 1;
inline constexpr int plane_last_row = 398;

// Plane x of column l and plane y of row m; the subtraction is done in double so that no
// view origin can overflow it.
inline double plane_x(int l, int32_t origin_x, int32_t width_x) {
    return (static_cast<double>(l) - static_cast<double>(origin_x)) / static_cast<double>(width_x);
}
inline double plane_y(int m, int32_t origin_y, int32_t width_y) {
    return (static_cast<double>(origin_y) - static_cast<double>(m)) / static_cast<double>(width_y);
}
