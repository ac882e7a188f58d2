// The deep engine's vector lanes give every count of the one-pixel iteration bit for bit:
// rows computed with FPLOT_SIMD's scalar level and with AVX-512 are the same, on shallow and
// deep views of the Mandelbrot and Julia sets, with pixels that rebase and leave the lanes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "deep/deep_image.h"
#include "platform/simd_level.h"

namespace {

struct LaneCase {
    const char* name;
    DeepFormula formula;
    const char *cx, *cy, *width;
    int64_t columns, rows;
};

std::vector<int32_t> rows_at(SimdLevel level, const DeepImage& image, const LaneCase& c) {
    const SimdLevel saved = simd_level();
    set_simd_level(level);
    std::vector<int32_t> counts(static_cast<size_t>(c.columns * c.rows));
    for (int64_t m = 0; m < c.rows; ++m) image.row(m, 0, c.columns, counts.data() + m * c.columns);
    set_simd_level(saved);
    return counts;
}

TEST(DeepLanes, CountsEqualTheOnePixelIteration) {
    if (!simd_level_supported(SimdLevel::avx512)) GTEST_SKIP() << "no AVX-512 here";
    const LaneCase cases[] = {
        // The seahorse valley at the window's deepest scale: the reference escapes after 154
        // steps, so pixels rebase again and again.
        {"seahorse",
         {false, 0, 0, 4.0, 999},
         "-0.74364388703715904",
         "0.13182590420533",
         "1e-5",
         97,
         61},
        {"julia", {true, -0.75, 0.2, 4.0, 1000}, "0.1", "0.2", "3", 97, 61},
        // Deltas far below double at the start, in exponent form until they grow.
        {"tip 1e-300", {false, 0, 0, 4.0, 4999}, "0", "1", "1e-300", 41, 23},
        // Inside the main cardioid, where deltas of about 1e-131 shrink step by step until
        // they leave the lanes for exponent form.
        {"shrinking", {false, 0, 0, 4.0, 400}, "-0.1", "0.1", "4e-130", 37, 23},
        {"julia shrinking", {true, -0.1, 0.1, 4.0, 400}, "0.05", "0.02", "4e-130", 37, 23},
        // A radius of 10 and a near-interior view, where orbits end at the last count.
        {"radius 10", {false, 0, 0, 100.0, 300}, "-0.75", "0.1", "0.05", 53, 31},
        // References that escape within a few dozen steps beside interior points: lanes reach
        // the end of the orbit again and again, and rebase onto its first points.
        {"short orbit", {false, 0, 0, 4.0, 500}, "0.27", "0.004", "0.04", 53, 31},
        {"julia short orbit", {true, -0.1, 0.1, 4.0, 500}, "1.2", "0", "2.6", 53, 31},
    };
    for (const LaneCase& c : cases) {
        const DeepGrid grid{c.width, c.columns, c.rows};
        const auto refs =
            compute_reference(c.formula, c.cx, c.cy, reference_precision(log2_spacing(grid), 1.0));
        const DeepImage image(refs, grid, false);
        const auto scalar = rows_at(SimdLevel::scalar, image, c);
        const auto lanes = rows_at(SimdLevel::avx512, image, c);
        int interior = 0;
        for (int32_t v : scalar) interior += v == deep_interior;
        std::printf("%-12s %zu pixels, %d interior\n", c.name, scalar.size(), interior);
        EXPECT_EQ(scalar, lanes) << c.name;
    }
}

}  // namespace
