// Complex numbers far below the range of double: a pair of double mantissas sharing one
// binary exponent, value (re + i im) * 2^e. Used for the deltas of deep views, whose
// magnitudes (down to 2^-40000 and beyond) no hardware type holds.
#pragma once
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

// The exponent of zero: far below every other value, so that a sum with zero is the other term.
constexpr int64_t fexp_zero_exponent = INT64_MIN / 4;

// 2^k as a double for k in -1022 .. 1023, built from its bits.
inline double power_of_two(int64_t k) {
    return std::bit_cast<double>(static_cast<uint64_t>(k + 1023) << 52);
}

// v 2^k for any k: 0 below the double range, infinity above it. A product with 2^k rounds
// once, as ldexp does, so where 2^k is a double it serves (and costs far less).
inline double scale_by_power_of_two(double v, int64_t k) {
    if (k >= -1022 && k <= 1023) return v * power_of_two(k);
    return std::ldexp(v, static_cast<int>(std::clamp<int64_t>(k, -4000, 4000)));
}

struct FexpC {
    double re = 0.0, im = 0.0;  // the larger magnitude in [0.5, 1), or both 0
    int64_t e = fexp_zero_exponent;
};

// The k of v = f 2^k with f in [0.5, 1), as std::frexp gives it: from the exponent bits of
// a normal double (nearly every call, and far cheaper), from std::frexp otherwise.
inline int frexp_exponent(double v) {
    const auto field = static_cast<int>(std::bit_cast<uint64_t>(v) >> 52 & 0x7FF);
    if (field != 0 && field != 0x7FF) return field - 1022;
    int k = 0;
    std::frexp(v, &k);
    return k;
}

// Brings the larger mantissa into [0.5, 1), or the value to the canonical zero.
inline FexpC normalised(double re, double im, int64_t e) {
    const double big = std::max(std::fabs(re), std::fabs(im));
    if (big == 0.0 || e <= fexp_zero_exponent / 2) return {};
    const int k = frexp_exponent(big);
    const double s = power_of_two(-k);
    return {re * s, im * s, e + k};
}

inline FexpC fexp_from(double re, double im) { return normalised(re, im, 0); }

// mr 2^er + i mi 2^ei (mantissas in [0.5, 1) or 0, as mpfr_get_d_2exp gives them) in
// exponent form: the smaller part rounded once to the larger one's exponent.
inline FexpC fexp_from_parts(double mr, int64_t er, double mi, int64_t ei) {
    if (mr == 0.0 && mi == 0.0) return {};
    if (mr == 0.0) return normalised(0.0, mi, ei);
    if (mi == 0.0) return normalised(mr, 0.0, er);
    const int64_t e = std::max(er, ei);
    return normalised(scale_by_power_of_two(mr, er - e), scale_by_power_of_two(mi, ei - e), e);
}

inline FexpC operator+(const FexpC& a, const FexpC& b) {
    if (a.e < b.e) return b + a;
    const int64_t d = b.e - a.e;  // <= 0
    if (d < -1000) return a;
    const double s = power_of_two(d);
    return normalised(a.re + b.re * s, a.im + b.im * s, a.e);
}

inline FexpC operator*(const FexpC& a, const FexpC& b) {
    if (a.e == fexp_zero_exponent || b.e == fexp_zero_exponent) return {};
    return normalised(a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re, a.e + b.e);
}

// |a|^2 as a mantissa in [0.25, 2) and an exponent: compare with norm_less.
struct FexpNorm {
    double m;
    int64_t e;
};
inline FexpNorm norm(const FexpC& a) { return {a.re * a.re + a.im * a.im, 2 * a.e}; }

// a < b. A norm's mantissa lies in [0.25, 2), so exponents 3 or more apart decide alone.
inline bool norm_less(const FexpNorm& a, const FexpNorm& b) {
    if (a.m == 0.0) return b.m > 0.0;
    if (b.m == 0.0) return false;
    const int64_t d = a.e - b.e;
    if (d <= -3) return true;
    if (d >= 3) return false;
    return a.m * power_of_two(d) < b.m;
}

// The nearest double: 0 below the double range, infinity above it.
inline double real_part(const FexpC& a) { return scale_by_power_of_two(a.re, a.e); }
inline double imag_part(const FexpC& a) { return scale_by_power_of_two(a.im, a.e); }
