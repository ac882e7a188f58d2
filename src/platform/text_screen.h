// What the video side needs from the console (console.cpp): drawing the 80x25 text screen and
// resetting the console's screens on a BIOS mode set.
#pragma once
#include <cstdint>

namespace platform {

// Draws the text screen (8x16 cells, 640x400, stretched over 480 rows) as colour indices into
// a 640x480 image, with the underline cursor when `cursor_on`.
void draw_text_screen(uint8_t* image, bool cursor_on);

// A mode set clears the screen being entered (the text screen, or the graphics text grid)
// and homes the cursor.
void console_mode_set(bool graphics);

}  // namespace platform
