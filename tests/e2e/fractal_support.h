// Helpers of the fractal end-to-end tests: the start of every script, the default colours
// as the screen shows them, and escape counts computed here, apart from the program.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "support/e2e.h"

namespace fractal_e2e {

// A key stops the opening picture's animation; the input screen then waits for a formula.
inline std::string enter_formula(const std::string& formula)
{
    return "key Space\ntext " + formula + "\nkey Enter\n";
}

// The 8-bit screen value of a 6-bit DAC intensity.
constexpr uint32_t to8(int v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); }
constexpr uint32_t rgb6(int r, int g, int b) { return to8(r) << 16 | to8(g) << 8 | to8(b); }

// What each colour index shows with the default palette.
// clang-format off
constexpr std::array<uint32_t, 16> default_colours = {
    rgb6(0, 0, 0),    rgb6(0, 0, 42),   rgb6(0, 42, 0),   rgb6(0, 42, 42),
    rgb6(42, 0, 0),   rgb6(42, 0, 42),  rgb6(42, 21, 0),  rgb6(42, 42, 42),
    rgb6(21, 21, 21), rgb6(21, 21, 63), rgb6(21, 63, 21), rgb6(21, 63, 63),
    rgb6(63, 21, 21), rgb6(63, 21, 63), rgb6(63, 63, 21), rgb6(63, 63, 63),
};
// clang-format on

// The fractal start view.
constexpr int start_zx = 200, start_zy = 260, start_width = 60;

inline double plane_x(int l) { return static_cast<double>(l - start_zx) / start_width; }
inline double plane_y(int m) { return static_cast<double>(start_zy - m) / start_width; }

// Escape count of z <- z^2 + c from z0 with the counts 0 .. last; nothing for an interior point.
inline std::optional<int> escape_count(double zre, double zim, double cre, double cim, int last)
{
    for (int kn = 0; kn <= last; ++kn) {
        const double re = zre * zre - zim * zim + cre;
        const double im = (2 * zre) * zim + cim;
        zre = re;
        zim = im;
        if (zre * zre + zim * zim > 4.0) return kn;
    }
    return std::nullopt;
}

inline std::optional<int> mandel_count(int l, int m, int rplimit)
{
    return escape_count(0.0, 0.0, plane_x(l), plane_y(m), rplimit - 1);
}

inline std::optional<int> julia_count(int l, int m, double cre, double cim, int rplimit)
{
    return escape_count(plane_x(l), plane_y(m), cre, cim, rplimit);
}

// The cyclic colour mapping with band width 1; interior points are colour 0.
inline int cyclic_colour(std::optional<int> count, int numcolor)
{
    return count ? *count % (numcolor - 1) + 1 : 0;
}

// Screen position of drawing-area pixel (l, m).
inline uint32_t area_pixel(const e2e::Image& shot, int l, int m) { return shot.pixel(l, m + 80); }

}  // namespace fractal_e2e
