// The system's services over the console, keyboard and mouse: key polling and flushing,
// cursor shape, row blanking, the end and backup questions, the mouse calls, and endsig.
#include "services/services.h"

#include <cstdlib>

#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/video.h"
#include "services/history.h"
#include "services/messages.h"
#include "services/state.h"

namespace {

bool enhanced_keyboard() { return (bios_keyboard_status() & 0x10) != 0; }

bool is_yes(int key) { return key == 'y' || key == 'Y'; }

// Reads one key without echo and writes it out after the question.
int answer() {
    const int key = getch();
    con_putc(key);
    return key;
}

}  // namespace

int dos_inkey() {
    const int code = bios_key_peek(enhanced_keyboard());
    return code < 0 ? 1 : code;
}

int getkey_c() { return bios_key_read(enhanced_keyboard()); }

void key_clr() { dos_key_flush(); }

void curon() { bios_set_cursor_shape(6, 7); }

void curoff() { bios_set_cursor_shape(0x20, 0); }

void blank_disp(int line) { disp_blank(1, line); }

void disp_blank(int line1, int line2) {
    for (int row = line1; row <= line2; ++row) {
        for (int column = 1; column <= 80; ++column) {
            gotoxy(column, row);
            con_putc(' ');
        }
    }
}

int owari(int line) {
    key_clr();
    curoff();
    blank_disp(line);
    curon();
    con_puts("\x1b[1m");
    gotoxy(2, 2);
    con_fputs(message(Msg::finish_question));
    if (is_yes(answer())) return 1;
    gotoxy(2, 2);
    con_puts("                                                 ");
    return 0;
}

int hozon() {
    key_clr();
    blank_disp(4);
    gotoxy(2, 2);
    con_fputs(message(Msg::save_question));
    return is_yes(answer()) ? 1 : 0;
}

int init_Mouse() { return mouse_reset(); }

int show_Mousecursor() {
    mouse_show();
    return 0;
}

int hide_Mousecursor() {
    mouse_hide();
    return 0;
}

int get_Mouseposition(int* button, int* x, int* y) {
    mouse_get(button, x, y);
    return 0;
}

void set_Mousecursor(int x, int y) { mouse_move(x, y); }

// Type 0 is the standard service: one word wide, 16 rows.
void Set_gcCursor(int hotx, int hoty, const uint16_t* cImage, int cWords, int cHeight,
                  int cursor_type) {
    if (cursor_type == 0) {
        mouse_set_graphics_cursor(hotx, hoty, cImage, 1, 16);
    } else {
        mouse_set_graphics_cursor(hotx, hoty, cImage, cWords, cHeight);
    }
}

// The history is saved before the exit so that the formulas typed in this run survive.
void endsig() {
    con_fputs("Fwrite error.Push any key.");
    getch();
    clrscr();
    closegraph();
    publish_history();
    save_published_history();
    std::exit(1);
}
