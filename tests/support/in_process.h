// Helpers of the tests that drive the system's functions inside the test process: a headless
// display with no input script, console rows as messages, and compiling a y_1 formula as the
// top-level loop does.
#pragma once
#include <string>

namespace in_process {

// Opens the headless display once per test process, so console output stays off stdout.
// Returns whether it is open.
bool open_headless_display();
// The text of a console row without its leading and trailing blanks.
std::string row_message(int row);
// Resets the fractal parameters and FUNCERR, copies `text` into Infunc1 and compiles it into
// Func1/F1pol/F1sp with adjfunc and repoland; returns FUNCERR == 0.
bool compile_y1(const char* text);

}  // namespace in_process
