// The fractal branch of the view loop: start view, palette set-up and animation around each
// image, the replay test, the render by kind; and the opening picture.
#pragma once
#include <cstdint>

#include "services/state.h"

constexpr int32_t frac_zx = 200, frac_zy = 260, frac_widthx = 60, frac_widthy = 60;

extern int FRACini;  // the fractal start view was applied
// Parameters of the stored image.
extern int32_t Ozx, Ozy, Owidthx, Owidthy;
extern unsigned O_RPLIMIT, O_FRACTAL;
extern int O_DIV;
extern double O_SIKIT, O_NEWTON, O_JAre, O_JAim;
extern double CPYfunc[POLMAX];

// The palette of an image, set before every render and replay: the gradient of Gred, Ggreen,
// Gblue when one was asked for, else the defaults, then the custom entries.
void palette_setup();
// Redraw step 4: the first fractal image of a run starts from the start view.
void fractal_start_view();
// Renders the view (zx, zy, widthx, widthy) with the renderer of FRACTAL.
void render_by_kind();
// Redraw step 10: replay or render; false when FUNCERR sends the user back to the input screen.
bool fractal_render();
// Start-up step 10: a small random Mandelbrot or Julia set, animated.
void opening_picture();

// How many times fractal_render has called a renderer and how many times it has replayed
// the stored image since the program started (for the tests of the replay cache).
unsigned long fractal_renderer_calls();
unsigned long fractal_replays();
