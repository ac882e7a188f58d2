// The text console shared by both modes: one cursor, 80x25 cells in text mode, the top five
// rows painted over the graphics screen in graphics mode. Output is interpreted as ANSI
// escape sequences and Shift-JIS (a lead and trail byte fill two cells).
#pragma once
#include <string>

// Column and row count from 1, in (column, row) order.
void gotoxy(int column, int row);
int wherex();
int wherey();
// Text at the cursor; con_puts adds a line end like puts.
int con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void con_puts(const char* text);
void con_fputs(const char* text);
void con_putc(int c);
// Clears the text screen and homes the cursor.
void clrscr();
// Waits for a key and returns its character code without echo (0 first for extended keys,
// then the scan code on the next call, as DOS does).
int getch();
// Non-zero while a key waits; consumes nothing. Not a wait point for input scripts.
int kbhit();

namespace platform {
// The console row as text (UTF-8, Japanese converted), without trailing blanks.
std::string console_row_text(int row);
// Number of console rows currently shown: 25 in text mode, 5 over graphics.
int console_rows_shown();
// Whether console output made while no display is open also reaches the real standard output
// (on at start; programs that only read the console back turn it off).
void set_console_echo(bool on);
}  // namespace platform
