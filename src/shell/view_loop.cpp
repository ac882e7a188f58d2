// The view loop of both modes: redraw (axes, frame, scale, curves or the fractal image),
// status labels, the polling loop with the curve cursor and pointer shapes, and the commands.
#include "shell/view_loop.h"

#include <cstdint>
#include <optional>

#include "formula/compiler.h"
#include "formula/params.h"
#include "fpfault/errflags.h"
#include "graph/crossings.h"
#include "graph/cursor.h"
#include "graph/geometry.h"
#include "graph/panel.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/key_codes.h"
#include "render/fractal_mode.h"
#include "services/history.h"
#include "services/messages.h"
#include "services/services.h"
#include "services/state.h"
#include "shell/drawing_area.h"
#include "shell/screenshot.h"

namespace {

constexpr int32_t zoom_limit = 40000000;
constexpr int32_t magnify_limit = 20000000;

int rf = 0;    // the cursor is locked on a curve (written by point)
int sflg = 0;  // the pointer has the on-curve shape

// What the loop does next after a redraw, the labels or a command.
enum class Step { Redraw, RedrawAfterClick, Labels, Leave };

void set_pointer_shape(const uint16_t* shape) { Set_gcCursor(7, 7, shape, 1, 16, 1); }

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
    const bool reuse_rows = dsproot == 1;
    dsproot = 0;
    if (FRACTAL != 0) fractal_start_view();
    draw_area_background();
    set_pointer_shape(gc_Mouse_Image);
    show_scale();
    if (nogrflg == 1) {
        set_Mousecursor(320, 280);
        return true;
    }
    if (FRACTAL != 0) return fractal_render();
    blank_disp(4);
    gotoxy(10, 2);
    con_fputs(message(Msg::just_a_moment));
    if (!reuse_rows && !compute_rows()) return false;
    blank_disp(4);
    show_scale();  // the blanks of the graph redraw would otherwise wipe the factor out
    draw_curves();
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
    {bios::scan_up,         true,  +1,  20, 1000,  1},
    {bios::scan_ctrl_up,    true,  +1, 100,  100, 10},
    {bios::scan_down,       true,  -1,  20, 1000,  1},
    {bios::scan_ctrl_down,  true,  -1, 100,  100, 10},
    {bios::scan_left,       false, +1,  20, 1000,  1},
    {bios::scan_ctrl_left,  false, +1, 100,  100, 10},
    {bios::scan_right,      false, -1,  20, 1000,  1},
    {bios::scan_ctrl_right, false, -1, 100,  100, 10},
};
// clang-format on

constexpr int scan_f12 = 0x86;

// Moves the origin by an arrow key (a move that would take it out of 32 bits is refused);
// F12 saves the screen.
Step extended_command(int scan_code) {
    if (scan_code == scan_f12) {
        save_screenshot();
        return Step::Labels;
    }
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
    case bios::char_ctrl_u:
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
    case bios::char_ctrl_j:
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
    case bios::char_esc:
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
        step = c_key == 0 || c_key == bios::extended ? extended_command((*key >> 8) & 0xFF)
                                                     : character_command(c_key, exit);
        if (step == Step::Leave) return exit;
    }
}
