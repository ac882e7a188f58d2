// The backend behind the emulated PC: an SDL2 window, or headless with an input script.
#pragma once
#include <string>

namespace platform {

// Opens the display: headless when FPLOT_VIDEO=headless (script from FPLOT_INPUT), else an
// SDL window. Fails with a reason when no real display can be opened.
bool open_display(std::string& reason);
bool display_open();
bool headless();
void close_display();

// Called on the main thread when the user closes the window, on SIGINT/SIGTERM, and when the
// input script ends. The handler ends the program (it should not return).
void set_quit_handler(void (*handler)());

// Pumps window events and presents the screen if it changed (at most about 60 times a second).
// Every platform call that waits or polls calls it.
void pump();

// True when the locale (LC_ALL, LC_MESSAGES or LANG) starts with "ja".
bool japanese_locale();

}  // namespace platform
