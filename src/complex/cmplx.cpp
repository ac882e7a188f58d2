// The complex number operations. The order of operations is part of the result: it fixes the
// last bit, which the fractal pictures depend on. Library errors go through the math hook; the
// arithmetic is on flagged values (one flagged operand per operation), whose faults the status
// flags report also where the processor has none.
#include "complex/cmplx.h"

#include <cmath>
#include <cstdio>

#include "fpfault/flagged.h"
#include "fpfault/mathhook.h"

namespace {
constexpr double K = 0.7071067811865476;  // sqrt(1/2) as c_sqrt uses it
char s[40];                               // the buffer of c_string
}  // namespace

cmplx c_conv(double a, double b) { return {a, b}; }

const char* c_string(cmplx z) {
    std::snprintf(s, sizeof s, "%g%+gi", z.re, z.im);
    return s;
}

cmplx c_conj(cmplx z) { return {z.re, -z.im}; }

// The modulus, scaled by the larger component so that no intermediate value overflows unless
// the modulus itself does.
double c_abs(cmplx z) {
    if (z.re == 0.0) return std::fabs(z.im);
    if (z.im == 0.0) return std::fabs(z.re);
    if (std::fabs(z.im) > std::fabs(z.re)) {
        const flagged t = flagged(z.re) / z.im;
        return flagged(std::fabs(z.im)) * mathhook::sqrt(1.0 + t * t);
    }
    const flagged t = flagged(z.im) / z.re;
    return flagged(std::fabs(z.re)) * mathhook::sqrt(1.0 + t * t);
}

double c_arg(cmplx z) { return mathhook::atan2(z.im, z.re); }

cmplx c_add(cmplx x, cmplx y) { return {flagged(x.re) + y.re, flagged(x.im) + y.im}; }

cmplx c_sub(cmplx x, cmplx y) { return {flagged(x.re) - y.re, flagged(x.im) - y.im}; }

cmplx c_mul(cmplx x, cmplx y) {
    const flagged re = x.re, im = x.im;
    return {re * y.re - im * y.im, re * y.im + im * y.re};
}

// Smith's scaled division; a zero divisor is left to the arithmetic (0/0 raises a fault).
cmplx c_div(cmplx x, cmplx y) {
    if (std::fabs(y.re) >= std::fabs(y.im)) {
        const flagged w = flagged(y.im) / y.re;
        const flagged d = y.im * w + y.re;
        return {(x.im * w + x.re) / d, (x.im - x.re * w) / d};
    }
    const flagged w = flagged(y.re) / y.im;
    const flagged d = y.re * w + y.im;
    return {(x.re * w + x.im) / d, (x.im * w - x.re) / d};
}

cmplx c_exp(cmplx x) {
    const flagged a = mathhook::exp(x.re);
    return {a * mathhook::cos(x.im), a * mathhook::sin(x.im)};
}

// The principal logarithm; the squared modulus is formed directly, not through c_abs.
cmplx c_log(cmplx x) {
    const flagged re = x.re, im = x.im;
    return {0.5 * flagged(mathhook::log(re * re + im * im)), mathhook::atan2(x.im, x.re)};
}

cmplx c_pow(cmplx x, cmplx y) {
    const cmplx l = c_log(x);
    const cmplx p = c_mul(y, l);
    return c_exp(p);
}

// Here, beside c_mul, the products are inlined: a call of c_mul per product costs several
// times the product itself.
//
// A chain whose product is exactly zero (both parts zero of either sign) ends early with the
// same bits. x is then finite, since a part of x that is infinite or NaN makes the real part of
// every product infinite or NaN. So every later product is of signed zeros and finite numbers:
// exact, raising no flag, its signs a function of the signs of the product before it. There are
// four sign pairs, so after at most 3 further products the pairs go round a cycle whose length
// divides 12, and the products left can be cut to 3 plus their remainder modulo 12.
cmplx c_powchain(cmplx x, long n) {
    cmplx r = x;
    for (long i = 1; i < n; ++i) {
        r = c_mul(r, x);
        if (r.re == 0.0 && r.im == 0.0) {
            long left = n - 1 - i;
            if (left > 15) left = 3 + (left - 3) % 12;
            for (; left > 0; --left) r = c_mul(r, x);
            return r;
        }
    }
    return r;
}

// n = m * 2^e with m odd and below 2^53: x^m by binary powering from the lowest bit, then e
// squarings. The first factor is taken as it is rather than multiplied into (1, 0), which
// would turn an infinite component into a NaN.
cmplx c_powi(cmplx x, double n) {
    int twos = 0;
    while (n >= 2.0 && std::fmod(n, 2.0) == 0.0) {
        n /= 2.0;
        ++twos;
    }
    auto odd = static_cast<unsigned long long>(n);
    cmplx square = x;
    cmplx r{};
    bool started = false;
    for (;;) {
        if (odd & 1) {
            r = started ? c_mul(r, square) : square;
            started = true;
        }
        odd >>= 1;
        if (odd == 0) break;
        square = c_mul(square, square);
    }
    for (int i = 0; i < twos; ++i) r = c_mul(r, r);
    return r;
}

// The circular and hyperbolic functions are built from one real exponential e and its
// reciprocal f, never from a complex exponential.
namespace {

struct ExpPair {
    flagged e;
    flagged f;
};

ExpPair exp_pair(double a) {
    const flagged e = mathhook::exp(a);
    return {e, 1.0 / e};
}

}  // namespace

cmplx c_sin(cmplx x) {
    const auto [e, f] = exp_pair(x.im);
    return {flagged(mathhook::sin(x.re)) * 0.5 * (e + f),
            flagged(mathhook::cos(x.re)) * 0.5 * (e - f)};
}

cmplx c_cos(cmplx x) {
    const auto [e, f] = exp_pair(x.im);
    return {flagged(mathhook::cos(x.re)) * 0.5 * (f + e),
            flagged(mathhook::sin(x.re)) * 0.5 * (f - e)};
}

// tan and tanh share one form over the doubled argument with a common denominator d, the
// circular part a and the exponential part b trading places: it gives sin(2a) / d, the part
// of tan in a and of tanh in b, and 0.5 (e - f) / d with e = exp(2b), the other part.
namespace {

struct TanParts {
    double circular;
    double exponential;
};

TanParts tan_parts(double a, double b) {
    const auto [e, f] = exp_pair(2.0 * flagged(b));
    const flagged d = mathhook::cos(2.0 * flagged(a)) + 0.5 * (e + f);
    return {mathhook::sin(2.0 * flagged(a)) / d, 0.5 * (e - f) / d};
}

}  // namespace

cmplx c_tan(cmplx x) {
    const TanParts t = tan_parts(x.re, x.im);
    return {t.circular, t.exponential};
}

cmplx c_sinh(cmplx x) {
    const auto [e, f] = exp_pair(x.re);
    return {flagged(mathhook::cos(x.im)) * 0.5 * (e - f),
            flagged(mathhook::sin(x.im)) * 0.5 * (e + f)};
}

cmplx c_cosh(cmplx x) {
    const auto [e, f] = exp_pair(x.re);
    return {flagged(mathhook::cos(x.im)) * 0.5 * (e + f),
            flagged(mathhook::sin(x.im)) * 0.5 * (e - f)};
}

cmplx c_tanh(cmplx x) {
    const TanParts t = tan_parts(x.im, x.re);
    return {t.exponential, t.circular};
}

// The principal square root (real part never negative); a negative zero imaginary part counts
// as non-negative, so (-4, -0) gives (0, 2).
cmplx c_sqrt(cmplx x) {
    const flagged r = c_abs(x);
    const flagged w = mathhook::sqrt(std::fabs(x.re) + r);
    if (x.re >= 0.0) return {K * w, K * x.im / w};
    return {std::fabs(x.im) * K / w, x.im >= 0.0 ? K * w : -K * w};
}
