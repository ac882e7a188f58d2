// Rows of an image from the deep engine (a Mandelbrot or Julia view, or one of a power sum),
// coloured as the window colours escape counts: 0 for the interior, else the colour selection
// with the render's own limit.
#pragma once
#include <cstdint>
#include <functional>

#include "deep/deep_counts.h"

// Colours columns first .. last - 1 of image row m into row[first .. last - 1]. stopped() is
// asked between pixels (DeepCounts::row); once it says true the span ends with only the
// columns before that pixel coloured, and the call returns false.
bool deep_span(const DeepCounts& image, int64_t m, int64_t first, int64_t last, uint8_t* row,
               const std::function<bool()>& stopped = {});
