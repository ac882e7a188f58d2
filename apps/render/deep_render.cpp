// The deep zoom path: reading the region, the double-or-engine rule, the orbits.
#include "deep_render.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "deep/decimal.h"
#include "formula/params.h"

bool read_centre(const std::string& text, DeepRegion& region) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    region.cx = text.substr(0, comma);
    region.cy = text.substr(comma + 1);
    return is_decimal(region.cx) && is_decimal(region.cy);
}

bool doubles_resolve(const DeepRegion& region, int64_t columns, int64_t rows) {
    const double log2_width = log2_of_decimal(region.width);
    const double log2_spacing = log2_width - std::log2(static_cast<double>(columns));
    if (log2_width > 900.0 || log2_spacing < -1000.0) return false;
    const double width = std::exp2(log2_width);
    const double height = width * static_cast<double>(rows) / static_cast<double>(columns);
    const double largest =
        std::max({1.0, std::fabs(std::strtod(region.cx.c_str(), nullptr)) + width / 2,
                  std::fabs(std::strtod(region.cy.c_str(), nullptr)) + height / 2});
    return log2_spacing >= std::log2(largest) - 36.0;
}

DeepFormula deep_formula(int64_t iterations) {
    DeepFormula f;
    f.julia = FRACTAL == 2;
    f.jre = JAre;
    f.jim = JAim;
    f.th = SIKIT * SIKIT;
    f.last = f.julia ? iterations : iterations - 1;
    return f;
}

uint64_t deep_memory(const DeepFormula& formula) {
    // The tables hold about two runs per orbit point.
    const uint64_t points = static_cast<uint64_t>(formula.last + 2) * (formula.julia ? 2 : 1);
    return orbit_bytes(formula) + 2 * points * sizeof(BlaRun);
}

std::shared_ptr<const ReferenceOrbits> deep_reference(const DeepRegion& region,
                                                      const DeepFormula& formula,
                                                      double log2_finest, bool verbose) {
    const double log2_centre = std::max(log2_of_decimal(region.cx), log2_of_decimal(region.cy));
    const int precision = reference_precision(log2_finest, log2_centre);
    const auto start = std::chrono::steady_clock::now();
    auto refs = compute_reference(formula, region.cx, region.cy, precision);
    if (verbose) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr,
                     "deep:       perturbation about the centre, reference orbit of %lld "
                     "iterations at %d bits (%.2f s)\n",
                     static_cast<long long>(refs->primary.size() - 1), precision, seconds);
    }
    return refs;
}
