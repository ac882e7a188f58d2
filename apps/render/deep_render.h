// The deep zoom path of fplot-render: the region as decimal texts, the rule that picks the
// double path or the deep engine, and the engine of a Mandelbrot or Julia image.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "deep/deep_image.h"
#include "deep/power_orbit.h"

enum class DeepMode { automatic, on, off };

// The centre and width of a region as given, of any length and exponent.
struct DeepRegion {
    std::string cx, cy, width;
};

// The narrowest width the engine takes, as a power of ten (the orbit's precision grows with
// the depth: 332 000 bits there).
constexpr int deepest_exponent = -100000;

// Splits "X,Y" into the centre of `region`; false unless both are decimal numbers.
bool read_centre(const std::string& text, DeepRegion& region);

// Whether doubles resolve every pixel of a region of columns x rows: the spacing of the pixels
// is at least 2^-36 of the largest coordinate magnitude in the image (and of 1), so that
// neighbouring pixels are 2^16 or more units of the last place apart and the rounding of
// the double iteration stays far below a pixel for long orbits.
bool doubles_resolve(const DeepRegion& region, int64_t columns, int64_t rows);

// The engine's formula from the compiled :M or :J formula (FRACTAL, SIKIT, JAre, JAim) with
// `iterations` as its iteration limit.
DeepFormula deep_formula(int64_t iterations);

// Whether the compiled formula (FRACTAL 6 or 7, F1pol) is a power sum, z^n + a, z^n - a or
// a - z^n with a = u or a constant, and which: `power` is set with SIKIT's escape test and
// `iterations` as its limit. The test DIV chooses is not looked at.
bool power_sum_formula(int64_t iterations, PowerFormula& power);

// Bytes the engine needs for its orbits and BLA tables with `formula`.
uint64_t deep_memory(const DeepFormula& formula);

// The reference orbits about the region's centre, precise enough for pixels down to a spacing
// of 2^log2_finest; with `verbose` says the precision and the time taken on standard error.
std::shared_ptr<const ReferenceOrbits> deep_reference(const DeepRegion& region,
                                                      const DeepFormula& formula,
                                                      double log2_finest, bool verbose);
// The same for a power sum.
std::shared_ptr<const PowerOrbits> power_reference(const DeepRegion& region,
                                                   const PowerFormula& formula, double log2_finest,
                                                   bool verbose);
