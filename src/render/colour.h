// Colour index mapping, the interruption check and the formula line shared by the renderers.
#pragma once

int k_col(int kn, int n, int bn);
int r_col(int kn, int limit, int n);
int bicolor(int kn, int n1, int n2, int n3);
int l_col(int kn, int numcolor, int limit);
// The colour selection by KINDCOL.
int select_colour(int kn);
// Writes the formula line (nothing at the very first call).
void frafunc();
// The "Continue ? (y/n)" check made between rows or columns; true when the user said n.
bool render_stopped();
