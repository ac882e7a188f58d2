// Definitions of the program's run-long state.
#include "services/state.h"

int SGLFLG = 0;
int EGAVGA = 0;
int32_t MSCALE = 1;

char Infunc1[120], Infunc2[120];
char Func1[140], Func2[140];
double F1pol[120], F2pol[120];
int16_t F1sp = 0, F2sp = 0;
char Copyfnc1[120], Copyfnc2[120];

int32_t zx = o_zx, zy = o_zy, widthx = o_widthx, widthy = o_widthy;

int lmt1 = -10, lmt2 = 10;
char l_lmt[7] = "-10", r_lmt[7] = "10";
int pls = 0;
int nogrflg = 0;
int dispflg = 0;
int dsproot = 0;
std::vector<int> yy_1, yy_2;
