// The reference orbits, iterated in fixed point on GMP or in MPFR and rounded into double and
// exponent form as they are iterated.
#include "deep/reference_orbit.h"

#include <mpfr.h>

#include <algorithm>
#include <cmath>

#include "deep/decimal.h"
#include "deep/fixed_orbit.h"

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

// A part as mpfr_get_d_2exp gives it.
OrbitPart part_of(mpfr_srcptr v) {
    OrbitPart p;
    p.m = mpfr_get_d_2exp(&p.e, v, MPFR_RNDN);
    return p;
}

// The point in double and in exponent form, the smaller part rounded once to the larger one's
// exponent.
void keep(Orbit& orbit, const OrbitPart& re, const OrbitPart& im) {
    orbit.z.push_back({scale_by_power_of_two(re.m, re.e), scale_by_power_of_two(im.m, im.e)});
    orbit.fz.push_back(fexp_from_parts(re.m, re.e, im.m, im.e));
}

// The orbit of z <- z^2 + c from z = (zr, zi): up to the first point after the start that
// escapes, or to the longest a pixel can need. `Step` holds z, makes one step and gives the
// parts of z.
template <class Step>
Orbit iterate(Step& z, const DeepFormula& f) {
    Orbit orbit;
    // Counts run 0 .. last, so a pixel's orbit without rebasing reaches index last + 1.
    const int64_t longest = f.last + 2;
    // Room for the longest orbit, so that it is never moved, up to a size whose untouched
    // pages cost nothing when it escapes early.
    const auto room = static_cast<size_t>(std::min<int64_t>(longest, int64_t{1} << 20));
    orbit.z.reserve(room);
    orbit.fz.reserve(room);
    for (int64_t k = 0;; ++k) {
        keep(orbit, z.re(), z.im());
        const OrbitPoint& p = orbit.z.back();
        // At least two points, so that every pixel can make its first step on the orbit.
        if ((k >= 1 && p.re * p.re + p.im * p.im > f.th) || k + 1 >= longest) break;
        z.step();
    }
    return orbit;
}

// The step in MPFR, for the orbits fixed point does not serve.
class MpfrOrbit {
public:
    MpfrOrbit(int precision, mpfr_srcptr zr, mpfr_srcptr zi, mpfr_srcptr cr, mpfr_srcptr ci)
        : zr_(precision),
          zi_(precision),
          cr_(precision),
          ci_(precision),
          r2_(precision),
          i2_(precision),
          ri_(precision) {
        mpfr_set(zr_.get(), zr, MPFR_RNDN);
        mpfr_set(zi_.get(), zi, MPFR_RNDN);
        mpfr_set(cr_.get(), cr, MPFR_RNDN);
        mpfr_set(ci_.get(), ci, MPFR_RNDN);
    }
    void step() {
        mpfr_sqr(r2_.get(), zr_.get(), MPFR_RNDN);
        mpfr_sqr(i2_.get(), zi_.get(), MPFR_RNDN);
        mpfr_mul(ri_.get(), zr_.get(), zi_.get(), MPFR_RNDN);
        mpfr_sub(zr_.get(), r2_.get(), i2_.get(), MPFR_RNDN);
        mpfr_add(zr_.get(), zr_.get(), cr_.get(), MPFR_RNDN);
        mpfr_mul_2ui(zi_.get(), ri_.get(), 1, MPFR_RNDN);
        mpfr_add(zi_.get(), zi_.get(), ci_.get(), MPFR_RNDN);
    }
    OrbitPart re() { return part_of(zr_.get()); }
    OrbitPart im() { return part_of(zi_.get()); }

private:
    Big zr_, zi_, cr_, ci_, r2_, i2_, ri_;
};

// The orbit from (zr, zi) with the constant (cr, ci), all at `precision` bits: in fixed point
// where it serves, in MPFR otherwise.
Orbit orbit_from(mpfr_srcptr zr, mpfr_srcptr zi, mpfr_srcptr cr, mpfr_srcptr ci,
                 const DeepFormula& f, int precision) {
    const int limbs = FixedOrbit::limbs_for(precision, f.th, zr, zi, cr, ci);
    if (limbs > 0) {
        FixedOrbit z(limbs, zr, zi, cr, ci);
        return iterate(z, f);
    }
    MpfrOrbit z(precision, zr, zi, cr, ci);
    return iterate(z, f);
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
    Big x(precision), y(precision), zero(precision), jr(precision), ji(precision);
    set_decimal(x.get(), centre_x);
    set_decimal(y.get(), centre_y);
    mpfr_set_zero(zero.get(), 1);
    if (formula.julia) {
        mpfr_set_d(jr.get(), formula.jre, MPFR_RNDN);
        mpfr_set_d(ji.get(), formula.jim, MPFR_RNDN);
        refs->primary = orbit_from(x.get(), y.get(), jr.get(), ji.get(), formula, precision);
        refs->julia_rebase =
            orbit_from(zero.get(), zero.get(), jr.get(), ji.get(), formula, precision);
    } else {
        refs->primary = orbit_from(zero.get(), zero.get(), x.get(), y.get(), formula, precision);
    }
    return refs;
}

uint64_t orbit_bytes(const DeepFormula& formula) {
    const uint64_t per_point = sizeof(OrbitPoint) + sizeof(FexpC);
    return (formula.julia ? 2 : 1) * per_point * static_cast<uint64_t>(formula.last + 2);
}
