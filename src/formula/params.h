// Fractal parameters set by the formula header and its + options, read by the renderers
// and the palette subsystem.
#pragma once
#include <cstdint>

extern int FRACTAL;              // 0 function graph; 1 M, 2 J, 3 RE, 6 J*, 7 M*, 8 LG, 9 CX
extern int DIV;                  // 0 convergence, 1 divergence, 2 both
extern uint16_t RPLIMIT;         // iteration limit
extern int KINDCOL;              // colour mapping 1 cyclic, 2 root, 3 two-colour, 4 linear
extern uint16_t NUMCOLOR;        // number of colours
extern int COLWIDE;              // band width of the cyclic mapping
extern int SOKOup;               // multiplier of the linear mapping
extern int N_1, N_2, N_3;        // two-colour mapping: divisor and the two colours
extern int Grad;                 // 1: gradient palette
extern int Gred, Ggreen, Gblue;  // gradient base colour (100 marks an animated channel)
extern int Pnum[20], Pred[20], Pgreen[20], Pblue[20];  // custom palette entries, -1 ends
extern int ILTIME;                                     // palette animation step, in 10 ms
extern int MOVECOL;                                    // 1: colour rotation
extern double SIKIT;                                   // escape radius
extern double NEWTON;                                  // convergence distance
extern double JAre, JAim;                              // Julia constant
extern double LGINI;                                   // start value of the logistic iteration

// Restores the defaults that every pass of the top-level loop starts from (everything above
// except Gred/Ggreen/Gblue, which are kept, and the custom entries, which ini_palletpara resets).
void reset_fractal_params();
