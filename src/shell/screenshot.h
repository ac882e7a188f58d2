// The screenshot key of the view loop: the screen saved as fplot-NNN.png in the current
// folder, and the fplot-render command line of the current formula and view printed.
#pragma once
#include <string>

// Saves the whole screen (without the mouse pointer) under the next free name and prints the
// command line to standard output; nothing on the screen changes.
void save_screenshot();
// The fplot-render command line that renders the current formula and view into `output`.
std::string render_command(const std::string& output);
