// Where the 640x480 picture goes in the window: the whole scale factor, the letterboxed
// destination rectangle, and the mapping of pointer positions between window and screen.
#pragma once

namespace platform {

struct Size {
    int w, h;
};
struct Point {
    int x, y;
};
struct Rect {
    int x, y, w, h;
};

struct WindowLayout {
    Size window;    // the window in the units of its pointer events
    Size drawable;  // the window in pixels (larger on high-density displays)
    int scale;      // the largest whole factor at which the picture fits, at least 1
    Rect picture;   // in drawable pixels, centred, 4:3; shrunk to fit when the scale 1 does not
};

// The layout of a window `window` points large whose drawable is `drawable` pixels.
WindowLayout window_layout(Size drawable, Size window);
inline WindowLayout window_layout(Size drawable) { return window_layout(drawable, drawable); }

// The screen pixel under a pointer at window position `p`, clamped to the screen.
Point window_to_screen(const WindowLayout& layout, Point p);
// The window position of the centre of screen pixel `p`.
Point screen_to_window(const WindowLayout& layout, Point p);

}  // namespace platform
