// Definitions of the program's run-long state.
#include "services/state.h"

int SGLFLG = 0;
int EGAVGA = 0;
int32_t MSCALE = 1;

char Infunc1[INFUNCMAX], Infunc2[INFUNCMAX];
char Func1[FUNCMAX], Func2[FUNCMAX];
double F1pol[POLMAX], F2pol[POLMAX];
int16_t F1sp = 0, F2sp = 0;
char Copyfnc1[INFUNCMAX], Copyfnc2[INFUNCMAX];

int32_t zx = o_zx, zy = o_zy, widthx = o_widthx, widthy = o_widthy;

int lmt1 = -10, lmt2 = 10;
char l_lmt[7] = "-10", r_lmt[7] = "10";
int pls = 0;
int nogrflg = 0;
int dispflg = 0;
int dsproot = 0;
std::vector<int> yy_1, yy_2;
