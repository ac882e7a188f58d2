// Reference orbits of the power sums z^n + a, z^n - a and a - z^n (n >= 2, a the second
// variable u or a constant) for deep views of the formula-driven sets, iterated in MPFR and
// kept rounded in double and in exponent form as the orbits of z^2 + c are.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "deep/reference_orbit.h"

// The iteration z <- sz z^n + sa a of a formula-driven set with the divergence test alone.
// In the Mandelbrot manner z starts at 0 and u is the pixel's point; in the Julia manner z
// starts at the pixel's point and u is 1000 + 0i.
struct PowerFormula {
    enum class Join : uint8_t { plus, minus, from };  // z^n + a, z^n - a, a - z^n
    bool julia = false;
    int power = 2;
    Join join = Join::plus;
    bool of_u = false;            // a is u, otherwise the constant
    double are = 0.0, aim = 0.0;  // the constant a
    double th = 4.0;              // a point has escaped when |z|^2 > th
    int64_t last = 99;            // last count: a point not escaped by then is interior

    // The signs of z^n and of a in the step.
    double power_sign() const { return join == Join::from ? -1.0 : 1.0; }
    double addend_sign() const { return join == Join::minus ? -1.0 : 1.0; }
    // Whether a is the pixel's point, so that each pixel has its own addend.
    bool pixel_addend() const { return of_u && !julia; }
};

// The value u takes in the Julia manner.
constexpr double julia_manner_u = 1000.0;

// The orbits of a view of a power sum: `primary` from the centre's start (0 in the Mandelbrot
// manner, the centre in the Julia manner) with the centre's addend, and the orbit of the
// critical point 0 onto which pixels rebase: the primary one itself in the Mandelbrot manner.
struct PowerOrbits {
    PowerFormula formula;
    int precision = 0;  // MPFR bits of the iteration
    Orbit primary;
    Orbit julia_rebase;  // empty in the Mandelbrot manner

    const Orbit& rebase() const { return formula.julia ? julia_rebase : primary; }
};

// Iterates the orbits about the centre (decimal texts that is_decimal accepts) with
// `precision` bits (reference_precision of the finest spacing).
std::shared_ptr<const PowerOrbits> compute_power_reference(const PowerFormula& formula,
                                                           const std::string& centre_x,
                                                           const std::string& centre_y,
                                                           int precision);

// Memory the orbits of `formula` take at most.
uint64_t power_orbit_bytes(const PowerFormula& formula);
