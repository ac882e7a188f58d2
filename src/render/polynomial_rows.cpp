// The row loop of the polynomial kernel: the program's operations set up as lane arrays, the
// row's pixels given to lanes as others finish, the step of simd_level() run until every pixel
// has its record, and the redo of a lane whose result is not finite. A power sum (z^n joined to
// u or a constant) at a vector level runs through its own kernel instead. A pixel whose start
// is not finite is left to formula_count.
#include "render/polynomial_rows.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <memory>
#include <vector>

#include "formula/complex_eval.h"
#include "fpfault/errflags.h"
#include "fpfault/mathhook.h"
#include "platform/host.h"
#include "platform/simd_level.h"
#include "render/polynomial_lanes.h"
#include "render/polynomial_sum_row.h"

bool redo_polynomial_lane(PolynomialLanes& lanes, int l) {
    // Flags raised by other lanes or by the tests are none of this evaluation's.
    fp_fault_taken();
    const cmplx r = z_parse(lanes.code, {lanes.z[l], lanes.z[BLOCK_LANES + l]},
                            {lanes.u[l], lanes.u[BLOCK_LANES + l]}, lanes.count);
    if (ERR) {
        lanes.over_flow[l] = OVER_flow != 0;
        return true;
    }
    lanes.result[l] = r.re;
    lanes.result[BLOCK_LANES + l] = r.im;
    return false;
}

namespace {

using Operand = ComplexProgram::Operand;

bool finite(cmplx c) { return std::isfinite(c.re) && std::isfinite(c.im); }

// Sets the error flags as formula_count leaves them for a row's last pixel, the fault flags
// clear.
void leave_flags(bool failed, bool over_flow) {
    fp_fault_taken();
    ERR = failed ? 1 : 0;
    OVER_flow = over_flow ? 1 : 0;
    DENOMIERR = 0;
    errno = 0;
}

class PolynomialRow {
public:
    PolynomialRow(const ComplexProgram& program, const FormulaIteration& it, const cmplx* z0,
                  const cmplx* u0, int n, FormulaPixel* out)
        : program_(program),
          it_(it),
          z0_(z0),
          u0_(u0),
          n_(n),
          out_(out),
          values_(static_cast<std::size_t>(program.slots()) + 1 + program.constants().size()) {
        for (std::size_t c = 0; c < program.constants().size(); ++c) {
            double* k = area(program.slots() + 1 + static_cast<int>(c));
            std::fill(k, k + BLOCK_LANES, program.constants()[c].re);
            std::fill(k + BLOCK_LANES, k + 2 * BLOCK_LANES, program.constants()[c].im);
        }
        using Kind = ComplexProgram::Kind;
        for (const ComplexProgram::Operation& o : program.operations()) {
            const auto kind = o.kind == Kind::add   ? PolynomialOperation::add
                              : o.kind == Kind::sub ? PolynomialOperation::sub
                              : o.kind == Kind::mul ? PolynomialOperation::mul
                                                    : PolynomialOperation::whole_power;
            operations_.push_back({kind, o.power, lanes_of(o.a), lanes_of(o.b), area(o.target)});
        }
        lanes_.operations = operations_.data();
        lanes_.operation_count = static_cast<int>(operations_.size());
        lanes_.result = lanes_of(program.result());
        lanes_.code = program.code();
        lanes_.count = program.count();
        lanes_.div = it.div;
        lanes_.sikit2 = it.sikit2;
        lanes_.newton2 = it.newton2;
        lanes_.last = it.last;
    }

    // Computes the row with at most `lanes` pixels in flight.
    template <class Step>
    void run(int lanes, Step step) {
        fp_fault_taken();
        int busy = 0;
        while (busy < lanes && take(busy)) ++busy;
        // Lanes past the busy ones, up to the whole group, repeat lane 0; their values are
        // never read.
        for (int l = busy; l < BLOCK_LANES; ++l) move(0, l);
        while (busy > 0) {
            // A row of long iterations can take a second; a window closed meanwhile is seen
            // here when this is the main thread.
            platform::pump_during_work();
            const int done = step(lanes_, busy);
            // From the last finished lane down, so that a lane moved into a finished lane's
            // place comes from above and has been handled or goes on.
            for (int k = done - 1; k >= 0; --k) {
                const int l = lanes_.done[k];
                const int i = pixel_[l];
                out_[i] = {lanes_.record[k], false};
                if (i == n_ - 1) {
                    last_failed_ = lanes_.failed[k];
                    last_over_flow_ = lanes_.failed[k] && lanes_.over_flow[l];
                }
                if (!take(l) && l != --busy) move(busy, l);
            }
        }
        leave_flags(last_failed_, last_over_flow_);
    }

private:
    // The lanes of stack slot s (s >= 1) or, past the slots, of a constant.
    double* area(int s) { return values_[static_cast<std::size_t>(s)].lanes; }
    double* lanes_of(Operand o) {
        switch (o.source) {
        case Operand::z:
            return lanes_.z;
        case Operand::u:
            return lanes_.u;
        case Operand::constant:
            return area(program_.slots() + 1 + o.index);
        default:
            return area(o.index);
        }
    }

    // Gives lane l the row's next pixel whose start is finite, computing those before it with
    // formula_count; false when the row has none left.
    bool take(int l) {
        while (next_ < n_) {
            const int i = next_++;
            if (finite(z0_[i]) && finite(u0_[i])) {
                lanes_.z[l] = z0_[i].re;
                lanes_.z[BLOCK_LANES + l] = z0_[i].im;
                lanes_.u[l] = u0_[i].re;
                lanes_.u[BLOCK_LANES + l] = u0_[i].im;
                lanes_.az1[l] = lanes_.az1[BLOCK_LANES + l] = 0.0;
                lanes_.kn[l] = 0.0;
                pixel_[l] = i;
                return true;
            }
            out_[i] = formula_count(it_, z0_[i], u0_[i]);
            if (i == n_ - 1) {
                last_failed_ = ERR == 1;
                last_over_flow_ = OVER_flow == 1;
            }
        }
        return false;
    }

    void move(int from, int to) {
        for (double* a : {lanes_.z, lanes_.u, lanes_.az1}) {
            a[to] = a[from];
            a[BLOCK_LANES + to] = a[BLOCK_LANES + from];
        }
        lanes_.kn[to] = lanes_.kn[from];
        lanes_.over_flow[to] = lanes_.over_flow[from];
        pixel_[to] = pixel_[from];
    }

    const ComplexProgram& program_;
    const FormulaIteration& it_;
    const cmplx* z0_;
    const cmplx* u0_;
    const int n_;
    FormulaPixel* out_;
    // The lanes of a slot or constant, aligned as the vectors that load them, so that no
    // load or store spans two cache lines.
    struct alignas(64) Area {
        double lanes[2 * BLOCK_LANES];
    };
    std::vector<Area> values_;  // the slots', then the constants' lanes
    std::vector<PolynomialOperation> operations_;
    PolynomialLanes lanes_;
    int pixel_[BLOCK_LANES] = {};  // per lane, its pixel in the row
    int next_ = 0;                 // the row's next pixel without a lane
    bool last_failed_ = false;
    bool last_over_flow_ = false;
};

#if defined(__x86_64__)
// 1 for infinite or NaN, else 0, from the exponent bits: no branch, and a number, so that the
// tests of many values combine with | without one either.
unsigned not_finite(double x) {
    constexpr uint64_t exponent = 0x7FF0000000000000;
    return (std::bit_cast<uint64_t>(x) & exponent) == exponent;
}

// polynomial_row of a power sum through a vector kernel: the pixels with a finite start
// gathered for it, the others computed with formula_count.
void power_sum_row(const ComplexProgram::PowerSum& sum, const FormulaIteration& it, const cmplx* z0,
                   const cmplx* u0, int n, FormulaPixel* out, int lanes,
                   void (*kernel)(PowerSumRow&)) {
    // Per gathered pixel: its index, the starts of z and u in four runs, its record; the
    // indices of the others after them, from the end.
    const auto pixel = std::make_unique_for_overwrite<int[]>(static_cast<std::size_t>(n));
    const auto starts = std::make_unique_for_overwrite<double[]>(4 * static_cast<std::size_t>(n));
    const auto records = std::make_unique_for_overwrite<uint16_t[]>(static_cast<std::size_t>(n));
    double* const zr = starts.get();
    double* const zi = zr + n;
    double* const ur = zi + n;
    double* const ui = ur + n;
    // The usual row, every start finite, is gathered in one pass without indices or branches.
    // A Mandelbrot row's z starts at +0 everywhere: then the kernel puts zeros into its lanes.
    // With a constant addend the code never reads u, whatever it is.
    unsigned any_not_finite = 0;
    uint64_t z_bits = 0;
    for (int i = 0; i < n; ++i) {
        zr[i] = z0[i].re;
        zi[i] = z0[i].im;
        any_not_finite |= not_finite(zr[i]) | not_finite(zi[i]);
        z_bits |= std::bit_cast<uint64_t>(zr[i]) | std::bit_cast<uint64_t>(zi[i]);
    }
    if (sum.of_u) {
        for (int i = 0; i < n; ++i) {
            ur[i] = u0[i].re;
            ui[i] = u0[i].im;
            any_not_finite |= not_finite(ur[i]) | not_finite(ui[i]);
        }
    }
    const bool all_finite = any_not_finite == 0;
    const bool z_zero = all_finite && z_bits == 0;
    int count = all_finite ? n : 0;
    int others = n;
    if (!all_finite) {
        for (int i = 0; i < n; ++i) {
            if (!finite(z0[i]) || (sum.of_u && !finite(u0[i]))) {
                pixel[--others] = i;
                continue;
            }
            pixel[count] = i;
            zr[count] = z0[i].re;
            zi[count] = z0[i].im;
            ur[count] = u0[i].re;
            ui[count] = u0[i].im;
            ++count;
        }
    }
    bool last_failed = false;
    bool last_over_flow = false;
    for (int k = n - 1; k >= others; --k) {
        const int i = pixel[k];
        out[i] = formula_count(it, z0[i], u0[i]);
        if (i == n - 1) {
            last_failed = ERR == 1;
            last_over_flow = OVER_flow == 1;
        }
    }
    fp_fault_taken();
    const SumJoin join = sum.join == ComplexProgram::PowerSum::plus    ? SumJoin::plus
                         : sum.join == ComplexProgram::PowerSum::minus ? SumJoin::minus
                                                                       : SumJoin::from;
    PowerSumRow row{z_zero ? nullptr : zr,
                    z_zero ? nullptr : zi,
                    sum.of_u ? ur : nullptr,
                    sum.of_u ? ui : nullptr,
                    sum.constant.re,
                    sum.constant.im,
                    count,
                    lanes,
                    sum.power,
                    join,
                    it.div,
                    it.sikit2,
                    it.newton2,
                    it.last,
                    REC_INTERIOR,
                    REC_ERROR,
                    records.get(),
                    false,
                    platform::pump_during_work};
    kernel(row);
    if (all_finite) {
        for (int i = 0; i < n; ++i) out[i] = {records[i], false};
    } else {
        for (int k = 0; k < count; ++k) out[pixel[k]] = {records[k], false};
    }
    if (all_finite || (count > 0 && pixel[count - 1] == n - 1)) {
        // A polynomial fails only by a fault flag, and z_parse then leaves OVER_flow clear.
        last_failed = row.last_failed;
        last_over_flow = false;
    }
    leave_flags(last_failed, last_over_flow);
}
#endif

}  // namespace

void polynomial_row(const ComplexProgram& program, const FormulaIteration& it, const cmplx* z0,
                    const cmplx* u0, int n, FormulaPixel* out, int lanes) {
#if defined(__x86_64__)
    ComplexProgram::PowerSum sum;
    if (program.power_sum(sum)) {
        if (simd_level() == SimdLevel::avx512)
            return power_sum_row(sum, it, z0, u0, n, out, lanes, power_sum_row_avx512);
        if (simd_level() == SimdLevel::avx2)
            return power_sum_row(sum, it, z0, u0, n, out, lanes, power_sum_row_avx2);
    }
#endif
    PolynomialRow row(program, it, z0, u0, n, out);
    switch (simd_level()) {
#if defined(__x86_64__)
    case SimdLevel::avx512:
        return row.run(lanes, polynomial_step_avx512);
    case SimdLevel::avx2:
        return row.run(lanes, polynomial_step_avx2);
#endif
    default:  // scalar, and the levels this build has no step of
        return row.run(lanes, PolynomialStep<2>::step);
    }
}
