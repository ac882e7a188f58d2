// The reference orbits of power sums in MPFR: z^n by squaring and multiplying, rounded into
// double and exponent form as they are iterated.
#include "deep/power_orbit.h"

#include <mpfr.h>

#include <algorithm>
#include <bit>

#include "deep/decimal.h"
#include "deep/mpfr_values.h"

namespace {

// The scratch of one step: out = w^n with t the temporaries.
struct PowerStep {
    explicit PowerStep(int precision) : t(precision), u(precision), p(precision) {}
    BigComplex t, u, p;
};

// p = p * w (the parts of p must not be those of w).
void multiply_into(BigComplex& p, const BigComplex& w, PowerStep& s) {
    mpfr_mul(s.t.re, p.re, w.re, MPFR_RNDN);
    mpfr_mul(s.t.im, p.im, w.im, MPFR_RNDN);
    mpfr_mul(s.u.re, p.re, w.im, MPFR_RNDN);
    mpfr_mul(s.u.im, p.im, w.re, MPFR_RNDN);
    mpfr_sub(p.re, s.t.re, s.t.im, MPFR_RNDN);
    mpfr_add(p.im, s.u.re, s.u.im, MPFR_RNDN);
}

// p = p^2.
void square_into(BigComplex& p, PowerStep& s) {
    mpfr_sqr(s.t.re, p.re, MPFR_RNDN);
    mpfr_sqr(s.t.im, p.im, MPFR_RNDN);
    mpfr_mul(s.u.re, p.re, p.im, MPFR_RNDN);
    mpfr_sub(p.re, s.t.re, s.t.im, MPFR_RNDN);
    mpfr_mul_2ui(p.im, s.u.re, 1, MPFR_RNDN);
}

// s.p = w^n for n >= 1, from the highest bit of n down.
void power_of(const BigComplex& w, int n, PowerStep& s) {
    mpfr_set(s.p.re, w.re, MPFR_RNDN);
    mpfr_set(s.p.im, w.im, MPFR_RNDN);
    const int top = std::bit_width(static_cast<unsigned>(n)) - 1;
    for (int bit = top - 1; bit >= 0; --bit) {
        square_into(s.p, s);
        if ((n >> bit & 1) != 0) multiply_into(s.p, w, s);
    }
}

// The orbit of z <- sz z^n + sa a from z (changed): up to the first point after the start
// that escapes, or to the longest a pixel can need.
Orbit iterate(BigComplex& z, const BigComplex& a, const PowerFormula& f, int precision) {
    Orbit orbit;
    PowerStep s(precision);
    // Counts run 0 .. last, so a pixel's orbit without rebasing reaches index last + 1.
    const int64_t longest = f.last + 2;
    const auto room = static_cast<size_t>(std::min<int64_t>(longest, int64_t{1} << 16));
    orbit.z.reserve(room);
    orbit.fz.reserve(room);
    for (int64_t k = 0;; ++k) {
        const OrbitPoint p{mpfr_get_d(z.re, MPFR_RNDN), mpfr_get_d(z.im, MPFR_RNDN)};
        orbit.z.push_back(p);
        orbit.fz.push_back(exponent_form(z.re, z.im));
        // At least two points, so that every pixel can make its first step on the orbit.
        if ((k >= 1 && p.re * p.re + p.im * p.im > f.th) || k + 1 >= longest) break;
        power_of(z, f.power, s);
        if (f.join == PowerFormula::Join::from) {
            mpfr_sub(z.re, a.re, s.p.re, MPFR_RNDN);
            mpfr_sub(z.im, a.im, s.p.im, MPFR_RNDN);
        } else if (f.join == PowerFormula::Join::minus) {
            mpfr_sub(z.re, s.p.re, a.re, MPFR_RNDN);
            mpfr_sub(z.im, s.p.im, a.im, MPFR_RNDN);
        } else {
            mpfr_add(z.re, s.p.re, a.re, MPFR_RNDN);
            mpfr_add(z.im, s.p.im, a.im, MPFR_RNDN);
        }
    }
    return orbit;
}

}  // namespace

std::shared_ptr<const PowerOrbits> compute_power_reference(const PowerFormula& formula,
                                                           const std::string& centre_x,
                                                           const std::string& centre_y,
                                                           int precision) {
    auto refs = std::make_shared<PowerOrbits>();
    refs->formula = formula;
    refs->precision = precision;
    BigComplex centre(precision), a(precision), z(precision);
    set_decimal(centre.re, centre_x);
    set_decimal(centre.im, centre_y);
    if (formula.pixel_addend()) {
        mpfr_set(a.re, centre.re, MPFR_RNDN);
        mpfr_set(a.im, centre.im, MPFR_RNDN);
    } else if (formula.of_u) {
        mpfr_set_d(a.re, julia_manner_u, MPFR_RNDN);
    } else {
        mpfr_set_d(a.re, formula.are, MPFR_RNDN);
        mpfr_set_d(a.im, formula.aim, MPFR_RNDN);
    }
    if (formula.julia) {
        mpfr_set(z.re, centre.re, MPFR_RNDN);
        mpfr_set(z.im, centre.im, MPFR_RNDN);
        refs->primary = iterate(z, a, formula, precision);
        mpfr_set_zero(z.re, 1);
        mpfr_set_zero(z.im, 1);
        refs->julia_rebase = iterate(z, a, formula, precision);
    } else {
        refs->primary = iterate(z, a, formula, precision);
    }
    return refs;
}

uint64_t power_orbit_bytes(const PowerFormula& formula) {
    const uint64_t per_point = sizeof(OrbitPoint) + sizeof(FexpC);
    return (formula.julia ? 2 : 1) * per_point * static_cast<uint64_t>(formula.last + 2);
}
