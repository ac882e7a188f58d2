// The default, gradient and custom palettes, and the palette size they all work with.
#include <algorithm>
#include <array>

#include "formula/params.h"
#include "palette/palette.h"
#include "platform/video.h"

namespace {

// First and last DAC register of the gradient and custom entries.
constexpr int first_custom_dac = 32;
constexpr int last_gradient_dac = 49;

}  // namespace

int pltmax() {
    if (KINDCOL == 3) return std::max(N_2, N_3) + 1;
    return NUMCOLOR;
}

void Default_pallet() {
    for (int k = 0; k < 64; ++k) {
        const platform::Rgb6 c = platform::ega_colour(k);
        Set_color_reg(k, c.r, c.g, c.b);
    }
    for (int n = 0; n < 16; ++n)
        Set_pallet_reg(n, platform::default_palette_registers[static_cast<size_t>(n)]);
}

void ini_palletpara() {
    std::fill(std::begin(Pnum), std::end(Pnum), -1);
    std::fill(std::begin(Pred), std::end(Pred), -1);
    std::fill(std::begin(Pgreen), std::end(Pgreen), -1);
    std::fill(std::begin(Pblue), std::end(Pblue), -1);
}

// Indices 1 .. pltmax-1 become a ramp from black towards the base colour (15 = full).
void pallet_set(int red, int green, int blue) {
    int dac = first_custom_dac;
    const int n = pltmax();
    if (red == 100) red = 15;
    if (green == 100) green = 15;
    if (blue == 100) blue = 15;
    for (int j = 1; j < n; ++j) {
        Set_rgbpallet(j, 4 * red * j / n, 4 * green * j / n, 4 * blue * j / n, dac);
        if (++dac > last_gradient_dac) dac = first_custom_dac;
    }
}

// The custom entries share DAC registers 32 and up with the gradient.
void Pallet_change() {
    for (int k = 0; k < 20 && Pnum[k] != -1; ++k)
        Set_rgbpallet(Pnum[k], 4 * Pred[k], 4 * Pgreen[k], 4 * Pblue[k], first_custom_dac + k);
}
