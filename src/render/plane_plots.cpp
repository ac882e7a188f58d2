// The plane plots, drawn in centre-out columns without image records: colour maps of a real
// function of x and y and of the modulus of a complex function, and the logistic diagram.
#include <algorithm>
#include <atomic>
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
#include "platform/host.h"
#include "render/colour.h"
#include "render/pixel_kernels.h"
#include "render/renderers.h"
#include "render/schedule.h"
#include "render/worker_pool.h"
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

constexpr int plane_rows = plane_last_row - plane_first_row + 1;
constexpr uint8_t no_pixel = 0xFF;  // a colour map's pixel whose evaluation failed

// The colour map drawn pixel by pixel on this thread, for a formula that can end the render
// anywhere (with its message): value(x, y) is the pixel's outcome.
template <class Value>
void draw_plane_map_here(int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y,
                         Value value) {
    frafunc();
    walk_centre_out([&](int n) {
        const double xx = plane_x(n, origin_x, width_x);
        if (render_stopped()) return false;
        for (int m = plane_first_row; m <= plane_last_row; ++m) {
            const PlaneValue v = value(xx, plane_y(m, origin_y, width_y));
            if (v.status == PlaneValue::abandoned) return false;
            if (v.status == PlaneValue::drawn) putpixel(n, m, select_colour(v.ival));
        }
        return true;
    });
}

// Walks the centre-out columns with the worker pool computing them ahead: size(window) makes
// the caller's buffers for that many columns, compute(n, slot, cancelled) computes column n into
// buffer slot, draw(n, slot) draws it once it is that column's turn. The interruption check
// comes before each column, as in the walk of one thread.
template <class Size, class Compute, class Draw>
void walk_columns_ahead(Size size, Compute compute, Draw draw) {
    const std::vector<int> columns = centre_out_columns();
    TasksAhead tasks(static_cast<int>(columns.size()),
                     [&](int task, int slot, const std::atomic<bool>& cancelled) {
                         compute(columns[task], slot, cancelled);
                     });
    size(tasks.window());
    frafunc();
    for (const int n : columns) {
        if (render_stopped()) return;
        draw(n, tasks.next(platform::pump));
    }
}

// Whether the render can be computed ahead: the code cannot stop it (and nothing has yet).
bool computable_ahead(bool pure) { return pure && FUNCERR == 0; }

// The colour map whose formula cannot end the render: the workers compute the colours of whole
// columns, values(x, ys, n, out) giving the outcomes of the n points (x, ys[i]) of one column;
// this thread draws them.
template <class Values>
void draw_plane_map(int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y,
                    Values values) {
    std::vector<double> ys(plane_rows);
    for (int m = plane_first_row; m <= plane_last_row; ++m)
        ys[m - plane_first_row] = plane_y(m, origin_y, width_y);
    std::vector<uint8_t> colours;
    walk_columns_ahead(
        [&](int window) { colours.resize(static_cast<size_t>(window) * plane_rows); },
        [&](int n, int slot, const std::atomic<bool>&) {
            thread_local std::vector<PlaneValue> outcomes;
            outcomes.resize(plane_rows);
            values(plane_x(n, origin_x, width_x), ys.data(), plane_rows, outcomes.data());
            uint8_t* column = colours.data() + static_cast<size_t>(slot) * plane_rows;
            for (int r = 0; r < plane_rows; ++r) {
                const PlaneValue v = outcomes[r];
                column[r] = v.status == PlaneValue::drawn
                                ? static_cast<uint8_t>(select_colour(v.ival))
                                : no_pixel;
            }
        },
        [&](int n, int slot) {
            const uint8_t* column = colours.data() + static_cast<size_t>(slot) * plane_rows;
            for (int m = plane_first_row; m <= plane_last_row; ++m)
                if (column[m - plane_first_row] != no_pixel)
                    putpixel(n, m, column[m - plane_first_row]);
        });
}
}  // namespace

void dr_real(int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y) {
    if (!computable_ahead(real_code_is_pure(F1pol, F1sp))) {
        draw_plane_map_here(origin_x, origin_y, width_x, width_y,
                            [](double x, double y) { return real_value(F1pol, F1sp, x, y); });
        return;
    }
    const RealProgram program(F1pol, F1sp);
    draw_plane_map(origin_x, origin_y, width_x, width_y,
                   [&](double x, const double* ys, int n, PlaneValue* out) {
                       thread_local std::vector<double> xs;
                       xs.assign(static_cast<size_t>(n), x);
                       real_values(program, xs.data(), ys, n, out);
                   });
}

void dr_Complex(int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y) {
    if (!computable_ahead(complex_code_is_pure(F1pol, F1sp))) {
        draw_plane_map_here(origin_x, origin_y, width_x, width_y,
                            [](double x, double y) { return complex_value(F1pol, F1sp, x, y); });
        return;
    }
    const ComplexProgram program(F1pol, F1sp);
    draw_plane_map(origin_x, origin_y, width_x, width_y,
                   [&](double x, const double* ys, int n, PlaneValue* out) {
                       thread_local std::vector<cmplx> zs;
                       zs.resize(static_cast<size_t>(n));
                       for (int i = 0; i < n; ++i) zs[i] = c_conv(x, ys[i]);
                       complex_values(program, zs.data(), n, out);
                   });
}

void dr_logist(int32_t origin_x, int32_t origin_y, int32_t width_x, int32_t width_y) {
    const int limit = RPLIMIT;
    const double start = LGINI;
    if (!computable_ahead(real_code_is_pure(F1pol, F1sp))) {
        std::vector<double> iterates(limit);
        frafunc();
        walk_centre_out([&](int n) {
            const double xx = plane_x(n, origin_x, width_x);
            if (render_stopped()) return false;
            const LogisticOrbit orbit =
                logistic_orbit(F1pol, F1sp, xx, start, limit, iterates.data());
            for (int m = limit / 2; m < orbit.count; ++m)
                putpixel(n, chany(origin_y, width_y, iterates[m]), select_colour(m));
            return !orbit.abandoned;
        });
        return;
    }
    const RecordColours colours;  // the colours of the iteration indices
    std::vector<double> iterates;
    std::vector<int> counts;
    walk_columns_ahead(
        [&](int window) {
            iterates.resize(static_cast<size_t>(window) * limit);
            counts.resize(static_cast<size_t>(window));
        },
        [&](int n, int slot, const std::atomic<bool>&) {
            counts[slot] = logistic_orbit(F1pol, F1sp, plane_x(n, origin_x, width_x), start, limit,
                                          iterates.data() + static_cast<size_t>(slot) * limit)
                               .count;
        },
        [&](int n, int slot) {
            const double* orbit = iterates.data() + static_cast<size_t>(slot) * limit;
            for (int m = limit / 2; m < counts[slot]; ++m)
                putpixel(n, chany(origin_y, width_y, orbit[m]),
                         colours.of(static_cast<uint16_t>(m)));
        });
}
