// The mouse driver: pointer position, buttons, show/hide count and the graphics pointer.
#include "platform/mouse.h"

#include <algorithm>
#include <array>

#include "platform/backend.h"
#include "platform/internal.h"
#include "platform/video.h"

namespace {

// The driver's own pointer after a reset, an arrow with its hot spot at the tip.
// clang-format off
constexpr std::array<uint16_t, 16> arrow_screen_mask{
    0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF, 0x007F, 0x003F,
    0x003F, 0x003F, 0x01FF, 0x01FF, 0x00FF, 0xE0FF, 0xF0FF, 0xF0FF,
};
constexpr std::array<uint16_t, 16> arrow_cursor_mask{
    0x8000, 0xC000, 0xE000, 0xF000, 0xF800, 0xFC00, 0xFE00, 0xFF00,
    0xFF80, 0xFC00, 0xD800, 0x9800, 0x0C00, 0x0600, 0x0600, 0x0000,
};
// clang-format on

struct Mouse {
    int x = platform::screen_width / 2, y = platform::screen_height / 2;
    int buttons = 0;
    int show_count = -1;  // the pointer is shown while the count is 0
    int hotx = 0, hoty = 0;
    std::array<uint16_t, 16> screen_mask = arrow_screen_mask;
    std::array<uint16_t, 16> cursor_mask = arrow_cursor_mask;
};
Mouse mouse;

bool visible() { return mouse.show_count == 0; }

// Moves the pointer inside the screen; true when it moved.
bool place(int x, int y) {
    x = std::clamp(x, 0, platform::screen_width - 1);
    y = std::clamp(y, 0, platform::screen_height - 1);
    if (x == mouse.x && y == mouse.y) return false;
    mouse.x = x;
    mouse.y = y;
    if (visible()) platform::mark_dirty();
    return true;
}

}  // namespace

int mouse_reset() {
    const int buttons = mouse.buttons;
    mouse = Mouse{};
    mouse.buttons = buttons;
    platform::mark_dirty();
    return -1;
}

void mouse_show() {
    if (mouse.show_count < 0 && ++mouse.show_count == 0) platform::mark_dirty();
}

void mouse_hide() {
    if (visible()) platform::mark_dirty();
    --mouse.show_count;
}

void mouse_get(int* buttons, int* x, int* y) {
    platform::pump_if_due();
    *buttons = mouse.buttons;
    *x = mouse.x;
    *y = mouse.y;
}

void mouse_move(int x, int y) {
    place(x, y);
    platform::warp_host_pointer(mouse.x, mouse.y);
}

// Only the first word of each row is shown: the pointer is 16 pixels wide.
void mouse_set_graphics_cursor(int hotx, int hoty, const uint16_t* image, int words, int height) {
    words = std::max(words, 1);
    height = std::max(height, 0);
    for (int row = 0; row < 16; ++row) {
        const bool inside = row < height;
        mouse.screen_mask[row] = inside ? image[row * words] : 0xFFFF;
        mouse.cursor_mask[row] = inside ? image[(height + row) * words] : 0x0000;
    }
    mouse.hotx = hotx;
    mouse.hoty = hoty;
    if (visible()) platform::mark_dirty();
}

namespace platform {

void mouse_set_state(int x, int y, int buttons) {
    place(x, y);
    mouse.buttons = buttons & 3;
}

PointerState pointer_state() {
    PointerState state;
    state.visible = visible();
    state.x = mouse.x;
    state.y = mouse.y;
    state.hotx = mouse.hotx;
    state.hoty = mouse.hoty;
    std::copy(mouse.screen_mask.begin(), mouse.screen_mask.end(), state.screen_mask);
    std::copy(mouse.cursor_mask.begin(), mouse.cursor_mask.end(), state.cursor_mask);
    return state;
}

}  // namespace platform
