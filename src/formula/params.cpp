// Definitions and per-pass defaults of the fractal parameters.
#include "formula/params.h"

int FRACTAL = 0;
int DIV = 0;
uint16_t RPLIMIT = 100;
int KINDCOL = 1;
uint16_t NUMCOLOR = 8;
int COLWIDE = 1;
int SOKOup = 1;
int N_1 = 7, N_2 = 3, N_3 = 4;
int Grad = 0;
int Gred = 0, Ggreen = 0, Gblue = 0;
int Pnum[20] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int Pred[20] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int Pgreen[20] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int Pblue[20] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int ILTIME = 100;
int MOVECOL = 0;
double SIKIT = 2.0;
double NEWTON = 0.0000001;
double JAre = -0.75, JAim = 0.2;
double LGINI = 0.1;

void reset_fractal_params() {
    FRACTAL = 0;
    DIV = 0;
    RPLIMIT = 100;
    KINDCOL = 1;
    NUMCOLOR = 8;
    COLWIDE = 1;
    SOKOup = 1;
    N_1 = 7;
    N_2 = 3;
    N_3 = 4;
    Grad = 0;
    ILTIME = 100;
    MOVECOL = 0;
    SIKIT = 2.0;
    NEWTON = 0.0000001;
    JAre = -0.75;
    JAim = 0.2;
    LGINI = 0.1;
}
