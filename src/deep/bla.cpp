// Building the BLA tables level by level, and applying the longest valid run to a delta.
#include "deep/bla.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

// Relative size of the terms a run drops, 2^-53: that of one rounding in double.
constexpr int64_t dropped_bits = 53;

// A magnitude m 2^e with m in [0.5, 1), or m = 0.
struct Magnitude {
    double m;
    int64_t e;
};

Magnitude normal(double m, int64_t e) {
    if (m == 0.0) return {0.0, 0};
    const int k = frexp_exponent(m);
    return {scale_by_power_of_two(m, -k), e + k};
}

// |a|: the larger mantissa lies in [0.5, 1), so the sum of squares neither overflows nor
// loses the smaller one to underflow where it counts.
Magnitude magnitude(const FexpC& a) { return normal(std::sqrt(a.re * a.re + a.im * a.im), a.e); }

// sqrt of a norm.
Magnitude root(const FexpNorm& n) {
    if (n.m == 0.0) return {0.0, 0};
    const bool odd = (n.e & 1) != 0;
    return normal(std::sqrt(odd ? n.m * 2.0 : n.m), (odd ? n.e - 1 : n.e) / 2);
}

// The smaller of two magnitudes; 0 when either is.
Magnitude smaller(const Magnitude& a, const Magnitude& b) {
    if (a.m == 0.0 || b.m == 0.0) return {0.0, 0};
    if (a.e != b.e) return a.e < b.e ? a : b;
    return a.m < b.m ? a : b;
}

// max(0, r - s) / t.
Magnitude shrink(const Magnitude& r, const Magnitude& s, const Magnitude& t) {
    if (r.m == 0.0 || t.m == 0.0) return {0.0, 0};
    double diff = r.m;
    if (s.m != 0.0) {
        const int64_t d = s.e - r.e;
        if (d >= 2) return {0.0, 0};  // s >= 2^(s.e - 1) > r
        if (d >= -1000) diff -= s.m * power_of_two(d);
    }
    if (diff <= 0.0) return {0.0, 0};
    return normal(diff / t.m, r.e - t.e);
}

// While the tables are built, a run's r2 holds its radius itself (a Magnitude), which the
// merges above it need; the radii are squared once every level is made.
Magnitude radius(const BlaRun& run) { return {run.r2.m, run.r2.e}; }

// The validity radius squared in double (0 for an empty run, 0 or subnormal below the double
// range).
double radius2_in_double(const BlaRun& run) { return scale_by_power_of_two(run.r2.m, run.r2.e); }

// The run of the one step from Z_m (which needs Z_m and ends at Z_{m+1}), valid while
// |z| < 2^-dropped_bits |A|.
BlaRun one_step(const Orbit& orbit, int64_t m, const FexpC& one) {
    const FexpC& z = orbit.fz[static_cast<size_t>(m)];
    const FexpC a{z.re, z.im, z.e + 1};
    const Magnitude r = magnitude(a);
    return {a, one, {r.m, r.e - dropped_bits}};
}

// Run x followed by run y.
BlaRun merged(const BlaRun& x, const BlaRun& y, const Magnitude& dcm) {
    const Magnitude bx = magnitude(x.b);
    const Magnitude bxdc = normal(bx.m * dcm.m, bx.e + dcm.e);
    const Magnitude r = smaller(radius(x), shrink(radius(y), bxdc, magnitude(x.a)));
    return {y.a * x.a, y.a * x.b + y.b, {r.m, r.e}};
}

}  // namespace

constexpr size_t huge_page = size_t{2} << 20;

template <>
BlaRun* HugePageAllocator<BlaRun>::allocate(size_t n) {
    const size_t bytes = n * sizeof(BlaRun);
    if (bytes < huge_page) return static_cast<BlaRun*>(::operator new(bytes));
    const size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
    void* p = std::aligned_alloc(huge_page, rounded);
    if (p == nullptr) throw std::bad_alloc();
    madvise(p, rounded, MADV_HUGEPAGE);  // a request: without huge pages, 4 KiB pages serve
    return static_cast<BlaRun*>(p);
}

template <>
void HugePageAllocator<BlaRun>::deallocate(BlaRun* p, size_t n) {
    if (n * sizeof(BlaRun) < huge_page)
        ::operator delete(p);
    else
        std::free(p);
}

BlaTables::BlaTables(const Orbit& orbit, bool julia, FexpNorm dc_max2) : level_start_{0} {
    const Magnitude dcm = root(dc_max2);
    const FexpC one = julia ? FexpC{} : fexp_from(1.0, 0.0);
    // The runs of one step, from m = 1 .. size - 2, are never looked up: the first level
    // kept is that of two, merged from them as they are made.
    const int64_t steps = orbit.size() - 2;
    const size_t pairs = steps > 0 ? static_cast<size_t>(steps / 2) : 0;
    if (pairs == 0) return;
    size_t total = 0;
    for (size_t n = pairs; n >= 1; n /= 2) total += n;
    runs_.reserve(total);  // exactly, so that the runs below stay in place as a level grows
    for (size_t j = 0; j < pairs; ++j) {
        const auto m = static_cast<int64_t>(1 + 2 * j);
        runs_.push_back(merged(one_step(orbit, m, one), one_step(orbit, m + 1, one), dcm));
    }
    level_start_.push_back(runs_.size());
    for (size_t below = 0, n = pairs; n >= 2; n /= 2) {
        for (size_t j = 0; j + 1 < n; j += 2)
            runs_.push_back(merged(runs_[below + j], runs_[below + j + 1], dcm));
        below = level_start_.back();
        level_start_.push_back(runs_.size());
    }
    for (BlaRun& run : runs_) {
        const Magnitude r = radius(run);
        run.r2 = r.m == 0.0 ? FexpNorm{0.0, 0} : FexpNorm{r.m * r.m, 2 * r.e};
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
        const size_t first = level_start_[static_cast<size_t>(k - 1)];
        const size_t j = first + static_cast<size_t>(start >> k);
        if (j >= level_start_[static_cast<size_t>(k)]) break;
        const BlaRun& run = runs_[j];
        if (!(z2d > 0.0 ? z2d < radius2_in_double(run) : norm_less(zn, run.r2))) break;
        found = &run;
    }
    if (k - 1 < shortest) return nullptr;
    length = int64_t{1} << (k - 1);
    return found;
}
