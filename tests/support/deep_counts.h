// The deep engine's counts of a ground-truth view, for comparing the two.
#pragma once
#include <cstdint>
#include <vector>

#include "support/mpfr_pixels.h"

// Counts of every pixel of the view, row by row, with the reference orbit at its centre.
std::vector<int32_t> engine_counts(const GroundView& view, bool bla);
// The same for the power sum of the view (z^power + c, or of the constant for a Julia set,
// with its signs) by the power engine.
std::vector<int32_t> power_engine_counts(const GroundView& view);
