// The function panel of the text band: the formulas in their curve colours, the help hint,
// and in the graph mode the page of the intersection list drawn into the drawing area.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "formula/params.h"
#include "graph/crossings.h"
#include "graph/panel.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "services/messages.h"
#include "services/state.h"

namespace {

constexpr std::size_t shown_formula_length = 66;

// "y_n=" and the first 66 characters of the typed text, "..." when it goes on.
void show_formula(const char* name, const char* text) {
    const std::string_view typed(text, strnlen(text, sizeof Infunc1));
    con_fputs(name);
    con_printf("%.*s", static_cast<int>(shown_formula_length), typed.data());
    if (typed.size() > shown_formula_length) con_fputs("...");
}

// Text in colour 15 at a position of the drawing area, the drawing colour left as it was.
void list_text(int x, int y, const char* text) {
    const int previous = getcolor();
    setcolor(15);
    outtextxy(x, y, text);
    setcolor(previous);
}

// The page of the intersection list that starts at list number XRTNO.
void show_crossings() {
    if (Xcrs[0] == 1.0) {
        list_text(2, 0, "No Root!");
        return;
    }
    for (int k = 0; k < 5; ++k) {
        const int i = XRTNO + k;
        if (Xcrs[i] == 1000.0) break;
        if (i >= 21) {
            list_text(2, 0, "Too many!!");
        } else {
            char text[40];
            std::snprintf(text, sizeof text, "x%02d=%7.4f", i, Xcrs[i]);
            list_text(2, 20 * k, text);
        }
    }
}

}  // namespace

void disp_func(const int* fnogr) {
    const bool graph_mode = FRACTAL == 0;
    con_puts("\x1b[1m");
    if (graph_mode) con_puts("\x1b[31m");
    gotoxy(2, 1);
    show_formula("y_1=", Infunc1);
    con_puts("\x1b[1m");
    if (graph_mode) con_puts("\x1b[33m");
    if (SGLFLG == 0) {
        gotoxy(2, 2);
        show_formula("y_2=", Infunc2);
    }
    con_puts("\x1b[0m");
    gotoxy(70, 3);
    con_fputs("'H':help");
    if (*fnogr != 0) {
        gotoxy(2, 4);
        con_fputs(message(Msg::coordinates_only));
    } else if (SGLFLG == 0) {
        show_crossings();
    }
}
