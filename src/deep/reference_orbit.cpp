// The reference orbits in MPFR, rounded into double and exponent form as they are iterated.
#include "deep/reference_orbit.h"

#include <mpfr.h>

#include <algorithm>
#include <cmath>

#include "deep/decimal.h"

namespace {

// An MPFR number that frees itself.
class Big {
public:
    explicit Big(int precision) { mpfr_init2(v_, precision); }
    ~Big() { mpfr_clear(v_); }
    Big(const Big&) = delete;
    Big& operator=(const Big&) = delete;
    mpfr_ptr get() { return v_; }

private:
    mpfr_t v_;
};

// Whether the double nearest an MPFR value is that value rounded to 53 bits (the mantissa of
// mpfr_get_d_2exp): for every double far from the subnormal range, and for an exact zero.
bool rounded_alike(double d, mpfr_ptr v) {
    return std::fabs(d) >= 0x1p-1000 || (d == 0.0 && mpfr_zero_p(v));
}

// The point in exponent form; from its doubles where they hold the same mantissas, which
// saves two conversions from MPFR for nearly every point.
FexpC exponent_form(mpfr_ptr re, mpfr_ptr im, const OrbitPoint& p) {
    if (rounded_alike(p.re, re) && rounded_alike(p.im, im)) return fexp_from(p.re, p.im);
    long er = 0, ei = 0;
    const double mr = mpfr_get_d_2exp(&er, re, MPFR_RNDN);
    const double mi = mpfr_get_d_2exp(&ei, im, MPFR_RNDN);
    if (mr == 0.0 && mi == 0.0) return {};
    if (mr == 0.0) return normalised(0.0, mi, ei);
    if (mi == 0.0) return normalised(mr, 0.0, er);
    const long e = std::max(er, ei);
    return normalised(scale_by_power_of_two(mr, er - e), scale_by_power_of_two(mi, ei - e), e);
}

// The orbit of z <- z^2 + c from z = (zr, zi), both changed: up to the first point after the
// start that escapes, or to the longest a pixel can need.
Orbit iterate(mpfr_ptr zr, mpfr_ptr zi, mpfr_ptr cr, mpfr_ptr ci, const DeepFormula& f,
              int precision) {
    Orbit orbit;
    Big r2(precision), i2(precision), ri(precision);
    // Counts run 0 .. last, so a pixel's orbit without rebasing reaches index last + 1.
    const int64_t longest = f.last + 2;
    // Room for the longest orbit, up to a size that costs little when it escapes early.
    const auto room = static_cast<size_t>(std::min<int64_t>(longest, int64_t{1} << 16));
    orbit.z.reserve(room);
    orbit.fz.reserve(room);
    for (int64_t k = 0;; ++k) {
        const OrbitPoint p{mpfr_get_d(zr, MPFR_RNDN), mpfr_get_d(zi, MPFR_RNDN)};
        orbit.z.push_back(p);
        orbit.fz.push_back(exponent_form(zr, zi, p));
        // At least two points, so that every pixel can make its first step on the orbit.
        if ((k >= 1 && p.re * p.re + p.im * p.im > f.th) || k + 1 >= longest) break;
        mpfr_sqr(r2.get(), zr, MPFR_RNDN);
        mpfr_sqr(i2.get(), zi, MPFR_RNDN);
        mpfr_mul(ri.get(), zr, zi, MPFR_RNDN);
        mpfr_sub(zr, r2.get(), i2.get(), MPFR_RNDN);
        mpfr_add(zr, zr, cr, MPFR_RNDN);
        mpfr_mul_2ui(zi, ri.get(), 1, MPFR_RNDN);
        mpfr_add(zi, zi, ci, MPFR_RNDN);
    }
    return orbit;
}

}  // namespace

int reference_precision(double log2_spacing, double log2_centre) {
    // The orbit's rounding errors grow like the pixels' deltas do, so 64 bits below the
    // spacing, 32 more for the growth over many iterations, keep them far below a pixel.
    const double bits = std::max(log2_centre, 1.0) - log2_spacing + 96.0;
    return static_cast<int>(std::max(64.0, std::ceil(bits)));
}

std::shared_ptr<const ReferenceOrbits> compute_reference(const DeepFormula& formula,
                                                         const std::string& centre_x,
                                                         const std::string& centre_y,
                                                         int precision) {
    auto refs = std::make_shared<ReferenceOrbits>();
    refs->formula = formula;
    refs->precision = precision;
    Big x(precision), y(precision), zr(precision), zi(precision), cr(precision), ci(precision);
    set_decimal(x.get(), centre_x);
    set_decimal(y.get(), centre_y);
    if (formula.julia) {
        mpfr_set_d(cr.get(), formula.jre, MPFR_RNDN);
        mpfr_set_d(ci.get(), formula.jim, MPFR_RNDN);
        mpfr_set(zr.get(), x.get(), MPFR_RNDN);
        mpfr_set(zi.get(), y.get(), MPFR_RNDN);
        refs->primary = iterate(zr.get(), zi.get(), cr.get(), ci.get(), formula, precision);
        mpfr_set_zero(zr.get(), 1);
        mpfr_set_zero(zi.get(), 1);
        refs->julia_rebase = iterate(zr.get(), zi.get(), cr.get(), ci.get(), formula, precision);
    } else {
        mpfr_set_zero(zr.get(), 1);
        mpfr_set_zero(zi.get(), 1);
        refs->primary = iterate(zr.get(), zi.get(), x.get(), y.get(), formula, precision);
    }
    return refs;
}

uint64_t orbit_bytes(const DeepFormula& formula) {
    const uint64_t per_point = sizeof(OrbitPoint) + sizeof(FexpC);
    return (formula.julia ? 2 : 1) * per_point * static_cast<uint64_t>(formula.last + 2);
}
