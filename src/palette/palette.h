// Palette registers, the default, gradient and custom palettes.
#pragma once

void Set_pallet_reg(int n1, int n2);
void Set_color_reg(int num, int rn, int gn, int bn);
void Set_rgbpallet(int num, int rn, int gn, int bn, int dm);
void Default_pallet();
void ini_palletpara();
void pallet_set(int red, int green, int blue);
void Pallet_change();
// Number of palette entries in use: NUMCOLOR, or max(N_2, N_3) + 1 for the two-colour mapping.
int pltmax();
