// A ground truth for deep views, apart from the engine: every pixel iterated on its own in
// MPFR at ample precision, at its centre and at four sub-pixel offsets, on all cores.
#pragma once
#include <mpfr.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct GroundView {
    bool julia = false;
    double jre = 0.0, jim = 0.0;
    std::string cx, cy, width;  // decimal
    int64_t columns = 64, rows = 40;
    int64_t last = 999;  // last count
    double th = 4.0;
    // The step z <- power_sign z^power + addend_sign a, a the point (the constant for a Julia
    // set): z^2 + c unless changed.
    int power = 2;
    int power_sign = 1, addend_sign = 1;
};

// Count of pixel (l, m) offset by (ox, oy) pixel spacings: the count at which |z|^2 > th first
// held, -1 when not by the last count. The pixel's point is
// centre + ((l - columns / 2 + ox) s, (rows / 2 - m - oy) s), s = width / columns.
struct GroundImage {
    std::vector<int32_t> centre;  // counts at the pixels' centres, row by row
    std::vector<bool> robust;     // the colour is the same at the four offsets +-0.001
};

// One step z <- z^2 + c in MPFR at the precision of its operands, each operation rounded
// (r2, i2 and ri scratch).
void mpfr_orbit_step(mpfr_ptr zr, mpfr_ptr zi, mpfr_srcptr cr, mpfr_srcptr ci, mpfr_ptr r2,
                     mpfr_ptr i2, mpfr_ptr ri);

// Colours of counts compared: the cyclic mapping of 16 colours, 0 for the interior.
int ground_colour(int32_t count);

GroundImage ground_truth(const GroundView& view);

// The counts at the pixels' centres alone, row by row, on the calling thread (for benchmarks).
std::vector<int32_t> mpfr_counts(const GroundView& view);

// The repelling fixed point (1 + sqrt(1 - 4c)) / 2 of z^2 + c, a point of its Julia set, as
// decimal texts of `digits` significant digits.
std::pair<std::string, std::string> julia_fixed_point(double cre, double cim, int digits);

// The nucleus of a hyperbolic component near the seed: c whose critical orbit returns to 0
// after `period` steps, by Newton's method on z_period(c), as decimal texts.
std::pair<std::string, std::string> nucleus(double seed_re, double seed_im, int period, int digits);

// A Misiurewicz point of the Mandelbrot set near the seed: c whose critical orbit lands after
// `preperiod` steps on a cycle of `period`, found by Newton's method on
// z_{preperiod + period}(c) - z_{preperiod}(c), as decimal texts of `digits` digits; with
// `power`, the same of z^power + c.
std::pair<std::string, std::string> misiurewicz_point(double seed_re, double seed_im, int preperiod,
                                                      int period, int digits, int power = 2);

// The fixed point of z^power + (are, aim) that Newton's method reaches from the seed, as
// decimal texts, with the modulus of its multiplier (above 1: a point of the Julia set).
struct FixedPoint {
    std::string x, y;
    double multiplier;
};
FixedPoint power_fixed_point(double are, double aim, int power, double seed_re, double seed_im,
                             int digits);

// The nucleus of the lowest period whose atom reaches into the disk of `radius` about (x, y)
// (decimal texts), found by the first iterate whose first-order image of the disk holds 0 and
// Newton's method from the disk's centre; period 0 when none up to max_period. log10_size
// estimates the size of its minibrot (of z^2 + c). With `power`, the same of z^power + c.
struct NucleusNear {
    int period = 0;
    std::string x, y;
    double log10_size = 0.0;
};
NucleusNear nucleus_near(const std::string& x, const std::string& y, const std::string& radius,
                         int max_period, int digits, int power = 2);

// The preimage of (x, y) under `steps` steps of z^2 + c, each step taking the root nearer the
// repelling fixed point, as decimal texts; log10_scale is log10 of the factor by which the
// pullback shrinks a small neighbourhood of the point.
struct JuliaPullback {
    std::string x, y;
    double log10_scale;
};
JuliaPullback julia_pullback(double cre, double cim, const std::string& x, const std::string& y,
                             int steps, int digits);

// a + k b for decimal texts a and b, as a decimal text of `digits` significant digits.
std::string decimal_plus(const std::string& a, double k, const std::string& b, int digits);
