// Helpers of the in-process tests: state reset, headless display, console messages, compiling
// formulas.
#include "support/in_process.h"

#include <algorithm>
#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "formula/compiler.h"
#include "formula/params.h"
#include "fpfault/errflags.h"
#include "graph/crossings.h"
#include "graph/cursor.h"
#include "palette/palette.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/key_codes.h"
#include "platform/keyboard.h"
#include "render/colour.h"
#include "render/fractal_mode.h"
#include "render/imagefile.h"
#include "services/history.h"
#include "services/state.h"

namespace in_process {

namespace {

void reset_shared_state() {
    SGLFLG = 0;
    EGAVGA = 0;
    MSCALE = 1;
    for (char* text : {Infunc1, Infunc2, Copyfnc1, Copyfnc2}) std::memset(text, 0, INFUNCMAX);
    std::memset(Func1, 0, sizeof Func1);
    std::memset(Func2, 0, sizeof Func2);
    std::fill(std::begin(F1pol), std::end(F1pol), 0.0);
    std::fill(std::begin(F2pol), std::end(F2pol), 0.0);
    F1sp = F2sp = 0;
    zx = o_zx;
    zy = o_zy;
    widthx = o_widthx;
    widthy = o_widthy;
    lmt1 = -10;
    lmt2 = 10;
    std::strcpy(l_lmt, "-10");
    std::strcpy(r_lmt, "10");
    pls = nogrflg = dispflg = dsproot = 0;
    yy_1.clear();
    yy_2.clear();
    restore_builtin_history();
}

void reset_parameters_and_flags() {
    reset_fractal_params();
    Gred = Ggreen = Gblue = 0;
    ini_palletpara();
    FUNCERR = ERR = DENOMIERR = OVER_flow = HADANERR = 0;
    std::feclearexcept(FE_ALL_EXCEPT);
}

void reset_modes() {
    SFC1 = SFC2 = LEFTPUSH = 0;
    PUSHX = PUSHY = 0;
    std::fill(std::begin(Xcrs), std::end(Xcrs), 0.0);
    XRTNO = 1;
    FRACini = 0;
    Ozx = Ozy = Owidthx = Owidthy = 0;
    O_RPLIMIT = O_FRACTAL = 0;
    O_DIV = 0;
    O_SIKIT = O_NEWTON = O_JAre = O_JAim = 0.0;
    std::fill(std::begin(CPYfunc), std::end(CPYfunc), 0.0);
    close_image_file();
    NSdr = 0;
    Yoko = 640;
    Tate = 400;
    openflg = 0;
}

}  // namespace

void reset_program_state() {
    reset_shared_state();
    reset_parameters_and_flags();
    reset_modes();
    dos_key_flush();
}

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
