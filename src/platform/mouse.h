// The mouse driver services (INT 33h); positions are screen pixels 0..639, 0..479.
#pragma once
#include <cstdint>

// Function 0: reset; returns non-zero when a mouse is present (always here).
int mouse_reset();
// Functions 1 and 2.
void mouse_show();
void mouse_hide();
// Function 3: button state (bit 0 left, bit 1 right) and position.
void mouse_get(int* buttons, int* x, int* y);
// Function 4: moves the pointer (the host pointer follows it in a window).
void mouse_move(int x, int y);
// Function 9 / 12h: graphics pointer from `height` rows of screen mask followed by `height`
// rows of cursor mask, `words` 16-bit words wide, hot spot (hotx, hoty).
void mouse_set_graphics_cursor(int hotx, int hoty, const uint16_t* image, int words, int height);

namespace platform {
// The pointer as the host reports it (window events, input scripts): clamped to the screen,
// the host pointer is not moved.
void mouse_set_state(int x, int y, int buttons);
}  // namespace platform
