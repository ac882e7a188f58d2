// The two register levels of the VGA colour hardware, over the video BIOS services:
// palette registers (index -> DAC register) and DAC registers (6-bit red, green, blue).
#include "palette/palette.h"

#include "platform/video.h"

// Only the 16 colour registers are written: the BIOS would take the numbers above 15 as the
// attribute controller's mode and overscan registers, which a custom entry must not reach.
void Set_pallet_reg(int n1, int n2) {
    if (n1 < 0 || n1 > 15) return;
    bios_set_palette_register(n1, n2 & 0xFF);
}

void Set_color_reg(int num, int rn, int gn, int bn) {
    bios_set_color_register(num & 0xFF, rn, gn, bn);
}

// Index `num` shows the colour (rn, gn, bn) through DAC register `dm`.
void Set_rgbpallet(int num, int rn, int gn, int bn, int dm) {
    Set_pallet_reg(num, dm);
    Set_color_reg(dm, rn, gn, bn);
}
