// The row loop of the polynomial kernel: the program's operations set up as lane arrays, the
// row's pixels given to lanes as others finish, the step of simd_level() run until every pixel
// has its record, and the redo of a lane whose result is not finite. A power sum (z^n joined to
// u or a constant) at a vector level runs through its own kernel instead. A pixel whose start
// is not finite is left to formula_count.
#include "render/polynomial_rows.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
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
// The bits of x without its sign, which order as the magnitudes do, an infinity and a NaN
// above every finite number.
uint64_t magnitude(double x) { return std::bit_cast<uint64_t>(x) & ~(uint64_t{1} << 63); }

// 2^k for 0 <= k <= 1023.
double power_of_two(int k) { return std::bit_cast<double>(static_cast<uint64_t>(1023 + k) << 52); }

// The magnitude bits of the largest components of a start and of an addend with which no
// iterate of a divergence row can fail before its point escapes, so that the block engine,
// which tests no lane for failure, gives the lane engine's records; false for a row the blocks
// cannot take. The components of a start, or of an iterate whose |z|^2 is at most sikit2, are
// at most m = 2^k; those of z^n at most 2^(n-1) m^n (a product at most doubles the product of
// its factors' bounds), here at most 2^497; with an addend's, at most 2^497 too, the new
// iterate's components stay below 2^498 (rounding adds a few units of the last place), and
// its squares and their sum far below overflow.
bool group_bounds(const FormulaIteration& it, int power, uint64_t& start, uint64_t& addend) {
    const int k = power >= 2 && power <= 64 ? (497 - (power - 1)) / power : -1;
    if (it.div != 1 || k < 0) return false;
    const double m = power_of_two(k);
    if (!(it.sikit2 >= 0.0 && it.sikit2 <= m * m)) return false;
    start = magnitude(m);
    addend = magnitude(power_of_two(497));
    return true;
}

// Limits below which rows of powers above the square run in blocks of steps. Above them the
// lane engine measured faster around the whole Mandelbrot set at rp(500), where most points
// go on for hundreds of steps and a block's refill comes more often than a point finishes;
// squares run in blocks at every limit (the polynomial rows' benchmark).
constexpr int higher_power_group_limit = 256;

// SplitPairs without vectors.
bool split_pairs_scalar(const double* pairs, int n, double* re, double* im, uint64_t bound,
                        uint64_t& bits) {
    unsigned far = 0;
    for (int i = 0; i < n; ++i) {
        re[i] = pairs[2 * i];
        im[i] = pairs[2 * i + 1];
        far |= static_cast<unsigned>(magnitude(re[i]) > bound) |
               static_cast<unsigned>(magnitude(im[i]) > bound);
        bits |= std::bit_cast<uint64_t>(re[i]) | std::bit_cast<uint64_t>(im[i]);
    }
    return far != 0;
}

// The arrays of a power-sum row: per gathered pixel its index, the starts of z and u in four
// runs, its record; the tags of the block engine's log.
struct SumScratch {
    std::vector<int> pixel;
    std::vector<double> starts;
    std::vector<uint32_t> records;
    std::vector<int64_t> log;
};

// polynomial_row of a power sum through a vector kernel: the pixels with a finite start
// gathered for it, the others computed with formula_count.
void power_sum_row(const ComplexProgram::PowerSum& sum, const FormulaIteration& it, const cmplx* z0,
                   const cmplx* u0, int n, FormulaPixel* out, int lanes,
                   void (*kernel)(PowerSumRow&), SplitPairs split_pairs) {
    // The row's arrays, kept by each thread from row to row so that a short row allocates
    // nothing; the indices of the pixels not gathered follow the gathered ones', from the end.
    thread_local SumScratch scratch;
    const auto length = static_cast<std::size_t>(n);
    scratch.pixel.resize(length);
    scratch.starts.resize(4 * length);
    scratch.records.resize(length);
    int* const pixel = scratch.pixel.data();
    uint32_t* const records = scratch.records.data();
    double* const zr = scratch.starts.data();
    double* const zi = zr + n;
    double* const ur = zi + n;
    double* const ui = ur + n;
    // The usual row, every start finite, is gathered in one pass without indices or branches.
    // A Mandelbrot row's z starts at +0 everywhere: then the kernel puts zeros into its lanes.
    // With a constant addend the code never reads u, whatever it is. A row whose starts and
    // addends are within the bounds of group_bounds runs in blocks of steps.
    // Without the blocks' bounds, a magnitude above the largest finite one is a start that is
    // not finite; with them, a row within them has only finite starts.
    uint64_t start_bound = magnitude(DBL_MAX), addend_bound = magnitude(DBL_MAX);
    const bool groups = (sum.power == 2 || it.last < higher_power_group_limit) &&
                        group_bounds(it, sum.power, start_bound, addend_bound);
    uint64_t z_bits = 0;
    uint64_t u_bits = 0;
    const auto split = split_pairs != nullptr ? split_pairs : split_pairs_scalar;
    // A cmplx is its two parts in turn, so a row's starts are pairs of doubles.
    static_assert(sizeof(cmplx) == 2 * sizeof(double) && offsetof(cmplx, im) == sizeof(double));
    bool far = split(reinterpret_cast<const double*>(z0), n, zr, zi, start_bound, z_bits);
    if (sum.of_u) {
        far |= split(reinterpret_cast<const double*>(u0), n, ur, ui, addend_bound, u_bits);
    } else {
        far |=
            magnitude(sum.constant.re) > addend_bound || magnitude(sum.constant.im) > addend_bound;
    }
    unsigned any_not_finite = 0;
    if (far) {
        for (int i = 0; i < n; ++i)
            any_not_finite |= !finite(z0[i]) || (sum.of_u && !finite(u0[i]));
    }
    const bool all_finite = any_not_finite == 0;
    const bool z_zero = all_finite && z_bits == 0;
    int count = all_finite ? n : 0;
    int others = n;
    if (!all_finite) {
        far = false;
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
            far |= static_cast<unsigned>(magnitude(zr[count]) > start_bound) |
                   static_cast<unsigned>(magnitude(zi[count]) > start_bound);
            if (sum.of_u)
                far |= static_cast<unsigned>(magnitude(ur[count]) > addend_bound) |
                       static_cast<unsigned>(magnitude(ui[count]) > addend_bound);
            ++count;
        }
        if (!sum.of_u)
            far |= static_cast<unsigned>(magnitude(sum.constant.re) > addend_bound) |
                   static_cast<unsigned>(magnitude(sum.constant.im) > addend_bound);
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
    int64_t* log = nullptr;
    if (groups && !far) {
        scratch.log.resize(static_cast<std::size_t>(count) + 8);
        log = scratch.log.data();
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
                    records,
                    log,
                    false,
                    platform::pump_during_work};
    kernel(row);
    if (all_finite) {
        // The kernel's records are the pixels' bytes, a record and no abandon (x86 is
        // little-endian).
        static_assert(sizeof(FormulaPixel) == 4 && offsetof(FormulaPixel, abandoned) == 2);
        std::memcpy(out, records, length * sizeof(FormulaPixel));
    } else {
        for (int k = 0; k < count; ++k) out[pixel[k]] = {static_cast<uint16_t>(records[k]), false};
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
            return power_sum_row(sum, it, z0, u0, n, out, lanes, power_sum_row_avx512,
                                 split_pairs_avx512);
        if (simd_level() == SimdLevel::avx2)
            return power_sum_row(sum, it, z0, u0, n, out, lanes, power_sum_row_avx2, nullptr);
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
