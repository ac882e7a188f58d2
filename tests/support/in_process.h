// Helpers of the tests and benchmarks that drive the system's functions inside their own
// process: the program's state reset to its start, a headless display with no input script,
// console rows as messages, and compiling formulas as the top-level loop does.
#pragma once
#include <cstdint>
#include <string>

namespace in_process {

// Puts every global of the program back to its value at the start of a run (before the
// start-up sequence): shared state, history, fractal and palette parameters, error flags,
// view and crossings of the graph mode, the fractal mode's saved view and the image file
// (closed), with the keyboard queue and the floating-point status flags cleared.
void reset_program_state();

// Opens the headless display once per test process, so console output stays off stdout.
// Returns whether it is open.
bool open_headless_display();
// The text of a console row without its leading and trailing blanks.
std::string row_message(int row);

// What one compile did.
struct Compiled {
    int16_t count = 0;       // what repoland returned
    int funcerr = 0;         // FUNCERR afterwards
    bool key_taken = false;  // the compiler waited for the key queued for its message
    std::string message;     // console row 12 as row_message gives it, "" when none
};
// Compiles normalised text into polish[1..] with the series extension pls, as the top-level
// loop does: fractal parameters reset, FUNCERR cleared, the console cleared, one key queued
// for a message (left unread keys are flushed afterwards).
Compiled compile_normalised(const char* normalised, double* polish, int16_t pls = 0);
// Normalises typed text into normalised (FUNCMAX bytes) with adjfunc and compiles it as above.
Compiled compile_typed(const char* typed, char* normalised, double* polish, int16_t pls = 0);
// Copies `text` into Infunc1 and compiles it into Func1/F1pol/F1sp as above; returns
// FUNCERR == 0.
bool compile_y1(const char* text);

}  // namespace in_process
