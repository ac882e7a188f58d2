// The engine on a ground-truth view: orbits, tables and every pixel.
#include "support/deep_counts.h"

#include "deep/deep_image.h"
#include "deep/power_pixels.h"

std::vector<int32_t> engine_counts(const GroundView& v, bool bla) {
    const DeepGrid grid{v.width, v.columns, v.rows};
    const DeepFormula formula{v.julia, v.jre, v.jim, v.th, v.last};
    const auto refs =
        compute_reference(formula, v.cx, v.cy, reference_precision(log2_spacing(grid), 1.0));
    const DeepImage image(refs, grid, bla);
    std::vector<int32_t> counts(static_cast<size_t>(v.columns * v.rows));
    for (int64_t m = 0; m < v.rows; ++m) image.row(m, 0, v.columns, counts.data() + m * v.columns);
    return counts;
}

std::vector<int32_t> power_engine_counts(const GroundView& v) {
    const DeepGrid grid{v.width, v.columns, v.rows};
    PowerFormula formula;
    formula.julia = v.julia;
    formula.power = v.power;
    formula.join = v.power_sign < 0    ? PowerFormula::Join::from
                   : v.addend_sign < 0 ? PowerFormula::Join::minus
                                       : PowerFormula::Join::plus;
    formula.of_u = !v.julia;
    formula.are = v.jre;
    formula.aim = v.jim;
    formula.th = v.th;
    formula.last = v.last;
    const auto refs =
        compute_power_reference(formula, v.cx, v.cy, reference_precision(log2_spacing(grid), 1.0));
    const PowerImage image(refs, grid);
    std::vector<int32_t> counts(static_cast<size_t>(v.columns * v.rows));
    for (int64_t m = 0; m < v.rows; ++m) image.row(m, 0, v.columns, counts.data() + m * v.columns);
    return counts;
}
