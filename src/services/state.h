// Program state that lives for the whole run: formulas, view, range, mode flags.
#pragma once
#include <cstdint>
#include <vector>

extern int SGLFLG;      // 1: only y_1 is shown
extern int EGAVGA;      // message language: 1 English, 0 Japanese
extern int32_t MSCALE;  // magnification factor

// Size of a typed-text buffer (Infunc1, Infunc2, Copyfnc1, Copyfnc2), terminator included.
constexpr int INFUNCMAX = 120;
// Size of a normalised-text buffer (Func1, Func2), terminator included.
constexpr int FUNCMAX = 140;
// Postfix code: entries 1..n of an array of this size; entry 0 is never used.
constexpr int POLMAX = 120;

extern char Infunc1[INFUNCMAX], Infunc2[INFUNCMAX];    // typed texts
extern char Func1[FUNCMAX], Func2[FUNCMAX];            // normalised texts
extern double F1pol[POLMAX], F2pol[POLMAX];            // postfix code
extern int16_t F1sp, F2sp;                             // postfix counts
extern char Copyfnc1[INFUNCMAX], Copyfnc2[INFUNCMAX];  // accepted in this pass, to be filed

// The view: pixel position of the plane's origin and pixels per unit.
extern int32_t zx, zy, widthx, widthy;
constexpr int32_t o_zx = 200, o_zy = 300, o_widthx = 40, o_widthy = 40;  // home view

extern int lmt1, lmt2;  // intersection range
extern char l_lmt[7], r_lmt[7];
extern int pls;                      // series extension count of the P command
extern int nogrflg;                  // display-coordinates-only mode
extern int dispflg;                  // 0 function panel, 1 help text
extern int dsproot;                  // the next redraw reuses the computed rows
extern std::vector<int> yy_1, yy_2;  // pixel row of each curve per column, 10000 = none
