// Reference orbits of a deep view, iterated in MPFR once per image (or zoom sequence) and kept
// rounded: in double for the ordinary steps and with an exponent of their own for the steps of
// deltas below the double range, where an orbit value near zero must not vanish.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "deep/floatexp.h"

struct OrbitPoint {
    double re, im;
};

// The iterates Z_0, Z_1, ... of z <- z^2 + c from one start, up to the first that escapes
// (|Z|^2 > th, kept as the last value) or to the longest a pixel can need.
struct Orbit {
    std::vector<OrbitPoint> z;  // rounded to double
    std::vector<FexpC> fz;      // the same values with their own exponent
    int64_t size() const { return static_cast<int64_t>(z.size()); }
};

// What the orbits of a view follow: the Mandelbrot set (z from 0, c the point) or the Julia
// set of the constant (z the point).
struct DeepFormula {
    bool julia = false;
    double jre = 0.0, jim = 0.0;  // the constant of the Julia set
    double th = 4.0;              // a point has escaped when |z|^2 > th
    int64_t last = 99;            // last count: a point not escaped by then is interior
};

// The orbits every pixel of a view is a small difference from: `primary` starts at the centre
// (the Mandelbrot set: z = 0 with c the centre; a Julia set: z the centre), `rebase` at the
// critical point 0 of the same map, onto which a pixel moves when it comes closer to 0 than
// to the primary orbit. For the Mandelbrot set both are the same orbit.
struct ReferenceOrbits {
    DeepFormula formula;
    int precision = 0;  // bits of the iteration (fixed point or MPFR)
    Orbit primary;
    Orbit julia_rebase;  // empty for the Mandelbrot set

    const Orbit& rebase() const { return formula.julia ? julia_rebase : primary; }
};

// MPFR bits that keep a view's reference orbits exact to far below the pixel spacing:
// the spacing's binary exponent (log2 of it, negative) and the largest centre magnitude's.
int reference_precision(double log2_spacing, double log2_centre);

// Iterates the orbits around the centre (decimal texts that is_decimal accepts) with
// `precision` bits. Bytes of the orbits: orbit_bytes(formula).
std::shared_ptr<const ReferenceOrbits> compute_reference(const DeepFormula& formula,
                                                         const std::string& centre_x,
                                                         const std::string& centre_y,
                                                         int precision);

// Memory the orbits of `formula` take at most.
uint64_t orbit_bytes(const DeepFormula& formula);
