// Helpers of the in-process tests: headless display, console messages, compiling y_1.
#include "support/in_process.h"

#include <cstdlib>
#include <cstring>

#include "formula/compiler.h"
#include "formula/errflags.h"
#include "formula/params.h"
#include "platform/console.h"
#include "platform/host.h"
#include "shell/state.h"

namespace in_process {

bool open_headless_display()
{
    static const bool opened = [] {
        setenv("FPLOT_VIDEO", "headless", 1);
        unsetenv("FPLOT_INPUT");
        std::string reason;
        return platform::open_display(reason);
    }();
    return opened;
}

std::string row_message(int row)
{
    const std::string text = platform::console_row_text(row);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

bool compile_y1(const char* text)
{
    reset_fractal_params();
    FUNCERR = 0;
    std::memset(Infunc1, 0, sizeof Infunc1);
    std::strncpy(Infunc1, text, sizeof Infunc1 - 1);
    adjfunc(Infunc1, Func1);
    F1sp = repoland(Func1, F1pol, 0);
    return FUNCERR == 0;
}

}  // namespace in_process
