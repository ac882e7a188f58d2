// Interfaces inside the platform layer: what the screen composer needs from the mouse and
// console, and the wait points that feed input scripts. Not for use above src/platform.
#pragma once
#include <cstdint>

namespace platform {

// The mouse pointer as the composer draws it.
struct PointerState {
    bool visible = false;
    int x = 0, y = 0;  // screen position of the hot spot
    int hotx = 0, hoty = 0;
    uint16_t screen_mask[16] = {};
    uint16_t cursor_mask[16] = {};
};
PointerState pointer_state();  // mouse.cpp

// Text cursor as the composer draws it (text mode only): position from 1, and visibility.
struct TextCursor {
    int column = 1, row = 1;
    bool visible = true;
};
TextCursor text_cursor();  // console.cpp

// Resets the palette registers and DAC to the BIOS defaults (done by every mode switch).
void load_default_palette();  // video.cpp

// The moments the program waits for its user; input scripts deliver their events there.
enum class WaitKind {
    KeyRead,  // a blocking key read
    KeyPoll,  // a poll that found no key (bios_key_peek)
    KeyTest,  // kbhit: not a wait; only a `press` event is delivered here
    Delay,    // delay(ms), with the milliseconds passed
};
void wait_point(WaitKind kind, unsigned ms = 0);  // host.cpp

}  // namespace platform
