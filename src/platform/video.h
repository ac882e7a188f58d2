// The emulated VGA: a 640x480 framebuffer of colour indices, 16 palette registers over
// 256 DAC registers, and the 80x25 text screen; plus the video BIOS services the system calls.
#pragma once
#include <array>
#include <cstdint>

namespace platform {

constexpr int screen_width = 640;
constexpr int screen_height = 480;
constexpr int text_columns = 80;
constexpr int text_rows = 25;

struct Rgb6 {
    uint8_t r, g, b;  // 0..63 each
};

// The BIOS default palette registers of the 16-colour modes: the EGA colours, with index 6
// (brown) at DAC 20 and the bright colours at DAC 56..63.
// clang-format off
constexpr std::array<uint8_t, 16> default_palette_registers = {
    0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63,
};
// clang-format on

// DAC k of 0..63 holds the EGA colour of its bits r'g'b'rgb (most significant first).
constexpr Rgb6 ega_colour(int k) {
    auto channel = [k](int bit, int dim_bit) {
        return static_cast<uint8_t>(42 * (k >> bit & 1) + 21 * (k >> dim_bit & 1));
    };
    return {channel(2, 5), channel(1, 4), channel(0, 3)};
}

// Colour indices 0..15, row-major, 640x480.
uint8_t* framebuffer();
// True while graphics are shown, false while the text screen is shown.
bool graphics_mode();
void set_graphics_mode(bool on);
// Marks the screen as changed so the next present shows it.
void mark_dirty();
uint64_t screen_generation();

uint8_t palette_register(int index);
Rgb6 dac_register(int index);
// The 24-bit colour of a 6-bit DAC value: (v << 2) | (v >> 4).
constexpr uint8_t dac_to_8bit(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// Composes what the window shows: graphics (with the console band over rows 0..79) or the
// text screen, the mouse pointer over it; 640x480 RGB888.
void compose(std::array<uint8_t, screen_width * screen_height * 3>& rgb);

}  // namespace platform

// Video BIOS services (INT 10h).
// Function 1000h: palette register `reg` selects DAC register `value`.
void bios_set_palette_register(int reg, int value);
// Function 1010h: DAC register `num` gets red, green, blue (low 6 bits used).
void bios_set_color_register(int num, int red, int green, int blue);
// Function 01h: text cursor shape; bit 5 of `start` hides the cursor.
void bios_set_cursor_shape(int start, int end);
