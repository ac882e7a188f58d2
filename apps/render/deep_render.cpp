// The deep zoom path: reading the region, the double-or-engine rule, the orbits.
#include "deep_render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "deep/decimal.h"
#include "formula/complex_batch.h"
#include "formula/params.h"
#include "services/state.h"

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

bool power_sum_formula(int64_t iterations, PowerFormula& power) {
    if (FRACTAL != 6 && FRACTAL != 7) return false;
    ComplexProgram::PowerSum sum{};
    if (!ComplexProgram(F1pol, F1sp).power_sum(sum)) return false;
    power.julia = FRACTAL == 6;
    power.power = sum.power;
    power.join = sum.join == ComplexProgram::PowerSum::from    ? PowerFormula::Join::from
                 : sum.join == ComplexProgram::PowerSum::minus ? PowerFormula::Join::minus
                                                               : PowerFormula::Join::plus;
    power.of_u = sum.of_u;
    power.are = sum.constant.re;
    power.aim = sum.constant.im;
    power.th = SIKIT * SIKIT;
    power.last = power.julia ? iterations : iterations - 1;
    return true;
}

uint64_t deep_memory(const DeepFormula& formula) {
    // The tables hold about two runs per orbit point.
    const uint64_t points = static_cast<uint64_t>(formula.last + 2) * (formula.julia ? 2 : 1);
    return orbit_bytes(formula) + 2 * points * sizeof(BlaRun);
}

namespace {

// With `verbose`, says how the orbits were computed and how long it took.
void report_orbit(bool verbose, const char* iteration, int64_t points, int precision,
                  std::chrono::steady_clock::time_point start) {
    if (!verbose) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr,
                 "deep:       %sperturbation about the centre, reference orbit of %lld "
                 "iterations at %d bits (%.2f s)\n",
                 iteration, static_cast<long long>(points - 1), precision, seconds);
}

int precision_for(const DeepRegion& region, double log2_finest) {
    const double log2_centre = std::max(log2_of_decimal(region.cx), log2_of_decimal(region.cy));
    return reference_precision(log2_finest, log2_centre);
}

}  // namespace

std::shared_ptr<const ReferenceOrbits> deep_reference(const DeepRegion& region,
                                                      const DeepFormula& formula,
                                                      double log2_finest, bool verbose) {
    const int precision = precision_for(region, log2_finest);
    const auto start = std::chrono::steady_clock::now();
    auto refs = compute_reference(formula, region.cx, region.cy, precision);
    report_orbit(verbose, "", refs->primary.size(), precision, start);
    return refs;
}

std::shared_ptr<const PowerOrbits> power_reference(const DeepRegion& region,
                                                   const PowerFormula& formula, double log2_finest,
                                                   bool verbose) {
    const int precision = precision_for(region, log2_finest);
    const auto start = std::chrono::steady_clock::now();
    auto refs = compute_power_reference(formula, region.cx, region.cy, precision);
    const std::string iteration = "z^" + std::to_string(formula.power) + " power sum by ";
    report_orbit(verbose, iteration.c_str(), refs->primary.size(), precision, start);
    return refs;
}
