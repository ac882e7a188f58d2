// Per-pixel computations of the renderers: each result depends only on the pixel's point and
// the parameters passed, so the render loops around them can draw, record and poll as they go.
#pragma once
#include <cmath>
#include <cstdint>

#include "complex/cmplx.h"
#include "render/imagefile.h"

class RealProgram;
class ComplexProgram;

// Iterates z <- z^2 + c from (zre, zim) with counts 0 .. last; the count at which |z|^2 first
// exceeded th, or REC_INTERIOR when it never did.
inline uint16_t escape_count(double zre, double zim, double cre, double cim, double th, int last) {
    for (int kn = 0;; ++kn) {
        const double zre2 = zre * zre - zim * zim + cre;
        const double zim2 = (2 * zre) * zim + cim;
        zre = zre2;
        zim = zim2;
        if (zre * zre + zim * zim > th) return static_cast<uint16_t>(kn);
        if (kn >= last) return REC_INTERIOR;
    }
}

// Mandelbrot record of the point (x, y): RPLIMIT iterations from 0 with c = (x, y).
inline uint16_t mandel_count(double x, double y, double th, int rplimit) {
    return escape_count(0.0, 0.0, x, y, th, rplimit - 1);
}

// Julia record of the point (x, y) for the constant (jre, jim): RPLIMIT + 1 iterations.
inline uint16_t julia_count(double x, double y, double jre, double jim, double th, int rplimit) {
    return escape_count(x, y, jre, jim, th, rplimit);
}

// Settings of the formula-driven iteration of one render.
struct FormulaIteration {
    const double* pol;  // postfix code in z and u
    int16_t count;      // its entry count
    int div;            // 0 convergence, 1 divergence, other both
    double sikit2;      // squared escape radius
    double newton2;     // squared convergence distance
    int last;           // last count; not meeting the test by then is interior
};

// Record of one formula-driven pixel; abandoned when the formula cannot be evaluated at all
// (FUNCERR), in which case the render ends without a record for this pixel.
struct FormulaPixel {
    uint16_t record;
    bool abandoned;
};

// Iterates z <- f(z, u) from z and tests each iterate as it.div asks.
FormulaPixel formula_count(const FormulaIteration& it, cmplx z, cmplx u);

// The 16-bit integer a plane plot colours a value by: the low 16 bits of its truncation
// toward zero (0 for a value that is not finite).
inline int16_t low16_of_trunc(double v) {
    if (!std::isfinite(v)) return 0;
    const double r = std::fmod(std::trunc(v), 65536.0);  // exact, with the sign of v
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(r) & 0xFFFF));
}

// Outcome of one pixel of a plane plot: drawn in the colour of ival, skipped (the evaluation
// failed there), or abandoned (the formula cannot be evaluated; the render ends).
struct PlaneValue {
    enum Status : uint8_t { drawn, skipped, abandoned } status;
    int16_t ival;
};

// The real map's value f(x, y) of the postfix code pol[1..count].
PlaneValue real_value(const double* pol, int16_t count, double x, double y);
// The same for code decoded once for the whole map (formula/real_program.h).
PlaneValue real_value(const RealProgram& program, double x, double y);
// out[i] = real_value at (x[i], y[i]) for i = 0 .. n - 1 in one call, the FP fault flags tested
// once per block of points. Afterwards the error flags are the last point's. A program that is
// not decoded is evaluated point by point until the first abandoned point, which is marked
// abandoned like every point after it, which is not evaluated.
void real_values(const RealProgram& program, const double* x, const double* y, int n,
                 PlaneValue* out);
// The complex map's value |f(x + iy)| of the postfix code pol[1..count], with u = 1000.
PlaneValue complex_value(const double* pol, int16_t count, double x, double y);
// out[i] = complex_value at the point z[i] for i = 0 .. n - 1, a block of points at a time
// (formula/complex_batch.h). Afterwards ERR, DENOMIERR and OVER_flow are what complex_value
// left for the last point, and the FP fault flags are clear. A program that is not batchable
// is evaluated point by point until the first abandoned point, which is marked abandoned like
// every point after it, which is not evaluated.
void complex_values(const ComplexProgram& program, const cmplx* z, int n, PlaneValue* out);

// One column of the logistic diagram: the iterates of y <- f(x, y) from start, for the
// indices 0 .. limit - 1, stored into iterates[0 .. count - 1]. The column ends early at an
// evaluation that fails or leaves -1000 .. 1000; abandoned when the formula cannot be
// evaluated at all.
struct LogisticOrbit {
    int count;
    bool abandoned;
};
LogisticOrbit logistic_orbit(const double* pol, int16_t count, double x, double start, int limit,
                             double* iterates);
