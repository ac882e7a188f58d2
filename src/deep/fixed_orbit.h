// The step z <- z^2 + c of a reference orbit in fixed point on GMP's mpn layer (the layer MPFR
// is built on): at the few limbs of most deep views MPFR's own work around each operation
// (rounding, exponents, special values) costs more than the arithmetic, and an orbit needs
// only an absolute error far below the pixel spacing, which fixed point gives directly.
#pragma once
#include <gmp.h>
#include <mpfr.h>

#include <vector>

// A value m 2^e with |m| in [0.5, 1) rounded to 53 bits (mpfr_get_d_2exp's form), or m = 0.
struct OrbitPart {
    double m = 0.0;
    long e = 0;
};

// Magnitudes below 2^8 (sign apart) with 64 n - 8 fractional bits in n limbs. Each part of
// z^2 + c is computed exactly in 2n limbs and rounded once to nearest: the real part as
// (|x| + |y|)(|x| - |y|) + re c, the imaginary part as 2 |x| |y| + im c, two products a step.
class FixedOrbit {
public:
    // The limbs that hold `precision` fractional bits, or 0 where fixed point does not serve:
    // above 32 limbs (where MPFR is the faster), or a start part or constant part too large
    // for its range (the orbit must stay below 2^8 until it escapes, |z|^2 > th) or so small
    // that it would keep fewer bits than a double.
    static int limbs_for(int precision, double th, mpfr_srcptr zr, mpfr_srcptr zi, mpfr_srcptr cr,
                         mpfr_srcptr ci);

    FixedOrbit(int limbs, mpfr_srcptr zr, mpfr_srcptr zi, mpfr_srcptr cr, mpfr_srcptr ci);

    void step();
    OrbitPart re() const { return part(x_.data(), x_negative_); }
    OrbitPart im() const { return part(y_.data(), y_negative_); }

private:
    OrbitPart part(const mp_limb_t* v, bool negative) const;

    mp_size_t n_;
    long fraction_bits_;
    std::vector<mp_limb_t> x_, y_;  // |re z|, |im z|: n limbs and one of scratch
    bool x_negative_ = false, y_negative_ = false;
    std::vector<mp_limb_t> cr_, ci_;  // c re 2^(2F) and c im 2^(2F-1), 2n limbs
    bool cr_negative_ = false, ci_negative_ = false;
    std::vector<mp_limb_t> sum_, difference_;  // |re z| + |im z| and ||re z| - |im z||, n limbs
    std::vector<mp_limb_t> re_, im_;           // the parts of z^2 + c before rounding, 2n limbs
};
