// The view loop of both modes: redraw (axes, frame, scale, curves or the fractal image),
// status labels, the polling loop with the curve cursor and pointer shapes, and the commands.
#include "shell/view_loop.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "formula/compiler.h"
#include "formula/params.h"
#include "formula/real_program.h"
#include "fpfault/errflags.h"
#include "graph/crossings.h"
#include "graph/cursor.h"
#include "graph/geometry.h"
#include "graph/panel.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/sjis.h"
#include "render/fractal_mode.h"
#include "services/history.h"
#include "services/services.h"
#include "services/state.h"

namespace {

constexpr int columns_computed = 639;  // column 639 is never used
constexpr int no_point = 10000;
constexpr int32_t zoom_limit = 40000000;
constexpr int32_t magnify_limit = 20000000;

int rf = 0;    // the cursor is locked on a curve (written by point)
int sflg = 0;  // the pointer has the on-curve shape

// What the loop does next after a redraw, the labels or a command.
enum class Step { Redraw, RedrawAfterClick, Labels, Leave };

void set_pointer_shape(const uint16_t* shape) { Set_gcCursor(7, 7, shape, 1, 16, 1); }

// Row of one curve at a column from the outcome of its evaluation, 10000 for no point; false
// when FUNCERR leaves the loop. The error flags are left as the evaluation left them, or
// cleared after a point that failed.
bool curve_row(const RealProgram::Outcome& o, int& row) {
    ERR = o.err;
    DENOMIERR = o.denomierr;
    OVER_flow = o.over_flow;
    if (o.funcerr == 1) return false;
    if (o.err == 1 || o.over_flow == 1) {
        row = no_point;
        ERR = OVER_flow = DENOMIERR = 0;
    } else {
        row = chany(zy, widthy, o.value);
    }
    return true;
}

bool in_view(double x) { return x >= -100.0 && x <= 100.0; }

double column_x(int c) { return (c - static_cast<double>(zx)) / widthx; }

// The rows of both curves for columns 0..638; false on FUNCERR. Each curve is evaluated at all
// its columns in one call when its code decodes; code that does not (it shows messages and
// waits for keys) is evaluated column by column, one curve after the other, as the columns are
// drawn.
bool compute_rows() {
    const bool both = SGLFLG == 0;
    const RealProgram first(F1pol, F1sp);
    const std::optional<RealProgram> second =
        both ? std::optional<RealProgram>(std::in_place, F2pol, F2sp) : std::nullopt;
    const bool at_once = first.decoded() && (!both || second->decoded());

    std::vector<double> xs;
    for (int c = 0; c < columns_computed; ++c)
        if (in_view(column_x(c))) xs.push_back(column_x(c));
    const std::vector<double> ys(xs.size(), 1000.0);
    const int n = static_cast<int>(xs.size());
    std::vector<RealProgram::Outcome> first_values(at_once ? xs.size() : 0);
    std::vector<RealProgram::Outcome> second_values(at_once && both ? xs.size() : 0);
    if (at_once) {
        first.evaluate(xs.data(), ys.data(), n, first_values.data());
        if (both) second->evaluate(xs.data(), ys.data(), n, second_values.data());
    }

    int k = 0;
    const double no_y = 1000.0;
    RealProgram::Outcome point{};
    for (int c = 0; c < columns_computed; ++c) {
        const double x = column_x(c);
        if (!in_view(x)) {
            yy_1[c] = yy_2[c] = no_point;
            continue;
        }
        if (!at_once) first.evaluate(&x, &no_y, 1, &point);
        if (!curve_row(at_once ? first_values[k] : point, yy_1[c])) return false;
        if (both) {
            if (!at_once) second->evaluate(&x, &no_y, 1, &point);
            if (!curve_row(at_once ? second_values[k] : point, yy_2[c])) return false;
        }
        ++k;
        key_clr();
    }
    return true;
}

// One curve as a polyline over the columns, the pen lifted at every column without a point.
void draw_curve(const std::vector<int>& rows, int colour) {
    bool pen_down = false;
    for (int c = 0; c < columns_computed; ++c) {
        setcolor(colour);
        const int row = rows[c];
        if (row == no_point || row < 0 || row > 399) {
            pen_down = false;
        } else if (!pen_down) {
            moveto(c, row);
            pen_down = true;
        } else {
            lineto(c, row);
        }
    }
}

void show_scale() {
    con_puts("\x1b[1m");
    gotoxy(40, 3);
    if (MSCALE <= 10000) {
        con_printf("Scale:*%ld", static_cast<long>(MSCALE));
    } else {
        con_printf("Scale:*%3.2e", static_cast<double>(MSCALE));
    }
}

// The redraw after the keyboard flush: pointer out of the way, area cleared, axes, frame,
// scale, then curves or the image; false when the user must go back to the input screen.
// The stored rows are reused only by the redraw right after N or C, whatever that redraw
// shows, so rows computed for an older view or formula are never drawn.
bool redraw() {
    set_Mousecursor(630, 45);
    blank_disp(4);
    clearviewport();
    const bool reuse_rows = dsproot == 1;
    dsproot = 0;
    if (FRACTAL != 0) fractal_start_view();
    axis(zx, zy, widthx, widthy);
    setcolor(2);
    rectangle(0, 0, 639, 399);
    set_pointer_shape(gc_Mouse_Image);
    show_scale();
    if (nogrflg == 1) {
        set_Mousecursor(320, 280);
        return true;
    }
    if (FRACTAL != 0) return fractal_render();
    blank_disp(4);
    gotoxy(10, 2);
    con_fputs(EGAVGA == 1 ? "Just a moment..." : platform::sjis("少々お待ちください..."));
    if (!reuse_rows && !compute_rows()) return false;
    blank_disp(4);
    show_scale();  // the blanks of the graph redraw would otherwise wipe the factor out
    draw_curve(yy_1, 12);
    if (SGLFLG == 0) draw_curve(yy_2, 14);
    return true;
}

void status_labels() {
    key_clr();
    gotoxy(60, 3);
    const double ratio = widthy / static_cast<double>(widthx);
    con_printf(ratio >= 10.0 ? "y/x=%4.1f" : "y/x=%4.2f", ratio);
    if (pls >= 1) {
        gotoxy(66, 5);
        con_printf("n2+%d", pls);
    }
    if (SGLFLG == 0) {
        gotoxy(3, 3);
        con_printf("(%d<x<%d)", lmt1, lmt2);
    }
    show_Mousecursor();
}

// Doubles the magnification about a pixel; refused while either width exceeds the zoom limit
// or when the new origin would not fit in 32 bits.
bool zoom_in_about(int32_t column, int32_t row) {
    if (widthx > zoom_limit || widthy > zoom_limit) return false;
    const int64_t new_zx = hoseix_full(column, zx, 2), new_zy = hoseiy_full(row, zy, 2);
    if (!origin_fits(new_zx) || !origin_fits(new_zy)) return false;
    zx = static_cast<int32_t>(new_zx);
    widthx *= 2;
    zy = static_cast<int32_t>(new_zy);
    widthy *= 2;
    MSCALE *= 2;
    return true;
}

// The mouse zoom of the fractal mode; the caller redraws without flushing the keyboard.
void serve_click_zoom() {
    LEFTPUSH = 0;
    zoom_in_about(PUSHX, PUSHY);
    nogrflg = 1;
}

// Polls until a key waits and returns its code; none when a click zoom must be redrawn first.
std::optional<int> poll() {
    for (;;) {
        const int key = dos_inkey();
        if (key != 1) return key;
        key_clr();
        int button = 0, x = 0, y = 0;
        get_Mouseposition(&button, &x, &y);
        if (y < 80) set_Mousecursor(x, 80);
        if (dispflg == 0) {
            disp_func(&nogrflg);
        } else {
            disp_hlp();
        }
        for (;;) {
            const int r = point(&rf, zx, zy, widthx, widthy);
            if (r == 0) {
                if (FRACTAL != 0 && LEFTPUSH == 1) {
                    serve_click_zoom();
                    return std::nullopt;
                }
                if (sflg == 1) {
                    set_pointer_shape(gc_Mouse_Image);
                    sflg = 0;
                }
                break;
            }
            if (sflg == 0) {
                set_pointer_shape(gc_Mouse_cursor);
                sflg = 1;
                continue;
            }
            if (rf == 1) set_pointer_shape(stpf);
            break;
        }
    }
}

// One arrow key: the origin it moves, the direction, and its steps at magnification 1, as a
// divisor of the width above 1000 pixels per unit, and at or below that.
struct Arrow {
    int scan_code;
    bool vertical;  // moves zy (with widthy) rather than zx (with widthx)
    int sign;
    int32_t unit_step, divisor, small_step;
};
// clang-format off
constexpr Arrow arrows[] = {
    {0x48, true,  +1,  20, 1000,  1},  // Up
    {0x8D, true,  +1, 100,  100, 10},  // Ctrl+Up
    {0x50, true,  -1,  20, 1000,  1},  // Down
    {0x91, true,  -1, 100,  100, 10},  // Ctrl+Down
    {0x4B, false, +1,  20, 1000,  1},  // Left
    {0x73, false, +1, 100,  100, 10},  // Ctrl+Left
    {0x4D, false, -1,  20, 1000,  1},  // Right
    {0x74, false, -1, 100,  100, 10},  // Ctrl+Right
};
// clang-format on

// Moves the origin by an arrow key; a move that would take it out of 32 bits is refused.
Step extended_command(int scan_code) {
    for (const Arrow& a : arrows) {
        if (a.scan_code != scan_code) continue;
        int32_t& origin = a.vertical ? zy : zx;
        const int32_t width = a.vertical ? widthy : widthx;
        int32_t step = a.unit_step;
        if (MSCALE != 1) step = width > 1000 ? width / a.divisor : a.small_step;
        const int64_t moved = int64_t{origin} + int64_t{a.sign} * step;
        if (!origin_fits(moved)) return Step::Labels;
        origin = static_cast<int32_t>(moved);
        return Step::Redraw;
    }
    return Step::Labels;
}

// W and D: one more MSCALE while fewer than 290 pixels per unit at magnification 1.
Step stretch(int32_t& width) {
    if (width / MSCALE + 10 >= 300) return Step::Labels;
    width += MSCALE;
    return Step::Redraw;
}

// S and A: one MSCALE less while above 10, leaving at least one pixel per unit at
// magnification 1 (at magnifications above 10 the first test alone would allow 0).
Step shrink(int32_t& width) {
    if (width <= 10 || (width - MSCALE) / MSCALE < 1) return Step::Labels;
    width -= MSCALE;
    return Step::Redraw;
}

Step character_command(int c_key, ViewExit& exit) {
    switch (c_key) {
    case 'W':
    case 'w':
        return stretch(widthy);
    case 'S':
    case 's':
        return shrink(widthy);
    case 'D':
    case 'd':
        return stretch(widthx);
    case 'A':
    case 'a':
        return shrink(widthx);
    case 'U':
    case 'u':
        if (widthx > magnify_limit - MSCALE || widthy > magnify_limit - MSCALE) return Step::Labels;
        widthx += MSCALE;
        widthy += MSCALE;
        return Step::Redraw;
    case 0x15:  // Ctrl+U
        return zoom_in_about(320, 200) ? Step::Redraw : Step::Labels;
    case 'J':
    case 'j':
        if (static_cast<int16_t>(widthx / MSCALE) - 10 <= 10 ||
            static_cast<int16_t>(widthy / MSCALE) - 10 <= 10) {
            return Step::Labels;
        }
        widthx -= MSCALE;
        widthy -= MSCALE;
        return Step::Redraw;
    case 0x0A:  // Ctrl+J
        if (MSCALE < 2) return Step::Labels;
        zx = hoseix(320, zx, -2);
        widthx /= 2;
        zy = hoseiy(200, zy, -2);
        widthy /= 2;
        MSCALE /= 2;
        return Step::Redraw;
    case 'L':
    case 'l':
        exit = ViewExit::Input;
        return Step::Leave;
    case 'H':
    case 'h':
        dispflg = 1 - dispflg;
        blank_disp(4);
        return Step::Labels;
    case 'B':
    case 'b':
        if (FRACTAL == 0) {
            zx = o_zx;
            zy = o_zy;
            widthx = o_widthx;
            widthy = o_widthy;
        } else {
            zx = frac_zx;
            zy = frac_zy;
            widthx = frac_widthx;
            widthy = frac_widthy;
        }
        MSCALE = 1;
        return Step::Redraw;
    case 'N':
    case 'n':
        blank_disp(4);
        XRTNO += 5;
        if (XRTNO >= 22 || Xcrs[XRTNO] == 1000.0) XRTNO = 1;
        dsproot = 1;
        return Step::Redraw;
    case 'P':
    case 'p':
        pls += 1;
        F1sp = repoland(Func1, F1pol, static_cast<int16_t>(pls));
        if (SGLFLG == 0) F2sp = repoland(Func2, F2pol, static_cast<int16_t>(pls));
        key_clr();
        exit = SGLFLG == 0 ? ViewExit::Range : ViewExit::Dispatch;
        return Step::Leave;
    case 'M':
    case 'm':
        nogrflg = 1 - nogrflg;
        return Step::Redraw;
    case 'C':
    case 'c':
        if (hozon() == 1) {
            blank_disp(4);
            backup_history();
        }
        blank_disp(24);
        dsproot = 1;
        return Step::Redraw;
    case 0x1B:  // Esc
        if (owari(4) != 1) return Step::Labels;
        exit = ViewExit::End;
        return Step::Leave;
    default:
        return Step::Labels;
    }
}

}  // namespace

ViewExit view_loop() {
    ViewExit exit = ViewExit::Input;
    Step step = Step::Redraw;
    for (;;) {
        if (step == Step::Redraw) {
            key_clr();
            blank_disp(4);
        }
        if (step == Step::Redraw || step == Step::RedrawAfterClick) {
            if (!redraw()) return ViewExit::Input;
        }
        status_labels();
        const std::optional<int> key = poll();
        if (!key) {
            step = Step::RedrawAfterClick;
            continue;
        }
        const int c_key = *key & 0xFF;
        step = c_key == 0 || c_key == 0xE0 ? extended_command((*key >> 8) & 0xFF)
                                           : character_command(c_key, exit);
        if (step == Step::Leave) return exit;
    }
}
