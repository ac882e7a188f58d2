// The fractal branch of the view loop: the start view, the palette set-up and animation
// around each image, the replay test and replay, the render by kind and the stored-image record.
#include "render/fractal_mode.h"

#include <algorithm>
#include <iterator>

#include "formula/params.h"
#include "fpfault/errflags.h"
#include "palette/animation.h"
#include "palette/palette.h"
#include "render/imagefile.h"
#include "render/renderers.h"
#include "services/services.h"
#include "services/state.h"

int FRACini = 0;
int32_t Ozx = 0, Ozy = 0, Owidthx = 0, Owidthy = 0;
unsigned O_RPLIMIT = 0, O_FRACTAL = 0;
int O_DIV = 0;
double O_SIKIT = 0.0, O_NEWTON = 0.0, O_JAre = 0.0, O_JAim = 0.0;
double CPYfunc[POLMAX] = {};

namespace {

unsigned long renderer_calls = 0;
unsigned long replay_count = 0;

// True while the file holds the complete image that the O_* parameters describe. A render of
// a replayable kind clears it before it overwrites the file and sets it only when it ran to
// its last pixel, so a stopped or abandoned render is never replayed.
bool stored_image_valid = false;

// Entry count of the code copied into CPYfunc. The compiler writes only the entries of the
// new code, so the 120 values alone cannot tell a formula from one whose code is the other's
// followed by the leftover entries of an earlier formula (z*z+u after cnj(z*z+u)).
int16_t stored_count = 0;

bool replayable_kind(int kind) { return kind == 1 || kind == 2 || kind == 6 || kind == 7; }
bool formula_kind(int kind) { return kind == 6 || kind == 7; }

// Whether the stored image is the one the current settings would render.
bool replay_matches() {
    if (NSdr != 0 || !stored_image_valid) return false;
    if (zx != Ozx || zy != Ozy || widthx != Owidthx || widthy != Owidthy) return false;
    if (RPLIMIT != O_RPLIMIT || static_cast<unsigned>(FRACTAL) != O_FRACTAL || DIV != O_DIV)
        return false;
    if (SIKIT != O_SIKIT || NEWTON != O_NEWTON) return false;
    if (!replayable_kind(FRACTAL)) return false;
    if (formula_kind(FRACTAL) &&
        (F1sp != stored_count ||
         !std::equal(std::begin(F1pol), std::end(F1pol), std::begin(CPYfunc))))
        return false;
    if (FRACTAL == 2 && (JAre != O_JAre || JAim != O_JAim)) return false;
    return true;
}

// The animations the options asked for, then the pointer to the centre of the drawing area.
void animate_and_centre_pointer() {
    time_pallet(Gred, Ggreen, Gblue, ILTIME);
    movecol(Gred, Ggreen, Gblue, ILTIME);
    set_Mousecursor(320, 280);
}

void record_stored_image() {
    Ozx = zx;
    Ozy = zy;
    Owidthx = widthx;
    Owidthy = widthy;
    O_RPLIMIT = RPLIMIT;
    O_FRACTAL = static_cast<unsigned>(FRACTAL);
    O_DIV = DIV;
    O_SIKIT = SIKIT;
    O_NEWTON = NEWTON;
    if (FRACTAL == 2) {
        O_JAre = JAre;
        O_JAim = JAim;
    }
    stored_image_valid = NSdr == 0 && last_render_complete();
}

}  // namespace

void render_by_kind() {
    ++renderer_calls;
    switch (FRACTAL) {
    case 1:
        dr_mandel(zx, zy, widthx, widthy);
        break;
    case 2:
        dr_julia(zx, zy, widthx, widthy);
        break;
    case 3:
        dr_real(zx, zy, widthx, widthy);
        break;
    case 6:
        dr_Njulia(zx, zy, widthx, widthy);
        break;
    case 7:
        dr_Nmandel(zx, zy, widthx, widthy);
        break;
    case 8:
        dr_logist(zx, zy, widthx, widthy);
        break;
    case 9:
        dr_Complex(zx, zy, widthx, widthy);
        break;
    default:
        break;
    }
}

void palette_setup() {
    if (Grad == 0) {
        Default_pallet();
    } else {
        pallet_set(Gred, Ggreen, Gblue);
    }
    if (Pnum[0] != -1) Pallet_change();
}

void fractal_start_view() {
    if (FRACTAL == 0 || FRACini != 0) return;
    zx = frac_zx;
    zy = frac_zy;
    widthx = frac_widthx;
    widthy = frac_widthy;
    FRACini = 1;
}

bool fractal_render() {
    if (replay_matches()) {
        ++replay_count;
        palette_setup();
        retgamen();
        animate_and_centre_pointer();
        return true;
    }
    const bool replayable = replayable_kind(FRACTAL);
    if (formula_kind(FRACTAL)) {
        std::copy(std::begin(F1pol), std::end(F1pol), std::begin(CPYfunc));
        stored_count = F1sp;
    }
    if (replayable) stored_image_valid = false;
    palette_setup();
    render_by_kind();
    if (FRACTAL != 1 && FRACTAL != 2 && FUNCERR == 1) return false;
    animate_and_centre_pointer();
    if (replayable) record_stored_image();
    return true;
}

unsigned long fractal_renderer_calls() { return renderer_calls; }
unsigned long fractal_replays() { return replay_count; }
