// The colours the screen shows for the default palette, written out here apart from the
// program, so that the end-to-end tests compare shots against an independent table.
#pragma once
#include <array>
#include <cstdint>

namespace e2e {

// The 0xRRGGBB screen colour of 6-bit DAC intensities: each v of 0..63 as (v << 2) | (v >> 4).
constexpr uint32_t rgb6(int r, int g, int b) {
    auto to8 = [](int v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
    return to8(r) << 16 | to8(g) << 8 | to8(b);
}

// What each colour index shows with the default palette.
// clang-format off
constexpr std::array<uint32_t, 16> default_colours = {
    rgb6(0, 0, 0),    rgb6(0, 0, 42),   rgb6(0, 42, 0),   rgb6(0, 42, 42),
    rgb6(42, 0, 0),   rgb6(42, 0, 42),  rgb6(42, 21, 0),  rgb6(42, 42, 42),
    rgb6(21, 21, 21), rgb6(21, 21, 63), rgb6(21, 63, 21), rgb6(21, 63, 63),
    rgb6(63, 21, 21), rgb6(63, 21, 63), rgb6(63, 63, 21), rgb6(63, 63, 63),
};
// clang-format on

}  // namespace e2e
