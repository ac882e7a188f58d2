// The fixed-point orbit step: products and sums of sign-and-magnitude numbers on mpn.
#include "deep/fixed_orbit.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

// Bits above the binary point: parts stay below 2^8 in magnitude.
constexpr long integer_bits = 8;

// Above about 2000 bits MPFR is the faster: its products compute only their upper halves,
// which is all a rounded result needs, where mpn's full products do twice the work (measured
// on orbits of 5000 steps: fixed point 1.3 to 2.4 times as fast up to 1600 bits, about as fast
// from 2000 to 2300, a tenth to a fifth slower from 2600 on).
constexpr int most_limbs = 32;

// An integer of GMP that frees itself.
class Integer {
public:
    Integer() { mpz_init(v_); }
    ~Integer() { mpz_clear(v_); }
    Integer(const Integer&) = delete;
    Integer& operator=(const Integer&) = delete;
    mpz_ptr get() { return v_; }

private:
    mpz_t v_;
};

// |v| 2^shift rounded to the nearest integer, into `length` limbs, and the sign of v.
void to_fixed(std::vector<mp_limb_t>& dst, bool& negative, mpfr_srcptr v, long shift,
              mp_size_t length) {
    mpfr_t scaled;
    mpfr_init2(scaled, mpfr_get_prec(v));
    mpfr_mul_2si(scaled, v, shift, MPFR_RNDN);  // exact: only the exponent moves
    Integer i;
    mpfr_get_z(i.get(), scaled, MPFR_RNDN);
    mpfr_clear(scaled);
    negative = mpz_sgn(i.get()) < 0;
    dst.assign(static_cast<size_t>(length), 0);
    const auto used = std::min<size_t>(mpz_size(i.get()), static_cast<size_t>(length));
    for (size_t k = 0; k < used; ++k) dst[k] = mpz_getlimbn(i.get(), static_cast<mp_size_t>(k));
}

// a + b for signed magnitudes of `length` limbs, into dst (which may be a).
void add_signed(mp_limb_t* dst, bool& dst_negative, const mp_limb_t* a, bool a_negative,
                const mp_limb_t* b, bool b_negative, mp_size_t length) {
    if (a_negative == b_negative) {
        mpn_add_n(dst, a, b, length);
        dst_negative = a_negative;
    } else if (mpn_cmp(a, b, length) >= 0) {
        mpn_sub_n(dst, a, b, length);
        dst_negative = a_negative;
    } else {
        mpn_sub_n(dst, b, a, length);
        dst_negative = b_negative;
    }
}

// dst (n limbs and one of scratch) = src (2n limbs) / 2^shift rounded to nearest, for a shift
// of (n - 1) limbs and `bits` (1 .. 63) more.
void round_down_into(mp_limb_t* dst, const mp_limb_t* src, mp_size_t n, unsigned bits) {
    const mp_limb_t* from = src + (n - 1);
    mpn_rshift(dst, from, n + 1, bits);
    if ((from[0] >> (bits - 1) & 1) != 0) mpn_add_1(dst, dst, n, 1);
}

bool within(mpfr_srcptr v, long log2_bound) {
    return mpfr_zero_p(v) || mpfr_get_exp(v) <= log2_bound;
}

bool keeps_double_bits(mpfr_srcptr v, long fraction_bits) {
    return mpfr_zero_p(v) || mpfr_get_exp(v) + fraction_bits >= 54;
}

}  // namespace

int FixedOrbit::limbs_for(int precision, double th, mpfr_srcptr zr, mpfr_srcptr zi, mpfr_srcptr cr,
                          mpfr_srcptr ci) {
    const int limbs = (precision + static_cast<int>(integer_bits) + 63) / 64;
    if (limbs > most_limbs) return 0;
    const long fraction_bits = 64L * limbs - integer_bits;
    // Every part of a point not yet escaped is at most sqrt(th) <= 8, of the start at most 4,
    // so a part of z^2 + c stays below max(th, 32) + 64 = 128.
    if (!(th <= 64.0) || !within(zr, 2) || !within(zi, 2) || !within(cr, 6) || !within(ci, 6))
        return 0;
    for (mpfr_srcptr v : {zr, zi, cr, ci})
        if (!keeps_double_bits(v, fraction_bits)) return 0;
    return limbs;
}

FixedOrbit::FixedOrbit(int limbs, mpfr_srcptr zr, mpfr_srcptr zi, mpfr_srcptr cr, mpfr_srcptr ci)
    : n_(limbs), fraction_bits_(64L * limbs - integer_bits) {
    to_fixed(x_, x_negative_, zr, fraction_bits_, n_ + 1);
    to_fixed(y_, y_negative_, zi, fraction_bits_, n_ + 1);
    to_fixed(cr_, cr_negative_, cr, 2 * fraction_bits_, 2 * n_);
    // The imaginary part sums with x y rather than 2 x y, and shifts one bit less.
    to_fixed(ci_, ci_negative_, ci, 2 * fraction_bits_ - 1, 2 * n_);
    sum_.assign(static_cast<size_t>(n_), 0);
    difference_.assign(static_cast<size_t>(n_), 0);
    re_.assign(static_cast<size_t>(2 * n_), 0);
    im_.assign(static_cast<size_t>(2 * n_), 0);
}

void FixedOrbit::step() {
    const mp_size_t wide = 2 * n_;
    // x^2 - y^2 = (|x| + |y|) (|x| - |y|): the sum of parts of at most 8 fits its n limbs.
    mpn_add_n(sum_.data(), x_.data(), y_.data(), n_);
    const bool smaller_x = mpn_cmp(x_.data(), y_.data(), n_) < 0;
    if (smaller_x)
        mpn_sub_n(difference_.data(), y_.data(), x_.data(), n_);
    else
        mpn_sub_n(difference_.data(), x_.data(), y_.data(), n_);
    mpn_mul_n(re_.data(), sum_.data(), difference_.data(), n_);
    mpn_mul_n(im_.data(), x_.data(), y_.data(), n_);
    bool re_negative = false, im_negative = false;
    add_signed(re_.data(), re_negative, re_.data(), smaller_x, cr_.data(), cr_negative_, wide);
    add_signed(im_.data(), im_negative, im_.data(), x_negative_ != y_negative_, ci_.data(),
               ci_negative_, wide);
    const auto bits = static_cast<unsigned>(fraction_bits_ % 64);
    round_down_into(x_.data(), re_.data(), n_, bits);
    round_down_into(y_.data(), im_.data(), n_, bits - 1);
    x_negative_ = re_negative;
    y_negative_ = im_negative;
}

OrbitPart FixedOrbit::part(const mp_limb_t* v, bool negative) const {
    mp_size_t top = n_ - 1;
    while (top >= 0 && v[top] == 0) --top;
    if (top < 0) return {};
    const int shift = std::countl_zero(v[top]);
    uint64_t high = v[top] << shift;
    bool sticky = false;
    if (top > 0) {
        if (shift > 0) high |= v[top - 1] >> (64 - shift);
        sticky = (shift > 0 ? v[top - 1] << shift : v[top - 1]) != 0;
        for (mp_size_t k = top - 2; k >= 0 && !sticky; --k) sticky = v[k] != 0;
    }
    // The lowest of the 64 bits stands for every bit below them, so that the conversion to
    // 53 bits rounds once, as from the whole value.
    if (sticky) high |= 1;
    double m = static_cast<double>(high) * 0x1p-64;
    long e = 64 * static_cast<long>(top + 1) - shift - fraction_bits_;
    if (m == 1.0) {
        m = 0.5;
        ++e;
    }
    return {negative ? -m : m, e};
}
