// The opening picture of the start-up: a small Mandelbrot or Julia set chosen at random,
// with a random palette, a credit line and the palette animation of its formula.
#include <cstdlib>
#include <cstring>

#include "formula/compiler.h"
#include "formula/params.h"
#include "palette/animation.h"
#include "palette/palette.h"
#include "platform/graphics.h"
#include "platform/timer.h"
#include "render/fractal_mode.h"
#include "render/imagefile.h"
#include "render/renderers.h"
#include "services/state.h"

namespace {

constexpr const char* opening_formulas[2] = {
    ":M+rp(50)+mv+t(50)",
    ":J+rp(50)+mv+t(50)+g(15,1,1)",
};
constexpr const char* credit_line = "fplot - type a formula";

// A draw of 0..32767 from a generator seeded with the current time in seconds.
long draw_seeded_by_time() {
    std::srand(static_cast<unsigned>(dos_time()));
    return std::rand() % 32768;
}

}  // namespace

void opening_picture() {
    Yoko = 200;
    Tate = 160;
    zx = Yoko / 2;
    zy = Tate / 2;
    widthx = 40;
    widthy = 40;
    Default_pallet();
    ini_palletpara();

    const long pick = (5 * draw_seeded_by_time() / 32768) % 2;
    std::strcpy(Infunc1, opening_formulas[pick]);
    adjfunc(Infunc1, Func1);
    F1sp = repoland(Func1, F1pol, 0);

    const int k = static_cast<int>((100 * draw_seeded_by_time() / 32768) % 10);
    if (FRACTAL == 1) {
        NUMCOLOR = static_cast<uint16_t>(k + 3);
    } else {
        Gred = Ggreen = Gblue = 1;
        switch (k % 3) {
        case 0:
            Gred = 15;
            break;
        case 1:
            Ggreen = 15;
            break;
        default:
            Gblue = 15;
            break;
        }
    }

    setgraphmode(getgraphmode());
    setviewport(0, 80, 639, 479, 1);
    palette_setup();

    if (FRACTAL == 1) {
        dr_mandel(zx, zy, widthx, widthy);
    } else {
        dr_julia(zx, zy, widthx, widthy);
    }
    outtextxy(400, 350, credit_line);
    time_pallet(Gred, Ggreen, Gblue, ILTIME);
    movecol(Gred, Ggreen, Gblue, ILTIME);
}
