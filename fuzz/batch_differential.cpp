// Differential fuzz target of the fast evaluators: a typed formula and a handful of points go
// through the batch complex evaluator and the formula rows at every SIMD level the processor
// has, the decoded real evaluator, and the escape-time rows at every level, and each result must
// equal the per-pixel evaluation's to the bit, with the same outcome flags; a difference aborts
// with both printed.
//
// Input: byte 0 picks the complex wrapper (low nibble) and its option (high nibble), byte 1
// the series extension (low 2 bits) and the real wrapper (the rest), byte 2 the lanes a block
// evaluates, byte 3 the last count of the formula iteration and the lanes of a row, byte 4 the
// escape limit, byte 5 the escape threshold; then the typed text up to a zero byte; then the
// points, each value a tag byte and either a raw double (odd tag, 8 bytes) or a fixed-point
// value in [-8, 8) (even tag, 2 bytes).
#include <algorithm>
#include <array>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "complex/cmplx.h"
#include "formula/compiler.h"
#include "formula/complex_batch.h"
#include "formula/complex_eval.h"
#include "formula/params.h"
#include "formula/real_eval.h"
#include "formula/real_program.h"
#include "fpfault/errflags.h"
#include "fpfault/mathhook.h"
#include "fuzz_support.h"
#include "palette/palette.h"
#include "platform/console.h"
#include "render/escape_kernels.h"
#include "render/formula_rows.h"
#include "render/pixel_kernels.h"

namespace {

struct Wrapper {
    std::string_view open;
    std::string_view close;
};

// The wrappers whose code is a formula in z and u (the first leaves the text as typed), and
// those whose code is a real formula in x and y.
// clang-format off
constexpr std::array<Wrapper, 8> complex_wrappers = {{
    {"", ""},      {":MD[", "]"}, {":JD[", "]"}, {":MB[", "]"},
    {":JB[", "]"}, {":MN[", "]"}, {":JN[", "]"}, {":CX<", ">"},
}};
constexpr std::array<Wrapper, 3> real_wrappers = {{
    {"", ""}, {":RE<", ">"}, {":LG[", "]"},
}};
constexpr std::array<std::string_view, 8> options = {
    "", "+(>1.03)", "+(<0.01)", "+dv", "+k(8)", "+(>1e10)", "+(<1e-12)", "+ja(-0.75+0.2*i)",
};
constexpr std::array<double, 16> thresholds = {
    4.0, 0.0, 1.0, 100.0, 1e300, 5e-324, -1.0, 2.5,
    std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
    1e-300, 16.0, 0.25, 3.999999999999999, 4.000000000000001, 1e16,
};
// clang-format on

constexpr std::size_t max_values = 4 * 16;  // 16 points (z, u)
constexpr std::size_t max_text = 119;

// The values after the text: a tag byte each, then a raw double or a small fixed-point value.
std::vector<double> values_of(const uint8_t* data, std::size_t size) {
    std::vector<double> values;
    std::size_t at = 0;
    while (at < size && values.size() < max_values) {
        const uint8_t tag = data[at++];
        if (tag & 1) {
            if (size - at < 8) break;
            double v;
            std::memcpy(&v, data + at, 8);
            at += 8;
            values.push_back(v);
        } else {
            if (size - at < 2) break;
            const auto fixed = static_cast<int16_t>(data[at] | (data[at + 1] << 8));
            at += 2;
            values.push_back(fixed / 4096.0);
        }
    }
    return values;
}

struct Point {
    cmplx z, u;
};

std::vector<Point> points_of(const std::vector<double>& values) {
    static const std::vector<Point> defaults = {
        {{0.0, 0.0}, {-0.75, 0.1}}, {{1.0, -1.0}, {0.25, 0.0}}, {{0.5, 0.25}, {1000.0, 0.0}}};
    if (values.size() < 4) return defaults;
    std::vector<Point> points;
    for (std::size_t i = 0; i + 3 < values.size(); i += 4)
        points.push_back({{values[i], values[i + 1]}, {values[i + 2], values[i + 3]}});
    return points;
}

bool same_bits(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) ||
           (std::isnan(a) && std::isnan(b));
}

void clear_flags() {
    FUNCERR = ERR = DENOMIERR = OVER_flow = 0;
    fp_fault_taken();
}

[[noreturn]] void differ(const char* what) {
    std::fprintf(stderr, "batch_differential: %s\n", what);
    std::abort();
}

// Compiles wrapper + text + option as the top-level loop does; the entry count, or -1 when
// the compiler refused it or waited for more keys than were typed.
int16_t compile(const Wrapper& wrapper, const std::string& text, std::string_view option,
                int16_t extension, double* code) {
    std::string typed =
        std::string(wrapper.open) + text + std::string(wrapper.close) + std::string(option);
    typed.resize(std::min(typed.size(), max_text));
    reset_fractal_params();
    ini_palletpara();
    clear_flags();
    clrscr();
    char normalised[FUNCMAX] = {};
    int16_t count = 0;
    adjfunc(typed.c_str(), normalised);
    if (!fuzz::with_keys([&] { count = repoland(normalised, code, extension); })) return -1;
    if (count < 0 || count >= POLMAX) differ("entry count out of range");
    if (FUNCERR != 0 || count == 0) return -1;
    return count;
}

// Runs check(level) at every SIMD level the processor has, each set in turn, and restores the
// level in use.
template <class Check>
void for_each_simd_level(Check check) {
    const SimdLevel chosen = simd_level();
    for (const SimdLevel level : {SimdLevel::scalar, SimdLevel::avx2, SimdLevel::avx512}) {
        if (!simd_level_supported(level)) continue;
        set_simd_level(level);
        check(level);
    }
    set_simd_level(chosen);
}

// Every lane of one block against z_parse at the lane's point.
void check_block(const ComplexProgram& program, const std::vector<Point>& points, int n) {
    LaneBlock block(program);
    for (int l = 0; l < BLOCK_LANES; ++l) {
        const Point& p = points[static_cast<std::size_t>(l % n) % points.size()];
        block.z_re[l] = p.z.re;
        block.z_im[l] = p.z.im;
        block.u_re[l] = p.u.re;
        block.u_im[l] = p.u.im;
    }
    clear_flags();
    const bool redone = program.evaluate(block, n);
    if (fp_fault_raised()) differ("a block left an FP fault flag raised");
    for (int l = 0; l < n; ++l) {
        const Point& p = points[static_cast<std::size_t>(l) % points.size()];
        clear_flags();
        const cmplx want = z_parse(program.code(), p.z, p.u, program.count());
        const bool failed = ERR != 0;
        const bool over_flow = OVER_flow != 0;
        const bool funcerr = FUNCERR != 0;
        fp_fault_taken();
        const bool got_failed = redone && block.failed[l];
        const bool got_over_flow = redone && block.over_flow[l];
        if (funcerr || !same_bits(block.r_re[l], want.re) || !same_bits(block.r_im[l], want.im) ||
            got_failed != failed || got_over_flow != over_flow) {
            std::fprintf(stderr,
                         "lane %d of %d, z = (%a, %a), u = (%a, %a)\n"
                         "  z_parse (%a, %a) ERR %d OVER_flow %d FUNCERR %d\n"
                         "  batch   (%a, %a) ERR %d OVER_flow %d\n",
                         l, n, p.z.re, p.z.im, p.u.re, p.u.im, want.re, want.im, failed, over_flow,
                         funcerr, block.r_re[l], block.r_im[l], got_failed, got_over_flow);
            differ("batch lane differs from z_parse");
        }
    }
}

// A row of formula_row against formula_count pixel by pixel.
void check_formula_row(const ComplexProgram& program, const std::vector<Point>& points, int length,
                       int lanes, int last) {
    const FormulaIteration it{program.code(), program.count(), DIV,
                              SIKIT * SIKIT,  NEWTON * NEWTON, last};
    std::vector<cmplx> z0, u0;
    for (int i = 0; i < length; ++i) {
        const Point& p = points[static_cast<std::size_t>(i) % points.size()];
        z0.push_back(p.z);
        u0.push_back(p.u);
    }
    std::vector<FormulaPixel> got(static_cast<std::size_t>(length));
    clear_flags();
    formula_row(program, it, z0.data(), u0.data(), length, got.data(), lanes);
    const int got_err = ERR, got_denomierr = DENOMIERR, got_over_flow = OVER_flow;
    if (fp_fault_raised()) differ("a formula row left an FP fault flag raised");
    clear_flags();
    for (int i = 0; i < length; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const FormulaPixel want = formula_count(it, z0[at], u0[at]);
        fp_fault_taken();
        if (want.record != got[at].record || want.abandoned != got[at].abandoned) {
            std::fprintf(stderr,
                         "pixel %d of %d (%d lanes, last %d, div %d, sikit2 %a, newton2 %a), "
                         "z = (%a, %a), u = (%a, %a)\n"
                         "  formula_count record %u abandoned %d\n"
                         "  formula_row   record %u abandoned %d\n",
                         i, length, lanes, last, it.div, it.sikit2, it.newton2, z0[at].re,
                         z0[at].im, u0[at].re, u0[at].im, want.record, want.abandoned,
                         got[at].record, got[at].abandoned);
            differ("formula row differs from formula_count");
        }
    }
    if (ERR != got_err || DENOMIERR != got_denomierr || OVER_flow != got_over_flow) {
        std::fprintf(stderr,
                     "after the row: formula_count ERR %d DENOMIERR %d OVER_flow %d, "
                     "formula_row ERR %d DENOMIERR %d OVER_flow %d\n",
                     ERR, DENOMIERR, OVER_flow, got_err, got_denomierr, got_over_flow);
        differ("formula row leaves other flags than formula_count");
    }
}

RealProgram::Outcome parse_outcome(const double* code, int16_t count, double x, double y) {
    clear_flags();
    const double value = parse(code, x, y, count);
    fp_fault_taken();
    return {value, static_cast<uint8_t>(ERR), static_cast<uint8_t>(DENOMIERR),
            static_cast<uint8_t>(OVER_flow), static_cast<uint8_t>(FUNCERR)};
}

void check_outcome(const RealProgram::Outcome& want, const RealProgram::Outcome& got, double x,
                   double y, const char* how) {
    if (same_bits(want.value, got.value) && want.err == got.err &&
        want.denomierr == got.denomierr && want.over_flow == got.over_flow &&
        want.funcerr == got.funcerr)
        return;
    std::fprintf(stderr,
                 "%s at (%a, %a)\n"
                 "  parse       %a ERR %d DENOMIERR %d OVER_flow %d FUNCERR %d\n"
                 "  RealProgram %a ERR %d DENOMIERR %d OVER_flow %d FUNCERR %d\n",
                 how, x, y, want.value, want.err, want.denomierr, want.over_flow, want.funcerr,
                 got.value, got.err, got.denomierr, got.over_flow, got.funcerr);
    differ("decoded real evaluation differs from parse");
}

// The decoded real evaluator, one point at a time and a block at a time, against parse.
void check_real(const double* code, int16_t count, const std::vector<double>& values) {
    const RealProgram program(code, count);
    if (!program.decoded()) return;
    std::vector<double> xs, ys;
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        xs.push_back(values[i]);
        ys.push_back(values[i + 1]);
    }
    if (xs.empty()) {
        xs = {0.0, 1.5, -2.0};
        ys = {0.0, -0.5, 3.0};
    }
    const int n = static_cast<int>(xs.size());
    std::vector<RealProgram::Outcome> want(xs.size()), block(xs.size());
    const bool done = fuzz::with_keys([&] {
        for (std::size_t i = 0; i < xs.size(); ++i) {
            want[i] = parse_outcome(code, count, xs[i], ys[i]);
            clear_flags();
            const double value = program.evaluate(xs[i], ys[i]);
            if (fp_fault_raised()) {
                std::fprintf(stderr, "at (%a, %a): value %a\n", xs[i], ys[i], value);
                differ("a decoded evaluation left an FP fault flag raised");
            }
            check_outcome(want[i],
                          {value, static_cast<uint8_t>(ERR), static_cast<uint8_t>(DENOMIERR),
                           static_cast<uint8_t>(OVER_flow), static_cast<uint8_t>(FUNCERR)},
                          xs[i], ys[i], "single evaluation");
        }
        clear_flags();
        if (program.evaluate(xs.data(), ys.data(), n, block.data()) != n)
            differ("a decoded block stopped early");
    });
    if (!done) return;
    if (fp_fault_raised()) differ("a decoded block left an FP fault flag raised");
    // FUNCERR stays set for the points after it and ends every caller's loop there, so the
    // block is compared up to the first point that sets it.
    for (std::size_t i = 0; i < xs.size(); ++i) {
        check_outcome(want[i], block[i], xs[i], ys[i], "block evaluation");
        if (want[i].funcerr) break;
    }
}

// The escape-time rows at every SIMD level against the one-pixel functions: the same records
// and, each run from clear flags, the same status flags.
void check_escape_rows(const std::vector<double>& values, const std::vector<Point>& points,
                       int length, double th, int rplimit) {
    std::vector<double> xs;
    for (int i = 0; i < length; ++i)
        xs.push_back(values.empty() ? -2.0 + 0.1 * i
                                    : values[static_cast<std::size_t>(i) % values.size()]);
    const double y = points[0].z.im;
    const cmplx j = points.back().u;
    std::vector<uint16_t> mandel_want, julia_want;
    std::feclearexcept(FE_ALL_EXCEPT);
    for (const double x : xs) mandel_want.push_back(mandel_count(x, y, th, rplimit));
    const int mandel_flags = std::fetestexcept(FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
    for (const double x : xs) julia_want.push_back(julia_count(x, y, j.re, j.im, th, rplimit));
    const int julia_flags = std::fetestexcept(FE_ALL_EXCEPT);
    // The one-pixel function's > is a signalling compare as GCC builds it, a quiet one as
    // clang does (this target's compiler): with a NaN among the inputs the vector rows'
    // signalling compares raise invalid where clang's loop does not.
    const bool nan_input =
        std::isnan(y) || std::isnan(j.re) || std::isnan(j.im) || std::isnan(th) ||
        std::any_of(xs.begin(), xs.end(), [](double x) { return std::isnan(x); });
    const int compared = nan_input ? FE_ALL_EXCEPT & ~FE_INVALID : FE_ALL_EXCEPT;
    std::vector<uint16_t> got(xs.size());
    for_each_simd_level([&](SimdLevel level) {
        for (const bool julia : {false, true}) {
            std::feclearexcept(FE_ALL_EXCEPT);
            if (julia)
                julia_row(xs.data(), length, y, j.re, j.im, th, rplimit, got.data());
            else
                mandel_row(xs.data(), length, y, th, rplimit, got.data());
            const int flags = std::fetestexcept(compared);
            std::feclearexcept(FE_ALL_EXCEPT);
            const std::vector<uint16_t>& want = julia ? julia_want : mandel_want;
            const int want_flags = (julia ? julia_flags : mandel_flags) & compared;
            if (flags != want_flags) {
                std::fprintf(stderr,
                             "%s_row at %s, %d points from x = %a, y = %a, c = (%a, %a), th %a, "
                             "rplimit %d: flags %#x, one pixel %#x\n",
                             julia ? "julia" : "mandel", simd_level_name(level), length, xs[0], y,
                             j.re, j.im, th, rplimit, static_cast<unsigned>(flags),
                             static_cast<unsigned>(want_flags));
                differ("escape row raises other flags than the one-pixel function");
            }
            for (std::size_t i = 0; i < xs.size(); ++i) {
                if (got[i] == want[i]) continue;
                std::fprintf(stderr,
                             "%s_row at %s, point %zu of %d: x = %a, y = %a, c = (%a, %a), "
                             "th %a, rplimit %d: row %u, one pixel %u\n",
                             julia ? "julia" : "mandel", simd_level_name(level), i, length, xs[i],
                             y, j.re, j.im, th, rplimit, got[i], want[i]);
                differ("escape row differs from the one-pixel function");
            }
        }
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr std::size_t head = 6;
    if (size < head) return 0;
    fuzz::set_up();
    const std::string text = fuzz::text_of(data + head, size - head, max_text);
    const std::size_t rest = std::min(size, head + text.size() + 1);
    const std::vector<double> values = values_of(data + rest, size - rest);
    const std::vector<Point> points = points_of(values);
    const auto extension = static_cast<int16_t>(data[1] & 3);

    double code[POLMAX] = {};
    const int16_t count =
        compile(complex_wrappers[data[0] & 7], text, options[data[0] >> 5], extension, code);
    if (count > 0) {
        const ComplexProgram program(code, count);
        if (program.batchable()) {
            const int lanes = LANE_GROUP * (1 + (data[3] >> 4) % (BLOCK_LANES / LANE_GROUP));
            const int length = 1 + data[2] % (BLOCK_LANES + 13);
            for_each_simd_level([&](SimdLevel) {
                check_block(program, points, 1 + data[2] % BLOCK_LANES);
                check_formula_row(program, points, length, lanes, data[3] & 15);
            });
        }
    }

    double real_code[POLMAX] = {};
    const int16_t real_count = compile(real_wrappers[(data[1] >> 2) % real_wrappers.size()], text,
                                       "", extension, real_code);
    if (real_count > 0) {
        // The real evaluator reads the code of a fractal kind as a function of x and y.
        if (FRACTAL != 0 && FRACTAL != 3 && FRACTAL != 8) FRACTAL = 3;
        check_real(real_code, real_count, values);
    }

    check_escape_rows(values, points, 1 + data[2] % 37, thresholds[data[5] & 15], 1 + data[4] % 48);
    reset_fractal_params();
    clear_flags();
    return 0;
}
