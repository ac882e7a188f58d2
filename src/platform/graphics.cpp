// The BGI-style graphics operations on the emulated framebuffer: driver registration and
// mode switches, the clipping viewport, lines in solid and dotted styles, pixels and 8x8 text.
#include "platform/graphics.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fonts.h"
#include "platform/host.h"
#include "platform/video.h"

namespace {

using platform::screen_height;
using platform::screen_width;

constexpr int grInvalidDriver = -4;
constexpr int grInvalidMode = -10;
constexpr int grError = -11;
constexpr int IBM8514 = 6;
constexpr int DOSVGA = 10;  // the first number of an installed driver
constexpr int max_colour = 15;
constexpr uint16_t solid_pattern = 0xFFFF;
constexpr uint16_t dotted_pattern = 0xCCCC;

// The drivers linked into the program, by the names they are registered under.
struct LinkedDriver {
    std::string_view name;
    int number;
};
// clang-format off
constexpr std::array<LinkedDriver, 3> linked_drivers = {{
    {"EGAVGA",  VGA},
    {"IBM8514", IBM8514},
    {"DOSVGA",  DOSVGA},
}};
// clang-format on

struct Viewport {
    int left = 0, top = 0, right = screen_width - 1, bottom = screen_height - 1;
    bool clip = true;
};

// The graphics state that initgraph and setgraphmode reset.
struct GraphicsState {
    Viewport viewport;
    int colour = max_colour;
    uint16_t pattern = solid_pattern;
    int cp_x = 0, cp_y = 0;  // current position, viewport-relative
    int text_size = 1;
};

GraphicsState state;
int last_result = grOk;
std::string open_failure;  // why the display could not be opened

// The rectangle drawing may touch, in screen coordinates.
struct ClipRect {
    int left, top, right, bottom;
};

ClipRect clip_rect() {
    const Viewport& v = state.viewport;
    if (!v.clip) return {0, 0, screen_width - 1, screen_height - 1};
    return {std::max(v.left, 0), std::max(v.top, 0), std::min(v.right, screen_width - 1),
            std::min(v.bottom, screen_height - 1)};
}

void enter_graphics() {
    platform::set_graphics_mode(true);
    state = GraphicsState{};
}

// Writes one pixel; the screen counts as changed only when its colour changed.
void plot(int64_t x, int64_t y, uint8_t colour, bool& changed) {
    uint8_t& p = platform::framebuffer()[y * screen_width + x];
    if (p == colour) return;
    p = colour;
    changed = true;
}

using Wide = __int128;

Wide floor_div(Wide a, Wide b) {  // b > 0
    Wide q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

Wide ceil_div(Wide a, Wide b) {  // b > 0
    Wide q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}

// Bresenham from (x1, y1) to (x2, y2) in screen coordinates, in the line pattern (bit 15 for
// the first pixel, repeating every 16 pixels along the line). Only the steps that fall inside
// the clip rectangle are visited, so very long lines cost no more than their visible part; the
// pixels are those of the unclipped line.
void draw_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    ClipRect clip = clip_rect();
    if (clip.left > clip.right || clip.top > clip.bottom) return;
    bool x_major = (x2 > x1 ? x2 - x1 : x1 - x2) >= (y2 > y1 ? y2 - y1 : y1 - y2);
    int64_t major1 = x_major ? x1 : y1, major2 = x_major ? x2 : y2;
    int64_t minor1 = x_major ? y1 : x1, minor2 = x_major ? y2 : x2;
    int64_t major_lo = x_major ? clip.left : clip.top,
            major_hi = x_major ? clip.right : clip.bottom;
    int64_t minor_lo = x_major ? clip.top : clip.left,
            minor_hi = x_major ? clip.bottom : clip.right;
    int major_step = major2 >= major1 ? 1 : -1, minor_step = minor2 >= minor1 ? 1 : -1;
    Wide d_major = major_step * (Wide(major2) - major1),
         d_minor = minor_step * (Wide(minor2) - minor1);

    // Steps t = 0..d_major whose major coordinate is inside the clip.
    Wide t0 = major_step > 0 ? major_lo - Wide(major1) : Wide(major1) - major_hi;
    Wide t1 = major_step > 0 ? major_hi - Wide(major1) : Wide(major1) - major_lo;
    t0 = std::max<Wide>(t0, 0);
    t1 = std::min<Wide>(t1, d_major);
    // The minor offset of step t is floor((2 t d_minor + d_major) / (2 d_major)); it must lie in
    // [a, b].
    Wide a = minor_step > 0 ? minor_lo - Wide(minor1) : Wide(minor1) - minor_hi;
    Wide b = minor_step > 0 ? minor_hi - Wide(minor1) : Wide(minor1) - minor_lo;
    if (d_minor == 0) {
        if (a > 0 || b < 0) return;
    } else {
        t0 = std::max(t0, ceil_div((2 * a - 1) * d_major, 2 * d_minor));
        t1 = std::min(t1, ceil_div((2 * b + 1) * d_major, 2 * d_minor) - 1);
    }
    if (t0 > t1) return;

    Wide denominator = 2 * std::max<Wide>(d_major, 1);
    Wide numerator = 2 * t0 * d_minor + d_major;
    int64_t offset = static_cast<int64_t>(floor_div(numerator, denominator));
    int64_t remainder = static_cast<int64_t>(numerator - Wide(offset) * denominator);
    int64_t step_remainder = static_cast<int64_t>(2 * d_minor),
            limit = static_cast<int64_t>(denominator);
    uint8_t colour = static_cast<uint8_t>(state.colour & max_colour);
    bool changed = false;
    for (int64_t t = static_cast<int64_t>(t0), last = static_cast<int64_t>(t1); t <= last; ++t) {
        if (state.pattern & (0x8000u >> (t % 16))) {
            int64_t major = major1 + major_step * t;
            int64_t minor = minor1 + minor_step * offset;
            int64_t x = x_major ? major : minor, y = x_major ? minor : major;
            plot(x, y, colour, changed);
        }
        remainder += step_remainder;
        if (remainder >= limit) {
            remainder -= limit;
            ++offset;
        }
    }
    if (changed) platform::mark_dirty();
}

// A viewport-relative line, with 64-bit sums so that far-off coordinates cannot overflow.
void viewport_line(int x1, int y1, int x2, int y2) {
    const Viewport& v = state.viewport;
    draw_line(int64_t{x1} + v.left, int64_t{y1} + v.top, int64_t{x2} + v.left, int64_t{y2} + v.top);
}

bool inside_clip(int64_t x, int64_t y) {
    ClipRect clip = clip_rect();
    return x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
}

}  // namespace

int registerfarbgidriver(const char* driver_name) {
    for (const LinkedDriver& d : linked_drivers)
        if (d.name == driver_name) return d.number;
    last_result = grInvalidDriver;
    return grInvalidDriver;
}

void initgraph(int* graphdriver, int* graphmode, [[maybe_unused]] const char* pathtodriver) {
    if (!platform::display_open()) {
        std::string reason;
        if (!platform::open_display(reason)) {
            open_failure = reason;
            last_result = grNotDetected;
            *graphdriver = grNotDetected;
            return;
        }
    }
    *graphdriver = VGA;
    *graphmode = VGAHI;
    enter_graphics();
    last_result = grOk;
}

int graphresult() {
    int result = last_result;
    last_result = grOk;
    return result;
}

const char* grapherrormsg(int errorcode) {
    static std::string message;
    switch (errorcode) {
    case grOk:
        message = "No error";
        break;
    case grNotDetected: {
        message = "Graphics hardware not detected";
        constexpr std::string_view lead_in = "no display could be opened";
        if (open_failure.starts_with(lead_in)) {
            message += ": " + open_failure;  // the backend's reason already says so
        } else if (!open_failure.empty()) {
            message += ": " + std::string(lead_in) + " (" + open_failure + ")";
        }
        break;
    }
    case grInvalidDriver:
        message = "Invalid device driver file";
        break;
    case grInvalidMode:
        message = "Invalid graphics mode for selected driver";
        break;
    case grError:
        message = "Graphics error";
        break;
    default:
        message = "Graphics error (" + std::to_string(errorcode) + ")";
        break;
    }
    return message.c_str();
}

const char* getdrivername() { return platform::japanese_locale() ? "DOSVGA" : "EGAVGA"; }

int getgraphmode() { return VGAHI; }

void setgraphmode(int mode) {
    if (mode != VGAHI) {
        last_result = grInvalidMode;
        return;
    }
    enter_graphics();
}

void restorecrtmode() { platform::set_graphics_mode(false); }

void closegraph() { platform::set_graphics_mode(false); }

void setviewport(int left, int top, int right, int bottom, int clip) {
    if (left < 0 || top < 0 || right >= screen_width || bottom >= screen_height || left > right ||
        top > bottom) {
        last_result = grError;
        return;
    }
    state.viewport = {left, top, right, bottom, clip != 0};
    state.cp_x = state.cp_y = 0;
}

void clearviewport() {
    const Viewport& v = state.viewport;
    bool changed = false;
    for (int y = v.top; y <= v.bottom; ++y)
        for (int x = v.left; x <= v.right; ++x) plot(x, y, 0, changed);
    state.cp_x = state.cp_y = 0;
    if (changed) platform::mark_dirty();
}

void setcolor(int color) { state.colour = color & max_colour; }

int getcolor() { return state.colour; }

void setlinestyle(int linestyle, [[maybe_unused]] unsigned upattern,
                  [[maybe_unused]] int thickness) {
    state.pattern = linestyle == DOTTED_LINE ? dotted_pattern : solid_pattern;
}

void line(int x1, int y1, int x2, int y2) { viewport_line(x1, y1, x2, y2); }

void moveto(int x, int y) {
    state.cp_x = x;
    state.cp_y = y;
}

void lineto(int x, int y) {
    viewport_line(state.cp_x, state.cp_y, x, y);
    moveto(x, y);
}

void rectangle(int left, int top, int right, int bottom) {
    viewport_line(left, top, right, top);
    viewport_line(right, top, right, bottom);
    viewport_line(right, bottom, left, bottom);
    viewport_line(left, bottom, left, top);
}

void putpixel(int x, int y, int color) {
    int64_t sx = int64_t{x} + state.viewport.left, sy = int64_t{y} + state.viewport.top;
    if (!inside_clip(sx, sy)) return;
    bool changed = false;
    plot(sx, sy, static_cast<uint8_t>(color & max_colour), changed);
    if (changed) platform::mark_dirty();
}

void putpixel_row(int x, int y, const uint8_t* colours, int n) {
    const ClipRect clip = clip_rect();
    const int64_t sy = int64_t{y} + state.viewport.top;
    if (sy < clip.top || sy > clip.bottom) return;
    const int64_t sx = int64_t{x} + state.viewport.left;
    const int64_t first = std::max<int64_t>(sx, clip.left);
    const int64_t last = std::min<int64_t>(sx + n - 1, clip.right);
    if (first > last) return;
    uint8_t* row = platform::framebuffer() + sy * screen_width + first;
    const uint8_t* from = colours + (first - sx);
    const int64_t count = last - first + 1;
    bool changed = false;
    for (int64_t i = 0; i < count; ++i) changed |= row[i] != (from[i] & max_colour);
    if (!changed) return;
    for (int64_t i = 0; i < count; ++i) row[i] = static_cast<uint8_t>(from[i] & max_colour);
    platform::mark_dirty();
}

int getpixel(int x, int y) {
    int64_t sx = int64_t{x} + state.viewport.left, sy = int64_t{y} + state.viewport.top;
    if (!inside_clip(sx, sy)) return 0;
    return platform::framebuffer()[sy * screen_width + sx];
}

void settextstyle([[maybe_unused]] int font, [[maybe_unused]] int direction, int charsize) {
    state.text_size = std::clamp(charsize, 1, 10);
}

void outtextxy(int x, int y, const char* text) {
    namespace fonts = platform::fonts;
    const int size = state.text_size;
    uint8_t colour = static_cast<uint8_t>(state.colour);
    bool changed = false;
    int64_t left = int64_t{x} + state.viewport.left, top = int64_t{y} + state.viewport.top;
    for (const char* p = text; *p; ++p, left += 8 * size) {
        auto ch = static_cast<uint8_t>(*p);
        if (ch < fonts::ascii_first || ch >= fonts::ascii_first + fonts::ascii_count) continue;
        const uint8_t* glyph = fonts::vga8[ch - fonts::ascii_first];
        for (int row = 0; row < 8 * size; ++row) {
            for (int col = 0; col < 8 * size; ++col) {
                if (!(glyph[row / size] & (0x80 >> (col / size)))) continue;
                int64_t sx = left + col, sy = top + row;
                if (inside_clip(sx, sy)) plot(sx, sy, colour, changed);
            }
        }
    }
    if (changed) platform::mark_dirty();
}

void setpalette(int index, int color) { bios_set_palette_register(index & max_colour, color); }
