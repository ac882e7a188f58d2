// Rows of a Mandelbrot or Julia image from the deep engine, coloured as the window colours
// escape counts: 0 for the interior, else the colour selection with the render's own limit.
#pragma once
#include <cstdint>
#include <functional>

#include "deep/deep_image.h"

// The iteration limit of the engine's formula (RPLIMIT's role): the last count plus one for
// the Mandelbrot set, the last count for a Julia set.
int64_t deep_iteration_limit(const DeepImage& image);

// Colours columns first .. last - 1 of image row m into row[first .. last - 1]. stopped() is
// asked between pixels (DeepImage::row); once it says true the span ends with only the
// columns before that pixel coloured, and the call returns false.
bool deep_span(const DeepImage& image, int64_t m, int64_t first, int64_t last, uint8_t* row,
               const std::function<bool()>& stopped = {});
