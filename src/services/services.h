// The system's own services over the console, keyboard and mouse: key polling and flushing,
// cursor shape, row blanking, the two confirmations, the mouse calls and pointer shapes,
// and the fatal stop on an image-file write error.
#pragma once
#include <cstdint>

// Code of the waiting key (left in the queue), or 1 when none waits.
int dos_inkey();
// Waits for a key, removes it and returns its code.
int getkey_c();
void key_clr();
void curon();
void curoff();
// Writes a space at every column of rows 1..line (disp_blank: rows line1..line2).
void blank_disp(int line);
void disp_blank(int line1, int line2);
// End question at row 2 after blanking rows 1..line; 1 for y/Y.
int owari(int line);
// Backup question of the C command; 1 for y/Y.
int hozon();

int init_Mouse();
int show_Mousecursor();
int hide_Mousecursor();
int get_Mouseposition(int* button, int* x, int* y);
void set_Mousecursor(int x, int y);
void Set_gcCursor(int hotx, int hoty, const uint16_t* cImage, int cWords, int cHeight,
                  int cursor_type);

// Pointer images: 16 words of screen mask, then 16 words of cursor mask.
extern const uint16_t gc_Mouse_Image[32];
extern const uint16_t gc_Mouse_cursor[32];
extern const uint16_t stpf[32];

// Fatal stop when the image file cannot be written: message, key, history saved, exit 1.
[[noreturn]] void endsig();
