// Palette animation after an image: the brightness sweep of the gradient (time_pallet) and
// the colour rotation over the colour indices (movecol). Both step until a key waits.
#include <algorithm>
#include <array>

#include "formula/params.h"
#include "palette/animation.h"
#include "palette/palette.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/timer.h"

namespace {

// Set once a movecol call has run its opening countdown to the end.
int opening_rotation_done = 0;

constexpr int marked = 100;  // a channel value that marks the channel as animated
constexpr int opening_steps = 30;
constexpr int first_rotation_dac = 32, last_rotation_dac = 48;

// The step interval in milliseconds; 10 * ms must stay a 16-bit quantity.
unsigned interval_ms(int ms) { return 10u * static_cast<unsigned>(std::clamp(ms, 0, 6553)); }

// Where each channel of a sweep step takes its value from.
enum class Src : unsigned char { Fixed, Level, Zero };
struct SweepStep {
    int phase_to;  // the phase is set to this before the gradient, or -1 to keep it
    Src r, g, b;
};
using F = Src;

// Sweep steps by the set of marked channels (bit 2 red, bit 1 green, bit 0 blue) and phase.
// clang-format off
constexpr std::array<std::array<SweepStep, 3>, 8> sweep_table = {{
    /* none  */ {{{-1, F::Fixed, F::Fixed, F::Fixed}, {-1, F::Fixed, F::Fixed, F::Fixed}, {-1, F::Fixed, F::Fixed, F::Fixed}}},
    /* b     */ {{{ 2, F::Fixed, F::Fixed, F::Level}, { 2, F::Fixed, F::Fixed, F::Level}, {-1, F::Fixed, F::Fixed, F::Level}}},
    /* g     */ {{{ 1, F::Fixed, F::Level, F::Fixed}, {-1, F::Fixed, F::Level, F::Fixed}, {-1, F::Fixed, F::Level, F::Fixed}}},
    /* g b   */ {{{ 1, F::Fixed, F::Level, F::Zero }, {-1, F::Fixed, F::Level, F::Zero }, {-1, F::Fixed, F::Zero,  F::Level}}},
    /* r     */ {{{-1, F::Level, F::Fixed, F::Fixed}, { 0, F::Level, F::Fixed, F::Fixed}, { 0, F::Level, F::Fixed, F::Fixed}}},
    /* r b   */ {{{-1, F::Level, F::Fixed, F::Zero }, { 2, F::Zero,  F::Fixed, F::Level}, {-1, F::Zero,  F::Fixed, F::Level}}},
    /* r g   */ {{{-1, F::Level, F::Zero,  F::Fixed}, {-1, F::Zero,  F::Level, F::Fixed}, { 0, F::Level, F::Zero,  F::Fixed}}},
    /* r g b */ {{{-1, F::Level, F::Zero,  F::Zero }, {-1, F::Zero,  F::Level, F::Zero }, {-1, F::Zero,  F::Zero,  F::Level}}},
}};
// clang-format on

int channel(Src src, int fixed, int level) {
    switch (src) {
    case Src::Level:
        return level;
    case Src::Zero:
        return 0;
    case Src::Fixed:
        break;
    }
    return fixed;
}

}  // namespace

void time_pallet(int red, int green, int blue, int ms) {
    if (Grad == 0) return;
    const int n = pltmax();
    const int mask = (red == marked ? 4 : 0) | (green == marked ? 2 : 0) | (blue == marked ? 1 : 0);
    int j = 1;
    bool rising = true;
    int phase = 0;
    while (!kbhit()) {
        delay(interval_ms(ms));
        if (mask == 0) return;
        if (rising) {
            if (j < n) {
                ++j;
            } else {
                rising = false;
                --j;
            }
        } else if (j > 1) {
            --j;
        } else {
            rising = true;
            ++j;
            phase = (phase + 1) % 3;
        }
        const SweepStep& step = sweep_table[mask][phase];
        if (step.phase_to >= 0) phase = step.phase_to;
        pallet_set(channel(step.r, red, j), channel(step.g, green, j), channel(step.b, blue, j));
    }
}

void movecol(int red, int green, int blue, int ms) {
    if (MOVECOL == 0) return;
    if (red == marked) red = 0;
    if (green == marked) green = 0;
    if (blue == marked) blue = 0;
    const int n = pltmax();
    int i = 0;
    int dac = first_rotation_dac;
    int countdown = opening_steps;
    while (!kbhit()) {
        if (opening_rotation_done == 0) {
            if (countdown == 0) {
                opening_rotation_done = 1;
                return;
            }
            --countdown;
        }
        delay(interval_ms(ms));
        i = (i + 1) % n;
        for (int k = 1; k < n; ++k) {
            const int s = (i + k) % n;
            if (Grad == 1) {
                Set_rgbpallet(k, 4 * red * s / n, 4 * green * s / n, 4 * blue * s / n, dac);
                if (++dac > last_rotation_dac) dac = first_rotation_dac;
            } else {
                setpalette(k, s);
            }
        }
    }
    Default_pallet();
    if (Grad == 1) pallet_set(Gred, Ggreen, Gblue);
}
