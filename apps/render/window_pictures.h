// Pictures drawn by the window's own drawing code into the emulated screen, without a
// window: the function graph's drawing area, the background under a 640x400 fractal image,
// and the colours the palette registers show.
#pragma once
#include <cstdint>
#include <vector>

#include "png_stream.h"

// The drawing area (640x400 colour indices) of the function graph of the compiled y_1 (and
// y_2) in the current view, as the window draws it: grid, axes, labels, frame, curves, and
// with two functions the first page of the intersection list. False on FUNCERR.
bool draw_function_graph(std::vector<uint8_t>& area);
// The cleared drawing area with grid, axes, labels and frame of the current view.
std::vector<uint8_t> fractal_background();
// What the 16 colour indices show now.
Palette16 current_palette();
