// The frame of the renderers that record their pixels for replay: interlaced rows with the
// interruption check before each, one image record and one pixel per visited point, and the
// final flush that marks the stored image complete or stopped. Pixel by pixel for formulas
// that may end the render anywhere, row by row (computed ahead by the worker pool) otherwise.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/graphics.h"
#include "platform/host.h"
#include "render/colour.h"
#include "render/imagefile.h"
#include "render/schedule.h"
#include "render/worker_pool.h"

// Draws the view (origin_x, origin_y, width_x, width_y): record(x, y) is the image record of the
// plane point (x, y), or nothing when the formula cannot be evaluated at all. Such a render ends at
// once, with no record for that pixel and no flush of the buffer; a render the user stops
// flushes what it has. Either way the stored image counts as incomplete.
template <class Record>
void draw_recorded(int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y,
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
            y = plane_y(m, origin_y, width_y);
            return true;
        },
        [&](int l, int m) {
            const std::optional<uint16_t> rec = record(plane_x(l, origin_x, width_x), y);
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

// The plane x of the columns 1 .. width of a render, computed once for all its rows.
inline std::vector<double> column_xs(int width, int32_t origin_x, int32_t width_x) {
    std::vector<double> xs(static_cast<size_t>(width));
    for (int l = 1; l <= width; ++l) xs[l - 1] = plane_x(l, origin_x, width_x);
    return xs;
}

// Draws the view (origin_x, origin_y, width_x, width_y) as draw_recorded does, for records that are
// always there: row(xs, n, y, records, cancelled) writes the records of the n points (xs[i], y) of
// one row; it may stop early once `cancelled` is set. The workers compute rows ahead in
// visiting order; this thread alone makes the interruption checks, where draw_recorded makes
// them, and writes records and pixels in order, so a stop discards the rows computed ahead.
template <class Row>
void draw_recorded_rows(int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y,
                        Row row) {
    int16_t sp = 0;
    set_render_complete(false);
    const RecordColours colours;
    frafunc();
    rewind_image_file();
    const int width = std::max(Yoko - 2, 0);
    const std::vector<double> xs = column_xs(width, origin_x, width_x);
    const std::vector<int> rows = interlaced_rows(Tate);
    std::vector<uint16_t> records;
    TasksAhead tasks(static_cast<int>(rows.size()),
                     [&](int task, int slot, const std::atomic<bool>& cancelled) {
                         row(xs.data(), width, plane_y(rows[task], origin_y, width_y),
                             records.data() + static_cast<size_t>(slot) * width, cancelled);
                     });
    records.resize(static_cast<size_t>(tasks.window()) * width);
    std::vector<uint8_t> pixels(static_cast<size_t>(width));
    bool complete = true;
    for (const int m : rows) {
        if (render_stopped()) {
            tasks.cancel();
            complete = false;
            break;
        }
        const uint16_t* recs =
            records.data() + static_cast<size_t>(tasks.next(platform::pump)) * width;
        store_records(&sp, recs, width);
        colours.of_row(recs, width, pixels.data());
        putpixel_row(1, m, pixels.data(), width);
    }
    egwrite();
    set_render_complete(complete);
}
