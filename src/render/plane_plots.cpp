// The plane plots, drawn in centre-out columns without image records: colour maps of a real
// function of x and y and of the modulus of a complex function, and the logistic diagram.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "complex/cmplx.h"
#include "formula/complex_batch.h"
#include "formula/complex_eval.h"
#include "formula/params.h"
#include "formula/real_eval.h"
#include "formula/real_program.h"
#include "fpfault/errflags.h"
#include "fpfault/mathhook.h"
#include "graph/geometry.h"
#include "platform/graphics.h"
#include "render/colour.h"
#include "render/pixel_kernels.h"
#include "render/renderers.h"
#include "render/schedule.h"
#include "services/state.h"

namespace {
PlaneValue real_outcome(double val) {
    if (FUNCERR == 1) return {PlaneValue::abandoned, 0};
    if (ERR == 1) return {PlaneValue::skipped, 0};
    return {PlaneValue::drawn, low16_of_trunc(val)};
}
}  // namespace

PlaneValue real_value(const double* pol, int16_t count, double x, double y) {
    return real_outcome(parse(pol, x, y, count));
}

PlaneValue real_value(const RealProgram& program, double x, double y) {
    return real_outcome(program.evaluate(x, y));
}

void real_values(const RealProgram& program, const double* x, const double* y, int n,
                 PlaneValue* out) {
    std::vector<RealProgram::Outcome> values(static_cast<std::size_t>(std::max(n, 0)));
    const int evaluated = program.evaluate(x, y, n, values.data());
    for (int i = 0; i < evaluated; ++i) {
        const RealProgram::Outcome& o = values[static_cast<std::size_t>(i)];
        out[i] = o.funcerr == 1 ? PlaneValue{PlaneValue::abandoned, 0}
                 : o.err == 1   ? PlaneValue{PlaneValue::skipped, 0}
                                : PlaneValue{PlaneValue::drawn, low16_of_trunc(o.value)};
    }
    std::fill(out + evaluated, out + std::max(n, evaluated), PlaneValue{PlaneValue::abandoned, 0});
}

PlaneValue complex_value(const double* pol, int16_t count, double x, double y) {
    const cmplx val = z_parse(pol, c_conv(x, y), c_conv(1000.0, 0.0), count);
    if (FUNCERR == 1) return {PlaneValue::abandoned, 0};
    if (ERR == 1) return {PlaneValue::skipped, 0};
    return {PlaneValue::drawn, low16_of_trunc(c_abs(val))};
}

void complex_values(const ComplexProgram& program, const cmplx* z, int n, PlaneValue* out) {
    if (n <= 0) return;
    // FUNCERR left set from before abandons the first point, as complex_value does.
    if (!program.batchable() || FUNCERR == 1) {
        for (int i = 0; i < n; ++i) {
            out[i] = complex_value(program.code(), program.count(), z[i].re, z[i].im);
            if (out[i].status == PlaneValue::abandoned) {
                std::fill(out + i + 1, out + n, PlaneValue{PlaneValue::abandoned, 0});
                return;
            }
        }
        return;
    }
    LaneBlock block(program);
    fp_fault_taken();
    for (int first = 0; first < n; first += BLOCK_LANES) {
        const int lanes = std::min(BLOCK_LANES, n - first);
        for (int l = 0; l < BLOCK_LANES; ++l) {
            const cmplx p = z[first + std::min(l, lanes - 1)];
            block.z_re[l] = p.re;
            block.z_im[l] = p.im;
            block.u_re[l] = 1000.0;
            block.u_im[l] = 0.0;
        }
        const bool redone = program.evaluate(block, lanes);
        for (int l = 0; l < lanes; ++l)
            out[first + l] =
                redone && block.failed[l]
                    ? PlaneValue{PlaneValue::skipped, 0}
                    : PlaneValue{PlaneValue::drawn,
                                 low16_of_trunc(c_abs({block.r_re[l], block.r_im[l]}))};
        // The modulus of a huge value may overflow: a result of the colouring, not a fault.
        fp_fault_taken();
        if (first + lanes == n) {
            ERR = redone && block.failed[lanes - 1] ? 1 : 0;
            OVER_flow = redone && block.over_flow[lanes - 1] ? 1 : 0;
        }
    }
    DENOMIERR = 0;
    errno = 0;
}

LogisticOrbit logistic_orbit(const double* pol, int16_t count, double x, double start, int limit,
                             double* iterates) {
    const RealProgram program(pol, count);
    double yy = start;
    for (int m = 0; m < limit; ++m) {
        const double val = program.evaluate(x, yy);
        if (FUNCERR == 1) return {m, true};
        if (ERR == 1 || val > 1000.0 || val < -1000.0) return {m, false};
        yy = val;
        iterates[m] = val;
    }
    return {limit, false};
}

namespace {
// The frame of the two colour maps; value(x, y) is the pixel's outcome. The render ends at
// the user's n or at an evaluation that cannot be made at all.
template <class Value>
void draw_plane_map(int32_t zx, int32_t zy, int32_t widthx, int32_t widthy, Value value) {
    frafunc();
    walk_centre_out([&](int n) {
        const double xx = plane_x(n, zx, widthx);
        if (render_stopped()) return false;
        for (int m = plane_first_row; m <= plane_last_row; ++m) {
            const PlaneValue v = value(xx, plane_y(m, zy, widthy));
            if (v.status == PlaneValue::abandoned) return false;
            if (v.status == PlaneValue::drawn) putpixel(n, m, select_colour(v.ival));
        }
        return true;
    });
}
}  // namespace

void dr_real(int32_t zx, int32_t zy, int32_t widthx, int32_t widthy) {
    draw_plane_map(zx, zy, widthx, widthy,
                   [](double x, double y) { return real_value(F1pol, F1sp, x, y); });
}

void dr_Complex(int32_t zx, int32_t zy, int32_t widthx, int32_t widthy) {
    draw_plane_map(zx, zy, widthx, widthy,
                   [](double x, double y) { return complex_value(F1pol, F1sp, x, y); });
}

void dr_logist(int32_t zx, int32_t zy, int32_t widthx, int32_t widthy) {
    const int limit = RPLIMIT;
    const double start = LGINI;
    std::vector<double> iterates(limit);
    frafunc();
    walk_centre_out([&](int n) {
        const double xx = plane_x(n, zx, widthx);
        if (render_stopped()) return false;
        const LogisticOrbit orbit = logistic_orbit(F1pol, F1sp, xx, start, limit, iterates.data());
        for (int m = limit / 2; m < orbit.count; ++m)
            putpixel(n, chany(zy, widthy, iterates[m]), select_colour(m));
        return !orbit.abandoned;
    });
}
