// Colour index mapping, the interruption check and the formula line shared by the renderers.
#pragma once
#include <cstdint>

extern int openflg;  // 0 until the first frafunc call, which writes no formula line

int k_col(int kn, int n, int bn);
int r_col(int kn, int limit, int n);
int bicolor(int kn, int n1, int n2, int n3);
int l_col(int kn, int numcolor, int limit);
// The colour selection by KINDCOL.
int select_colour(int kn);
// Colour of an image record: 0 for an interior point, 15 for an error point, else the
// colour selection of its count.
int record_colour(uint16_t rec);
// Writes the formula line (nothing at the very first call).
void frafunc();
// The "Continue ? (y/n)" check made between rows or columns; true when the user said n.
bool render_stopped();
