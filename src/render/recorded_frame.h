// The frame of the renderers that record their pixels for replay: interlaced rows with the
// interruption check before each, one image record and one pixel per visited point, and the
// final flush that marks the stored image complete or stopped.
#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/graphics.h"
#include "render/colour.h"
#include "render/imagefile.h"
#include "render/schedule.h"

// Draws the view (zx, zy, widthx, widthy): row_start(y) runs after the interruption check of
// each row of plane y, then record(l, x, y) is the image record of the plane point (x, y) of
// column l, or nothing when the formula cannot be evaluated at all. Such a render ends at
// once, with no record for that pixel and no flush of the buffer; a render the user stops
// flushes what it has. Either way the stored image counts as incomplete.
template <class RowStart, class Record>
void draw_recorded_frame(int32_t zx, int32_t zy, int32_t widthx, int32_t widthy, RowStart row_start,
                         Record record) {
    int16_t sp = 0;
    set_render_complete(false);
    frafunc();
    rewind_image_file();
    double y = 0.0;
    bool abandoned = false;
    const bool complete = walk_interlaced(
        Yoko, Tate,
        [&](int m) {
            if (render_stopped()) return false;
            y = plane_y(m, zy, widthy);
            row_start(y);
            return true;
        },
        [&](int l, int m) {
            const std::optional<uint16_t> rec = record(l, plane_x(l, zx, widthx), y);
            if (!rec) {
                abandoned = true;
                return false;
            }
            store_record(&sp, *rec);
            putpixel(l, m, record_colour(*rec));
            return true;
        });
    if (abandoned) return;
    egwrite();
    set_render_complete(complete);
}

// The frame with one point at a time: record(x, y) as above.
template <class Record>
void draw_recorded(int32_t zx, int32_t zy, int32_t widthx, int32_t widthy, Record record) {
    draw_recorded_frame(
        zx, zy, widthx, widthy, [](double) {},
        [&](int, double x, double y) { return record(x, y); });
}

// The frame with whole rows: fill_row(xs, n, y, records) stores the records of the n points
// (xs[i], y), xs holding the plane x of the columns 1 .. Yoko - 2.
template <class FillRow>
void draw_recorded_rows(int32_t zx, int32_t zy, int32_t widthx, int32_t widthy, FillRow fill_row) {
    const int n = std::max(Yoko - 2, 0);
    std::vector<double> xs(static_cast<size_t>(n));
    std::vector<uint16_t> records(static_cast<size_t>(n));
    for (int l = 1; l <= n; ++l) xs[static_cast<size_t>(l - 1)] = plane_x(l, zx, widthx);
    draw_recorded_frame(
        zx, zy, widthx, widthy, [&](double y) { fill_row(xs.data(), n, y, records.data()); },
        [&](int l, double, double) { return std::optional(records[static_cast<size_t>(l - 1)]); });
}
