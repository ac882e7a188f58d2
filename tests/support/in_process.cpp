// Helpers of the in-process tests: headless display, console messages, compiling formulas.
#include "support/in_process.h"

#include <cstdlib>
#include <cstring>

#include "formula/compiler.h"
#include "formula/params.h"
#include "fpfault/errflags.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/key_codes.h"
#include "platform/keyboard.h"
#include "services/state.h"

namespace in_process {

bool open_headless_display() {
    static const bool opened = [] {
        setenv("FPLOT_VIDEO", "headless", 1);
        unsetenv("FPLOT_INPUT");
        std::string reason;
        return platform::open_display(reason);
    }();
    return opened;
}

std::string row_message(int row) {
    const std::string text = platform::console_row_text(row);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

Compiled compile_normalised(const char* normalised, double* polish, int16_t pls) {
    open_headless_display();
    reset_fractal_params();
    FUNCERR = 0;
    clrscr();
    Compiled c;
    platform::key_push(bios::enter);
    c.count = repoland(normalised, polish, pls);
    c.key_taken = kbhit() == 0;
    dos_key_flush();
    c.funcerr = FUNCERR;
    c.message = row_message(12);
    return c;
}

Compiled compile_typed(const char* typed, char* normalised, double* polish, int16_t pls) {
    adjfunc(typed, normalised);
    return compile_normalised(normalised, polish, pls);
}

bool compile_y1(const char* text) {
    std::memset(Infunc1, 0, sizeof Infunc1);
    std::strncpy(Infunc1, text, sizeof Infunc1 - 1);
    F1sp = compile_typed(Infunc1, Func1, F1pol).count;
    return FUNCERR == 0;
}

}  // namespace in_process
