// The frame of the renderers that record their pixels for replay: interlaced rows with the
// interruption check before each, one image record and one pixel per visited point, and the
// final flush that marks the stored image complete or stopped.
#pragma once
#include <cstdint>
#include <optional>

#include "platform/graphics.h"
#include "render/colour.h"
#include "render/imagefile.h"
#include "render/schedule.h"

// Draws the view (zx, zy, widthx, widthy): record(x, y) is the image record of the plane
// point (x, y), or nothing when the formula cannot be evaluated at all. Such a render ends at
// once, with no record for that pixel and no flush of the buffer; a render the user stops
// flushes what it has. Either way the stored image counts as incomplete.
template <class Record>
void draw_recorded(int32_t zx, int32_t zy, int32_t widthx, int32_t widthy, Record record) {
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
            return true;
        },
        [&](int l, int m) {
            const std::optional<uint16_t> rec = record(plane_x(l, zx, widthx), y);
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
