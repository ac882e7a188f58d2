// The emulated VGA: framebuffer, palette registers and DAC, mode sets, the screen generation
// counter, and the composer that turns it all (and the mouse pointer) into RGB.
#include "platform/video.h"

#include <algorithm>
#include <chrono>

#include "platform/host.h"
#include "platform/internal.h"
#include "platform/text_screen.h"

namespace platform {
namespace {

// The DAC as the BIOS leaves it: the EGA colours in 0..63, black above.
constexpr std::array<Rgb6, 256> default_dac() {
    std::array<Rgb6, 256> d{};
    for (int k = 0; k < 64; ++k) d[static_cast<size_t>(k)] = ega_colour(k);
    return d;
}

std::array<uint8_t, screen_width * screen_height> frame{};
std::array<uint8_t, 16> palette_registers = default_palette_registers;
std::array<Rgb6, 256> dac = default_dac();
bool graphics_on = false;
uint64_t generation = 1;
bool cursor_blink_on = true;

// The cursor blinks at about two cycles a second of real time; headless runs keep it steady
// so that a settled screen stays settled.
constexpr auto blink_half_period = std::chrono::milliseconds(250);

void update_blink() {
    bool blinking = !graphics_on && text_cursor().visible && !headless();
    bool on = true;
    if (blinking) {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        on = (now / blink_half_period) % 2 == 0;
    }
    if (on != cursor_blink_on) {
        cursor_blink_on = on;
        ++generation;
    }
}

// Draws the mouse pointer into an index image: (screen bit ? index : 0) XOR (cursor bit ? 15 : 0).
void draw_pointer(std::array<uint8_t, screen_width * screen_height>& image) {
    PointerState p = pointer_state();
    if (!p.visible) return;
    for (int row = 0; row < 16; ++row) {
        int y = p.y - p.hoty + row;
        if (y < 0 || y >= screen_height) continue;
        for (int col = 0; col < 16; ++col) {
            int x = p.x - p.hotx + col;
            if (x < 0 || x >= screen_width) continue;
            uint16_t bit = static_cast<uint16_t>(0x8000 >> col);
            uint8_t& pixel = image[static_cast<size_t>(y) * screen_width + x];
            uint8_t under = (p.screen_mask[row] & bit) ? pixel : 0;
            pixel = static_cast<uint8_t>(under ^ ((p.cursor_mask[row] & bit) ? 15 : 0));
        }
    }
}

}  // namespace

uint8_t* framebuffer() { return frame.data(); }

bool graphics_mode() { return graphics_on; }

// A BIOS mode set: the default palette, the entered screen cleared, the cursor homed.
void set_graphics_mode(bool on) {
    graphics_on = on;
    load_default_palette();
    if (on) frame.fill(0);
    console_mode_set(on);
    mark_dirty();
}

void mark_dirty() { ++generation; }

uint64_t screen_generation() {
    update_blink();
    return generation;
}

uint8_t palette_register(int index) { return palette_registers[static_cast<size_t>(index & 15)]; }

Rgb6 dac_register(int index) { return dac[static_cast<size_t>(index & 255)]; }

void load_default_palette() {
    for (int k = 0; k < 64; ++k) {
        Rgb6 c = ega_colour(k);
        bios_set_color_register(k, c.r, c.g, c.b);
    }
    for (int i = 0; i < 16; ++i)
        bios_set_palette_register(i, default_palette_registers[static_cast<size_t>(i)]);
}

void compose(std::array<uint8_t, screen_width * screen_height * 3>& rgb) {
    static std::array<uint8_t, screen_width * screen_height> image;
    if (graphics_on) {
        image = frame;
    } else {
        update_blink();
        draw_text_screen(image.data(), text_cursor().visible && cursor_blink_on);
    }
    draw_pointer(image);

    std::array<std::array<uint8_t, 3>, 16> colours;
    for (size_t i = 0; i < colours.size(); ++i) {
        Rgb6 c = dac[palette_registers[i]];
        colours[i] = {dac_to_8bit(c.r), dac_to_8bit(c.g), dac_to_8bit(c.b)};
    }
    for (size_t p = 0; p < image.size(); ++p)
        std::copy_n(colours[image[p] & 15].data(), 3, &rgb[p * 3]);
}

}  // namespace platform

void bios_set_palette_register(int reg, int value) {
    if (reg < 0 || reg > 15) return;
    uint8_t& r = platform::palette_registers[static_cast<size_t>(reg)];
    if (r == static_cast<uint8_t>(value)) return;
    r = static_cast<uint8_t>(value);
    platform::mark_dirty();
}

void bios_set_color_register(int num, int red, int green, int blue) {
    if (num < 0 || num > 255) return;
    platform::Rgb6& d = platform::dac[static_cast<size_t>(num)];
    auto six_bits = [](int v) { return static_cast<uint8_t>(v & 63); };
    platform::Rgb6 value{six_bits(red), six_bits(green), six_bits(blue)};
    if (d.r == value.r && d.g == value.g && d.b == value.b) return;
    d = value;
    platform::mark_dirty();
}
