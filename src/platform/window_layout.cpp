// The letterboxed placement of the picture in the window and the pointer mapping both ways.
#include "platform/window_layout.h"

#include <algorithm>
#include <cstdint>

#include "platform/video.h"

namespace platform {
namespace {

// a * b / c rounded towards minus infinity, without overflow for window sizes.
int scale_floor(int a, int b, int c) {
    const int64_t n = static_cast<int64_t>(a) * b;
    const int64_t q = n / c;
    return static_cast<int>(q * c > n ? q - 1 : q);
}

}  // namespace

WindowLayout window_layout(Size drawable, Size window) {
    const Size d{std::max(drawable.w, 1), std::max(drawable.h, 1)};
    const int scale = std::max(1, std::min(d.w / screen_width, d.h / screen_height));
    Size fit{screen_width * scale, screen_height * scale};
    if (fit.w > d.w || fit.h > d.h) {
        // Too small for the picture at 1: the largest 4:3 rectangle that fits.
        if (d.w * screen_height <= d.h * screen_width)
            fit = {d.w, std::max(1, scale_floor(d.w, screen_height, screen_width))};
        else
            fit = {std::max(1, scale_floor(d.h, screen_width, screen_height)), d.h};
    }
    const Rect picture{(d.w - fit.w) / 2, (d.h - fit.h) / 2, fit.w, fit.h};
    return {{std::max(window.w, 1), std::max(window.h, 1)}, d, scale, picture};
}

Point window_to_screen(const WindowLayout& layout, Point p) {
    const Rect& r = layout.picture;
    const int dx = scale_floor(p.x, layout.drawable.w, layout.window.w);
    const int dy = scale_floor(p.y, layout.drawable.h, layout.window.h);
    const int x = scale_floor(dx - r.x, screen_width, r.w);
    const int y = scale_floor(dy - r.y, screen_height, r.h);
    return {std::clamp(x, 0, screen_width - 1), std::clamp(y, 0, screen_height - 1)};
}

Point screen_to_window(const WindowLayout& layout, Point p) {
    const Rect& r = layout.picture;
    // The centre of the pixel, in drawable half-pixel steps so that odd scales round alike.
    const int dx = r.x + scale_floor(2 * p.x + 1, r.w, 2 * screen_width);
    const int dy = r.y + scale_floor(2 * p.y + 1, r.h, 2 * screen_height);
    return {scale_floor(dx, layout.window.w, layout.drawable.w),
            scale_floor(dy, layout.window.h, layout.drawable.h)};
}

}  // namespace platform
