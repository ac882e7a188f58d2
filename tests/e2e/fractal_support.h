// Helpers of the fractal end-to-end tests: the start of every script, views, and escape
// counts computed here, apart from the program, to compare shots with.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "support/default_colours.h"
#include "support/e2e.h"

namespace fractal_e2e {

// Keys that type a formula into the line editor. Typing on at the right edge of its window
// would keep replacing the last character, so a longer formula is typed as its last 60
// characters, then, from the start of the line, the characters before them.
inline std::string type_formula(const std::string& formula) {
    constexpr size_t tail_length = 60;
    if (formula.size() <= tail_length) return "text " + formula + "\n";
    const size_t head_length = formula.size() - tail_length;
    std::string keys = "text " + formula.substr(head_length) + "\n";
    for (size_t i = 0; i < tail_length; ++i) keys += "key Left\n";
    return keys + "text " + formula.substr(0, head_length) + "\n";
}

// A key stops the opening picture's animation (the wait keeps the rest of the script for the
// input screen); then the formula is typed and entered.
inline std::string enter_formula(const std::string& formula) {
    return "key Space\nwait 1000\n" + type_formula(formula) + "key Enter\n";
}

using e2e::default_colours;
using e2e::rgb6;

// The view of an image: origin pixel and pixels per unit.
struct View {
    int zx, zy, widthx, widthy;
    double x(int l) const { return static_cast<double>(l - zx) / widthx; }
    double y(int m) const { return static_cast<double>(zy - m) / widthy; }
};
constexpr View start_view = {200, 260, 60, 60};

// Escape count of z <- z^2 + c from z0 with the counts 0 .. last; nothing for an interior point.
inline std::optional<int> escape_count(double zre, double zim, double cre, double cim, int last) {
    for (int kn = 0; kn <= last; ++kn) {
        const double re = zre * zre - zim * zim + cre;
        const double im = (2 * zre) * zim + cim;
        zre = re;
        zim = im;
        if (zre * zre + zim * zim > 4.0) return kn;
    }
    return std::nullopt;
}

inline std::optional<int> mandel_count(int l, int m, int rplimit, const View& v = start_view) {
    return escape_count(0.0, 0.0, v.x(l), v.y(m), rplimit - 1);
}

inline std::optional<int> julia_count(int l, int m, double cre, double cim, int rplimit,
                                      const View& v = start_view) {
    return escape_count(v.x(l), v.y(m), cre, cim, rplimit);
}

// The cyclic colour mapping with band width 1; interior points are colour 0.
inline int cyclic_colour(std::optional<int> count, int numcolor) {
    return count ? *count % (numcolor - 1) + 1 : 0;
}

// The linear colour mapping.
inline int linear_colour(std::optional<int> count, int numcolor, int limit, int sokoup) {
    if (!count) return 0;
    int col = (numcolor - 1) * *count / limit + 1;
    if (col > numcolor / 2) col *= sokoup;
    return col >= numcolor ? numcolor - 1 : col;
}

// Screen position of drawing-area pixel (l, m).
inline uint32_t area_pixel(const e2e::Image& shot, int l, int m) { return shot.pixel(l, m + 80); }

// Keys that empty the line editor, which offers the previous formula with the cursor at its
// end, and type a new formula.
inline std::string retype(const std::string& old_formula, const std::string& formula) {
    std::string keys;
    for (size_t i = 0; i <= old_formula.size(); ++i) keys += "key Backspace\n";
    return keys + type_formula(formula) + "key Enter\n";
}

// The area a drawing covers apart from the mouse pointer: the pixels that differ from the
// expected picture must all lie within one 16 x 16 square.
struct Box {
    int left = 640, top = 400, right = -1, bottom = -1;
    void add(int l, int m) {
        left = std::min(left, l);
        right = std::max(right, l);
        top = std::min(top, m);
        bottom = std::max(bottom, m);
    }
    bool empty() const { return right < 0; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// Every pixel of the drawing area shows the colour `colour_of` gives (as 0xRRGGBB), apart
// from the mouse pointer; row 0, column 0 and the last row and column keep the frame, drawn
// in colour index 2, which shows `frame`.
inline void expect_picture(const e2e::Image& shot,
                           const std::function<uint32_t(int, int)>& colour_of,
                           uint32_t frame = default_colours[2]) {
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    Box wrong;
    for (int m = 0; m < 400; ++m) {
        for (int l = 0; l < 640; ++l) {
            const bool edge = m == 0 || l == 0 || m == 399 || l == 639;
            const uint32_t expected = edge ? frame : colour_of(l, m);
            if (area_pixel(shot, l, m) != expected) wrong.add(l, m);
        }
    }
    if (!wrong.empty()) {
        EXPECT_LE(wrong.width(), 16)
            << "wrong pixels from (" << wrong.left << ", " << wrong.top << ")";
        EXPECT_LE(wrong.height(), 16)
            << "wrong pixels to (" << wrong.right << ", " << wrong.bottom << ")";
    }
}

// The same with colour indices shown in the default palette.
inline void expect_default_picture(const e2e::Image& shot,
                                   const std::function<int(int, int)>& index_of) {
    expect_picture(
        shot, [&](int l, int m) { return default_colours[static_cast<size_t>(index_of(l, m))]; });
}

}  // namespace fractal_e2e
