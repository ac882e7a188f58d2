// Building the BLA tables level by level, and applying the longest valid run to a delta.
#include "deep/bla.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Relative size of the terms a run drops: that of one rounding in double.
constexpr double eps2 = 0x1p-106;

// |a| of a norm, as a norm again (mantissa and exponent of |a|).
struct Magnitude {
    double m;
    int64_t e;
};
Magnitude magnitude(const FexpC& a) { return {std::hypot(a.re, a.im), a.e}; }

// A norm with its mantissa brought into [0.5, 1), as norm_less needs it in [0.25, 2).
FexpNorm normal(double m, int64_t e) {
    if (m == 0.0) return {0.0, 0};
    int k = 0;
    const double f = std::frexp(m, &k);
    return {f, e + k};
}

FexpNorm square(const Magnitude& a) { return normal(a.m * a.m, 2 * a.e); }

// max(0, r - s) / t for magnitudes r, s, t (t nonzero), as a magnitude.
Magnitude shrink(const Magnitude& r, const Magnitude& s, const Magnitude& t) {
    FexpC diff = normalised(r.m, 0.0, r.e) + normalised(-s.m, 0.0, s.e);
    if (diff.re <= 0.0 || t.m == 0.0) return {0.0, 0};
    return {diff.re / t.m, diff.e - t.e};
}

// sqrt of a norm, as a magnitude.
Magnitude root(const FexpNorm& n) {
    if (n.m == 0.0) return {0.0, 0};
    const bool odd = (n.e & 1) != 0;
    return {std::sqrt(odd ? n.m * 2.0 : n.m), (odd ? n.e - 1 : n.e) / 2};
}

Magnitude smaller(const Magnitude& a, const Magnitude& b) {
    if (a.m == 0.0 || b.m == 0.0) return {0.0, 0};
    return norm_less(square(a), square(b)) ? a : b;
}

// The run of the one step from Z_m (which needs Z_m and ends at Z_{m+1}).
BlaRun one_step(const Orbit& orbit, int64_t m, const FexpC& one) {
    const FexpC& z = orbit.fz[static_cast<size_t>(m)];
    const FexpC a{z.re, z.im, z.e + 1};
    const FexpNorm r2 = normal(norm(a).m * eps2, norm(a).e);
    return {a, one, r2, scale_by_power_of_two(r2.m, r2.e)};
}

// Run x followed by run y.
BlaRun merged(const BlaRun& x, const BlaRun& y, const Magnitude& dcm) {
    const Magnitude bx = magnitude(x.b);
    const Magnitude bxdc{bx.m * dcm.m, bx.e + dcm.e};
    const Magnitude r = smaller(root(x.r2), shrink(root(y.r2), bxdc, magnitude(x.a)));
    const FexpNorm r2 = square(r);
    return {y.a * x.a, y.a * x.b + y.b, r2, r.m == 0.0 ? 0.0 : scale_by_power_of_two(r2.m, r2.e)};
}

}  // namespace

BlaTables::BlaTables(const Orbit& orbit, bool julia, FexpNorm dc_max2) {
    const Magnitude dcm = root(dc_max2);
    const FexpC one = julia ? FexpC{} : fexp_from(1.0, 0.0);
    // The runs of one step, from m = 1 .. size - 2, are never looked up: the first level
    // kept is that of two, merged from them as they are made.
    const int64_t steps = orbit.size() - 2;
    std::vector<BlaRun> pairs;
    pairs.reserve(static_cast<size_t>(std::max<int64_t>(steps / 2, 0)));
    for (int64_t j = 0; 2 * j + 1 < steps; ++j)
        pairs.push_back(
            merged(one_step(orbit, 1 + 2 * j, one), one_step(orbit, 2 + 2 * j, one), dcm));
    if (pairs.empty()) return;
    levels_.push_back(std::move(pairs));
    while (levels_.back().size() >= 2) {
        const std::vector<BlaRun>& below = levels_.back();
        std::vector<BlaRun> level;
        level.reserve(below.size() / 2);
        for (size_t j = 0; j + 1 < below.size(); j += 2)
            level.push_back(merged(below[j], below[j + 1], dcm));
        levels_.push_back(std::move(level));
    }
}

const BlaRun* BlaTables::find(int64_t m, int64_t room, double z2d, const FexpNorm& zn, int shortest,
                              int64_t& length) const {
    const int64_t start = m - 1;
    if (start < 0 || (start & 1) != 0) return nullptr;
    // The runs from one start shrink in radius as they grow (R = min(R_x, ...)), so the levels
    // are tried upwards until one is not valid.
    const int highest =
        std::min({std::countr_zero(static_cast<uint64_t>(start)), levels() - 1,
                  static_cast<int>(std::bit_width(static_cast<uint64_t>(room))) - 1});
    const BlaRun* found = nullptr;
    int k = 1;
    for (; k <= highest; ++k) {
        const std::vector<BlaRun>& level = levels_[static_cast<size_t>(k - 1)];
        const auto j = static_cast<size_t>(start >> k);
        if (j >= level.size()) break;
        const BlaRun& run = level[j];
        if (!(z2d > 0.0 ? z2d < run.r2d : norm_less(zn, run.r2))) break;
        found = &run;
    }
    if (k - 1 < shortest) return nullptr;
    length = int64_t{1} << (k - 1);
    return found;
}
