// The batch complex evaluator and the rows built on it against the per-pixel evaluators, at
// every SIMD level: the same values to the last bit and the same outcomes for built-in,
// hand-picked and generated formulas, with faults in some lanes, one lane or every lane, and
// rows no block divides.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "complex/cmplx.h"
#include "formula/compiler.h"
#include "formula/complex_batch.h"
#include "formula/complex_eval.h"
#include "formula/params.h"
#include "formula/postfix_code.h"
#include "fpfault/errflags.h"
#include "fpfault/mathhook.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/simd_level.h"
#include "render/formula_rows.h"
#include "render/imagefile.h"
#include "render/pixel_kernels.h"
#include "render/schedule.h"
#include "services/history.h"
#include "support/edge_values.h"
#include "support/evaluator_fixture.h"
#include "support/formula_texts.h"
#include "support/in_process.h"

namespace {

constexpr uint16_t enter_key = 0x1C0D;

using evaluator_test::Code;
using evaluator_test::compile;

bool same_bits(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) ||
           (std::isnan(a) && std::isnan(b));
}

// Points of the plane around the origin, with exact zeros, the unit values and far points.
std::vector<cmplx> grid(int count, double reach) {
    std::vector<cmplx> points;
    const double special[] = {0.0, -0.0, 1.0, -1.0, 0.5};
    for (const double re : special)
        for (const double im : special) points.push_back({re, im});
    for (int i = 0; static_cast<int>(points.size()) < count; ++i) {
        const double t = i * 0.6180339887498949;
        points.push_back({reach * (2.0 * (t - std::floor(t)) - 1.0),
                          reach * std::sin(i * 1.3) * std::cos(i * 0.7)});
    }
    points.push_back({1e200, 1e200});
    points.push_back({1e300, 0.0});
    points.push_back({-700.0, 3.0});
    points.push_back({710.0, 0.0});
    return points;
}

// Evaluates every point with the batch (in blocks of `lanes`, u from us) and with z_parse,
// and compares values and outcomes; false after the first difference.
bool lanes_agree(const Code& c, const std::vector<cmplx>& zs, const std::vector<cmplx>& us,
                 int lanes, const std::string& text) {
    const ComplexProgram program(c.pol.data(), c.n);
    EXPECT_TRUE(program.batchable()) << text;
    LaneBlock block(program);
    for (std::size_t first = 0; first < zs.size(); first += static_cast<std::size_t>(lanes)) {
        const int n = static_cast<int>(std::min<std::size_t>(lanes, zs.size() - first));
        for (int l = 0; l < BLOCK_LANES; ++l) {
            const std::size_t i = first + static_cast<std::size_t>(std::min(l, n - 1));
            block.z_re[l] = zs[i].re;
            block.z_im[l] = zs[i].im;
            block.u_re[l] = us[i % us.size()].re;
            block.u_im[l] = us[i % us.size()].im;
        }
        const bool redone = program.evaluate(block, n);
        EXPECT_FALSE(fp_fault_raised()) << text << ": a block leaves the fault flags clear";
        for (int l = 0; l < n; ++l) {
            const std::size_t i = first + static_cast<std::size_t>(l);
            const cmplx want = z_parse(c.pol.data(), zs[i], us[i % us.size()], c.n);
            const bool failed = ERR == 1;
            const bool over_flow = OVER_flow == 1;
            std::feclearexcept(FE_ALL_EXCEPT);
            const bool same = same_bits(block.r_re[l], want.re) &&
                              same_bits(block.r_im[l], want.im) &&
                              (redone && block.failed[l]) == failed &&
                              (redone && block.over_flow[l]) == over_flow;
            EXPECT_TRUE(same) << text << " at z = (" << zs[i].re << ", " << zs[i].im << "), u = ("
                              << us[i % us.size()].re << ", " << us[i % us.size()].im
                              << "): z_parse (" << want.re << ", " << want.im << ") ERR " << failed
                              << "; batch (" << block.r_re[l] << ", " << block.r_im[l] << ") ERR "
                              << block.failed[l];
            if (!same) return false;
        }
    }
    return true;
}

// The records of a row by formula_count, pixel by pixel, and the flags it leaves.
struct Row {
    std::vector<FormulaPixel> pixels;
    int err = 0, over_flow = 0;
};
Row row_by_pixel(const FormulaIteration& it, const std::vector<cmplx>& z0,
                 const std::vector<cmplx>& u0) {
    Row row;
    for (std::size_t i = 0; i < z0.size(); ++i) {
        row.pixels.push_back(formula_count(it, z0[i], u0[i]));
        if (row.pixels.back().abandoned) break;
    }
    row.err = ERR;
    row.over_flow = OVER_flow;
    return row;
}

// A row of the formula-driven renderer as dr_Nmandel (7) or dr_Njulia (6) starts its pixels.
void row_starts(int kind, const std::vector<cmplx>& points, std::vector<cmplx>& z0,
                std::vector<cmplx>& u0) {
    z0.clear();
    u0.clear();
    for (const cmplx p : points) {
        z0.push_back(kind == 7 ? cmplx{0.0, 0.0} : p);
        u0.push_back(kind == 7 ? p : cmplx{1000.0, 0.0});
    }
}

// Compares formula_row with formula_count over the points for the kind and the current DIV,
// SIKIT, NEWTON and RPLIMIT; false after the first difference.
bool rows_agree(const Code& c, int kind, const std::vector<cmplx>& points, int lanes,
                const std::string& text) {
    const FormulaIteration it{
        c.pol.data(), c.n, DIV, SIKIT * SIKIT, NEWTON * NEWTON, kind == 7 ? RPLIMIT - 1 : RPLIMIT};
    std::vector<cmplx> z0, u0;
    row_starts(kind, points, z0, u0);
    const Row want = row_by_pixel(it, z0, u0);
    std::feclearexcept(FE_ALL_EXCEPT);
    ERR = OVER_flow = DENOMIERR = 1;
    std::vector<FormulaPixel> got(points.size(), FormulaPixel{7777, false});
    formula_row(ComplexProgram(c.pol.data(), c.n), it, z0.data(), u0.data(),
                static_cast<int>(points.size()), got.data(), lanes);
    EXPECT_FALSE(fp_fault_raised()) << text;
    EXPECT_EQ(ERR, want.err) << text << ": ERR after the row is the last pixel's";
    EXPECT_EQ(OVER_flow, want.over_flow) << text;
    EXPECT_EQ(DENOMIERR, 0) << text;
    for (std::size_t i = 0; i < want.pixels.size(); ++i) {
        const bool same =
            got[i].record == want.pixels[i].record && got[i].abandoned == want.pixels[i].abandoned;
        EXPECT_TRUE(same) << text << " pixel " << i << " at (" << points[i].re << ", "
                          << points[i].im << "): formula_count " << want.pixels[i].record
                          << (want.pixels[i].abandoned ? " abandoned" : "") << ", formula_row "
                          << got[i].record << (got[i].abandoned ? " abandoned" : "");
        if (!same) return false;
    }
    return true;
}

// Compares complex_values with complex_value, point by point, for the complex map of text;
// false after the first difference.
bool map_values_agree(const std::string& text, const std::vector<cmplx>& points) {
    Code c;
    if (!compile(text, c) || FRACTAL != 9) {
        ADD_FAILURE() << text << " is not the code of a complex map";
        return false;
    }
    std::vector<PlaneValue> want;
    for (const cmplx p : points) want.push_back(complex_value(c.pol.data(), c.n, p.re, p.im));
    const int err = ERR;
    std::feclearexcept(FE_ALL_EXCEPT);
    std::vector<PlaneValue> got(points.size());
    complex_values(ComplexProgram(c.pol.data(), c.n), points.data(),
                   static_cast<int>(points.size()), got.data());
    EXPECT_EQ(ERR, err) << text << ": ERR after the points is the last one's";
    for (std::size_t i = 0; i < points.size(); ++i) {
        const bool same = got[i].status == want[i].status && got[i].ival == want[i].ival;
        EXPECT_TRUE(same) << text << " at (" << points[i].re << ", " << points[i].im
                          << "): complex_value " << want[i].ival << ", complex_values "
                          << got[i].ival;
        if (!same) return false;
    }
    return ERR == err;
}

// Each test runs at every SIMD level, since the batch evaluator's groups of lanes have the
// width of the level's vectors.
class FormulaBatch : public evaluator_test::EvaluatorTest,
                     public ::testing::WithParamInterface<SimdLevel> {
protected:
    void SetUp() override {
        if (!simd_level_supported(GetParam())) GTEST_SKIP() << "the processor lacks this level";
        EvaluatorTest::SetUp();
        saved_ = simd_level();
        set_simd_level(GetParam());
    }
    void TearDown() override {
        set_simd_level(saved_);
        EvaluatorTest::TearDown();
    }

private:
    SimdLevel saved_ = SimdLevel::scalar;
};

// Every built-in formula of the formula-driven kinds, its rows at the start view's scale.
TEST_P(FormulaBatch, BuiltInFormulaRowsAgreeWithFormulaCount) {
    int formulas = 0;
    for (const char* text : builtin_formulas) {
        Code c;
        ASSERT_TRUE(compile(text, c)) << text;
        if (FRACTAL != 6 && FRACTAL != 7) continue;
        ++formulas;
        const int kind = FRACTAL;
        const std::vector<cmplx> points = grid(150, 2.5);
        ASSERT_TRUE(lanes_agree(c, points, points, BLOCK_LANES, text));
        ASSERT_TRUE(rows_agree(c, kind, points, BLOCK_LANES, text));
        ASSERT_TRUE(rows_agree(c, kind, points, LANE_GROUP, text));
    }
    EXPECT_EQ(formulas, 13);
}

// Formulas of every operation, faults and power rules, with the lane evaluations and rows.
const char* const hand_picked[] = {
    ":MD[z*z+u]",
    ":MD[z/(z*z-z)+u]",
    ":MD[1/(z-z)+u]",
    ":MD[z^2+u]",
    ":MD[z^3+u]",
    ":MD[z^64+u]",
    ":MD[z^65+u]",
    ":MD[z^2.5+u]",
    ":MD[z^(1+1)+u]",
    ":MD[z^(0-2)+u]",
    ":MD[z^i+u]",
    ":MD[u^z]",
    ":MD[exp(z*100)+u]",
    ":MD[exp(u*999)]",
    ":MD[ln(z)+u]",
    ":MD[ln(u)]",
    ":MD[sqrt(z)+u]",
    ":MD[sqrt(u)*sqrt(z-u)]",
    ":MD[abs(z)+cnj(u)]",
    ":MD[abs(u*i)/cnj(z+1)]",
    ":MD[sin(z)+cos(u)*tan(z)]",
    ":MD[sinh(z)-cosh(u)+tanh(z*u)]",
    ":MD[z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z*z+u]",
    ":MD[(z+u)/(u-z)+pi*e]",
    ":MD[2(z+1)]",
    ":MD[1/(u*u)+z]",
    ":MD[exp(0-u*u)+z]",
    ":MD[u(z/0)]",
    ":MD[999]",
    ":JD[z*z-0.75+0.2*i]",
    ":JN[z-(z*z*z-1)/(3*z*z)]",
    ":MB[z-(exp(z)-i)/exp(z)+u]",
};

TEST_P(FormulaBatch, HandPickedFormulasAgreeLaneByLaneAndRowByRow) {
    for (const char* text : hand_picked) {
        Code c;
        ASSERT_TRUE(compile(text, c)) << text;
        const int kind = FRACTAL;
        const std::vector<cmplx> points = grid(100, 2.0);
        for (const int lanes : {LANE_GROUP, 24, BLOCK_LANES})
            ASSERT_TRUE(lanes_agree(c, points, points, lanes, text));
        for (const int div : {0, 1, 2}) {
            DIV = div;
            ASSERT_TRUE(rows_agree(c, kind, points, BLOCK_LANES, text));
            ASSERT_TRUE(rows_agree(c, kind, points, 16, text));
        }
    }
}

// Which formulas the polynomial row kernel takes: sums, differences, products and unrolled
// whole powers of z, u and constants (i among them). A polynomial one agrees with
// formula_count at each limit, radius and test, through overflows of every kind: of the
// iterate, of a huge constant in some lanes and of a constant that is NaN in every lane.
TEST_P(FormulaBatch, PolynomialFormulasTakeTheirKernelAndAgreeWithFormulaCount) {
    struct Case {
        const char* text;
        bool polynomial;
        int limit = 0;  // RPLIMIT below what a formula can ask, or 0 for the formula's
    };
    const Case cases[] = {
        {":MD[z*z+u]", true, 1},
        {":MD[z*z+u]", true, 2},
        {":JD[z*z*z+u]", true, 1},
        {":MD[z*z*z+u]+rp(500)", true},
        {":MD[z^3+u]+(>1e300)+rp(60)", true},
        {":JD[z*z+0.3]+rp(2000)", true},
        {":JD[z*z+0.3]+(>1e300)", true, 3},
        {":MD[z^5-z*u+3]+(>1.3e154)+rp(40)", true},
        {":MD[z*z*999*999*999+u]+rp(30)", true},
        {":MD[z*z+u*999^60]+rp(20)", true},
        {":MD[z+999^64*999^64*0]", true},
        {":MB[z*z*z-u]+(<0.001)+rp(100)", true},
        {":JB[z*z-0.75+0.2*i]+(<0.0001)+rp(300)", true},
        {":MN[z*z*z*0.5+u*0.5]+(<0.000001)+rp(200)", true},
        {":MD[u-z*z]+rp(300)", true},
        {":MD[u+z^7]+(>1e300)+rp(90)", true},
        {":JD[z*(z*z)-0.4]+(>1e300)+rp(90)", true},
        {":JB[z*z+(0.3+0.5*i)]+(<0.001)+rp(200)", true},
        {":JN[pi*0.25-z^4]+(<0.0001)+rp(120)", true},
        {":MD[u]", true},
        {":MD[z-z+1]", true, 3},
        {":MD[z/(z*z-z)+u]", false},
        {":MD[1/z+u]", false},
        {":MD[sqrt(z)+u]", false},
        {":MD[exp(z)+u]", false},
        {":MD[sin(z)*z+u]", false},
        {":MD[abs(z)+u]", false},
        {":MD[cnj(z)*z+u]", false},
        {":MD[z^65+u]", false},
        {":MD[z^2.5+u]", false},
        {":MD[z^(1+1)+u]", false},
        {":MD[z^u]", false},
    };
    for (const Case& k : cases) {
        Code c;
        ASSERT_TRUE(compile(k.text, c)) << k.text;
        if (k.limit != 0) RPLIMIT = static_cast<uint16_t>(k.limit);
        const ComplexProgram program(c.pol.data(), c.n);
        EXPECT_TRUE(program.batchable()) << k.text;
        EXPECT_EQ(program.polynomial(), k.polynomial) << k.text;
        if (!k.polynomial) continue;
        const int kind = FRACTAL;
        const std::vector<cmplx> points = grid(150, 2.5);
        for (const int lanes : {LANE_GROUP, 24, BLOCK_LANES})
            ASSERT_TRUE(rows_agree(c, kind, points, lanes, k.text));
        const int div = DIV;
        DIV = div == 1 ? 2 : 1;
        ASSERT_TRUE(rows_agree(c, kind, points, BLOCK_LANES, k.text));
    }
}

// Which polynomials are power sums, with the power, the join and the addend: z^n as z_power's
// chain however the products are grouped, u or a constant (folded from constants with the
// library's operations) on either side; and the near misses, which the general polynomial
// kernel takes. Folding a constant leaves the fault flags as they were.
TEST_P(FormulaBatch, PowerSumsAreRecognised) {
    using Join = ComplexProgram::PowerSum::Join;
    constexpr Join plus = Join::plus, minus = Join::minus, from = Join::from;
    struct Case {
        const char* text;
        int power;  // 0: not a power sum
        Join join;
        bool of_u;
        cmplx constant;
    };
    const cmplx i{0.0, 1.0};
    const Case cases[] = {
        {":MD[z*z+u]", 2, plus, true, {}},
        {":MD[u+z*z]", 2, plus, true, {}},
        {":MD[z*z-u]", 2, minus, true, {}},
        {":MD[u-z*z]", 2, from, true, {}},
        {":MD[z^2+u]", 2, plus, true, {}},
        {":MD[z*z*z+u]", 3, plus, true, {}},
        {":MD[z*(z*z)-u]", 3, minus, true, {}},
        {":MD[z^2*z*z+u]", 4, plus, true, {}},
        {":MD[z^64+u]", 64, plus, true, {}},
        {":JD[z*z+0.3]", 2, plus, false, {0.3, 0.0}},
        {":JD[pi-z^3]", 3, from, false, {postfix::PI, 0.0}},
        {":JD[z*z+i]", 2, plus, false, i},
        {":JD[z*z+(0.3+0.2*i)]", 2, plus, false, c_add({0.3, 0.0}, c_mul({0.2, 0.0}, i))},
        {":JD[z^5-999^3/1]", 0, plus, false, {}},
        {":JD[z^5-999^3]", 5, minus, false, c_powchain({999.0, 0.0}, 3)},
        {":MD[z*z-0.75+u]", 0, plus, false, {}},
        {":MD[(z*z)*(z*z)+u]", 0, plus, false, {}},
        {":MD[z^2^2+u]", 0, plus, false, {}},
        {":MD[z*z*u]", 0, plus, false, {}},
        {":MD[z*z+z]", 0, plus, false, {}},
        {":MD[z+u]", 0, plus, false, {}},
        {":MD[z*z]", 0, plus, false, {}},
        {":MD[z*z+u*u]", 0, plus, false, {}},
        {":MD[z*z+999^60*999^60]", 0, plus, false, {}},
        {":MD[z/(z*z)+u]", 0, plus, false, {}},
    };
    for (const Case& k : cases) {
        Code c;
        ASSERT_TRUE(compile(k.text, c)) << k.text;
        std::feclearexcept(FE_ALL_EXCEPT);
        const ComplexProgram program(c.pol.data(), c.n);
        EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0) << k.text;
        ComplexProgram::PowerSum sum{};
        const bool is_sum = program.power_sum(sum);
        EXPECT_EQ(is_sum, k.power != 0) << k.text;
        if (!is_sum) continue;
        EXPECT_EQ(sum.power, k.power) << k.text;
        EXPECT_EQ(sum.join, k.join) << k.text;
        EXPECT_EQ(sum.of_u, k.of_u) << k.text;
        if (!k.of_u) {
            EXPECT_TRUE(same_bits(sum.constant.re, k.constant.re) &&
                        same_bits(sum.constant.im, k.constant.im))
                << k.text << ": (" << sum.constant.re << ", " << sum.constant.im << ")";
        }
    }
}

// Rows of every length from 1 to two blocks and more, so that lanes run dry at every place;
// a cube at a limit whose rows run in the lane engine, whose last points move into fewer
// vectors as lanes run dry.
TEST_P(FormulaBatch, RowsOfEveryLength) {
    for (const char* text : {":MD[z/(z*z-z)+u]+rp(40)", ":MD[z*z*z-u]+rp(40)",
                             ":MD[z*z*z-u]+rp(300)", ":JD[z*z+0.3]+rp(40)"}) {
        Code c;
        ASSERT_TRUE(compile(text, c));
        const int kind = FRACTAL;
        const std::vector<cmplx> all = grid(140, 2.0);
        for (std::size_t n = 1; n <= all.size(); n += (n < 20 ? 1 : 7)) {
            const std::vector<cmplx> points(all.begin(), all.begin() + static_cast<long>(n));
            const std::string what = std::string(text) + ", row of " + std::to_string(n);
            ASSERT_TRUE(rows_agree(c, kind, points, BLOCK_LANES, what));
            ASSERT_TRUE(rows_agree(c, kind, points, LANE_GROUP, what));
        }
    }
}

// Rows of power sums with starts that are not finite among finite ones, first, last and
// alone, and rows whose last pixel fails: ERR after the row is the last pixel's, whichever
// evaluator computed it.
TEST_P(FormulaBatch, PowerSumRowsWithStartsNotFinite) {
    const double inf = HUGE_VAL;
    const double nan = std::nan("");
    std::vector<cmplx> mixed = grid(60, 2.0);
    mixed.insert(mixed.begin(), {inf, 0.0});
    mixed.insert(mixed.begin() + 17, {0.5, nan});
    mixed.insert(mixed.begin() + 40, {-inf, -inf});
    std::vector<cmplx> last_not_finite = mixed;
    last_not_finite.push_back({nan, 1.0});
    std::vector<cmplx> last_fails = mixed;
    last_fails.push_back({710.0, 0.0});  // overflows before its |z|^2 passes the radius
    const std::vector<cmplx> rows[] = {mixed, last_not_finite, last_fails, {{inf, inf}}};
    for (const char* text : {":MD[z*z+u]+(>1e300)+rp(50)", ":JD[z^3+0.3]+(>1e300)+rp(50)",
                             ":JB[u-z*z]+(<0.001)+rp(50)"}) {
        Code c;
        ASSERT_TRUE(compile(text, c)) << text;
        const int kind = FRACTAL;
        for (const std::vector<cmplx>& row : rows)
            for (const int lanes : {LANE_GROUP, BLOCK_LANES})
                ASSERT_TRUE(rows_agree(c, kind, row, lanes, text));
    }
}

// Points of a view, row after row, as one row of the renderer: columns x rows of them.
std::vector<cmplx> view(int columns, int rows, double x0, double x1, double y0, double y1) {
    std::vector<cmplx> points;
    for (int m = 0; m < rows; ++m)
        for (int l = 0; l < columns; ++l)
            points.push_back({x0 + (x1 - x0) * l / columns, y0 + (y1 - y0) * m / rows});
    return points;
}

// Rows of power sums whose points finish within a few steps, most at the first: every limit
// about the ends of blocks of eight steps; escape radii at which a point's later steps
// overflow in its lane while others go on, and one past which a row's iterates could fail
// (there a step at a time); a start that is not finite and a far start among the points.
TEST_P(FormulaBatch, PowerSumRowsThatFinishWithinAFewSteps) {
    const std::vector<cmplx> wide = view(37, 9, -3.0, 1.5, -1.6, 1.6);
    std::vector<cmplx> with_gap = wide;
    with_gap.insert(with_gap.begin() + 100, {HUGE_VAL, 0.0});
    std::vector<cmplx> with_far = wide;
    with_far.insert(with_far.begin() + 200, {1e200, -3.0});
    const std::vector<cmplx> rows[] = {wide, with_gap, with_far,
                                       view(320, 1, -2.25, 0.75, 0.3, 0.3)};
    const char* const formulas[] = {
        ":JD[z*z+0.3]",
        ":JD[z*z*z+0.3]",
        ":JD[z^5-0.2]",
        ":JD[0.3-z*z]",
        ":MD[z*z+u]",
        ":MD[z*z*z-u]",
        ":MD[u-z^4]",
        ":JD[z*z+0.3]+(>1e70)",
        ":MD[z^3+u]+(>1e45)",
        ":JD[z^64+0.3]+(>50)",
        ":JD[z*z+0.3]+(>1e150)",
    };
    for (const char* text : formulas) {
        Code c;
        ASSERT_TRUE(compile(text, c)) << text;
        const int kind = FRACTAL;
        for (const int limit : {1, 2, 7, 8, 9, 16, 17, 300}) {
            RPLIMIT = static_cast<uint16_t>(limit);
            const std::string what = std::string(text) + " at rp(" + std::to_string(limit) + ")";
            for (const std::vector<cmplx>& row : rows)
                for (const int lanes : {LANE_GROUP, 24, BLOCK_LANES})
                    ASSERT_TRUE(rows_agree(c, kind, row, lanes, what));
        }
    }
}

// One lane of a block faulting among lanes that do not; and every lane faulting.
TEST_P(FormulaBatch, OneLaneOrEveryLaneFaulting) {
    Code c;
    ASSERT_TRUE(compile(":MD[u/(z-1)]", c));
    std::vector<cmplx> zs(BLOCK_LANES, cmplx{0.25, 0.5});
    zs[37] = {1.0, 0.0};
    ASSERT_TRUE(lanes_agree(c, zs, zs, BLOCK_LANES, "one lane divides by zero"));
    const ComplexProgram program(c.pol.data(), c.n);
    LaneBlock block(program);
    for (int l = 0; l < BLOCK_LANES; ++l) {
        block.z_re[l] = zs[static_cast<std::size_t>(l)].re;
        block.z_im[l] = zs[static_cast<std::size_t>(l)].im;
        block.u_re[l] = 2.0;
    }
    ASSERT_TRUE(program.evaluate(block, BLOCK_LANES));
    for (int l = 0; l < BLOCK_LANES; ++l) EXPECT_EQ(block.failed[l], l == 37) << "lane " << l;

    const std::vector<cmplx> ones(BLOCK_LANES + 3, cmplx{1.0, 0.0});
    ASSERT_TRUE(lanes_agree(c, ones, ones, BLOCK_LANES, "every lane divides by zero"));
    Code every;
    ASSERT_TRUE(compile(":MD[ln(z)+u]", every));
    const std::vector<cmplx> points = grid(70, 2.0);
    ASSERT_TRUE(rows_agree(every, 7, points, BLOCK_LANES, "log of the start value 0"));
}

TEST_P(FormulaBatch, GeneratedFormulasAgreeWithZParse) {
    formula_texts::TextGenerator generator(20261221u);
    const std::vector<cmplx> points = grid(40, 3.0);
    const std::vector<cmplx> us = {{0.3, -0.2}, {1000.0, 0.0}, {0.0, 0.0}, {-1.5, 2.0}};
    int compared = 0;
    for (int round = 0; round < 3000 && compared < 600; ++round) {
        const std::string text = ":MD[" + generator.expression(3, true) + "]";
        Code c;
        if (!compile(text, c) || !ComplexProgram(c.pol.data(), c.n).batchable()) continue;
        ++compared;
        ASSERT_TRUE(lanes_agree(c, points, us, LANE_GROUP * 3, text));
    }
    EXPECT_GE(compared, 600);
}

// Every entry of the complex language at random points near the edges of the double range,
// both parts of z and u drawn there: lane by lane against z_parse, and as rows of Julia sets
// starting at the points and of Mandelbrot sets at them, with an escape radius past the
// squares' overflow, against formula_count, and as complex maps against complex_value. A block
// mixes lanes that fault with lanes that do not, so a fault that a block misses shows as a lane
// that differs.
TEST_P(FormulaBatch, EveryEntryAgreesNearTheEdgesOfTheRange) {
    const char* const entries[] = {
        "z+u",         "z-u",     "z*u",         "z*z",           "z/u",           "u/z",
        "z^2",         "z^3",     "z^7",         "z^64",          "z^65",          "z^999",
        "z^(999*999)", "z^u",     "z^0.5",       "z^i",           "z^(0-2)",       "ln(z)",
        "exp(z)",      "abs(z)",  "sqrt(z)",     "sin(z)",        "cos(z)",        "tan(z)",
        "sinh(z)",     "cosh(z)", "tanh(z)",     "cnj(z)",        "z*i+u",         "pi*z-e*u",
        "999*z+0.5*u", "z*z+u",   "(z+u)/(z-u)", "sqrt(z*z+u*u)", "abs(z)/abs(u)", "ln(z*u)",
        "exp(z)/u",    "z/u+u/z", "sin(z*u)",    "cnj(z)*z-u",
    };
    edge_values::EdgeValues draw(20261221u);
    const auto point = [&] {
        const double re = draw.next();
        return cmplx{re, draw.next()};
    };
    for (const char* entry : entries) {
        std::vector<cmplx> zs, us;
        for (int i = 0; i < 4 * BLOCK_LANES; ++i) {
            zs.push_back(point());
            us.push_back(point());
        }
        Code c;
        const std::string text = std::string(":MD[") + entry + "]";
        ASSERT_TRUE(compile(text, c)) << text;
        ASSERT_TRUE(lanes_agree(c, zs, us, BLOCK_LANES, text));
        ASSERT_TRUE(lanes_agree(c, zs, us, LANE_GROUP * 3, text));
        for (const char* kind : {":JD[", ":MD["}) {
            const std::string row_text = kind + std::string(entry) + "]+(>1.3e154)+rp(12)";
            ASSERT_TRUE(compile(row_text, c)) << row_text;
            ASSERT_TRUE(rows_agree(c, FRACTAL, zs, BLOCK_LANES, row_text));
        }
        ASSERT_TRUE(map_values_agree(std::string(":CX<") + entry + ">", zs));
    }
}

// Pixel (204, 145) of :MN[z*z+u]+rp(11) at the start view: its last evaluation squares z =
// (1.29e154, 6.0e153) into (1.29e308, 1.54e308), finite at every step of the product, while the
// sum of the squares of z, which the product does not compute, would overflow. The evaluation is
// no error, so the pixel is interior, with the per-pixel and the batch evaluator alike.
TEST_P(FormulaBatch, ProductNearOverflowIsNoError) {
    Code c;
    ASSERT_TRUE(compile(":MN[z*z+u]+rp(11)", c));
    const FormulaIteration it{c.pol.data(), c.n, DIV, SIKIT * SIKIT, NEWTON * NEWTON, RPLIMIT - 1};
    ASSERT_EQ(it.last, 10);
    const cmplx u{plane_x(204, 200, 60), plane_y(145, 260, 60)};
    cmplx z{0.0, 0.0};
    for (int step = 0; step < it.last; ++step) z = z_parse(c.pol.data(), z, u, c.n);
    ASSERT_EQ(ERR, 0);
    ASSERT_GT(z.re * z.re + z.im * z.im, DBL_MAX);
    std::feclearexcept(FE_ALL_EXCEPT);
    const cmplx last = z_parse(c.pol.data(), z, u, c.n);
    EXPECT_EQ(ERR, 0);
    const cmplx want = c_add(c_mul(z, z), u);
    EXPECT_TRUE(same_bits(last.re, want.re) && same_bits(last.im, want.im));
    EXPECT_GT(last.im, 1e308);
    EXPECT_EQ(formula_count(it, {0.0, 0.0}, u).record, REC_INTERIOR);
    ASSERT_TRUE(rows_agree(c, 7, {u}, BLOCK_LANES, "pixel (204, 145)"));
}

// A formula z_parse cannot run is evaluated pixel by pixel up to the first pixel, which is
// abandoned with the message, and so is the rest of the row.
TEST_P(FormulaBatch, FormulaThatCannotRunIsAbandonedAtItsFirstPixel) {
    Code c;
    ASSERT_TRUE(compile(":MD[x*z+u]", c));
    const ComplexProgram program(c.pol.data(), c.n);
    EXPECT_FALSE(program.batchable());
    const std::vector<cmplx> points = grid(10, 1.0);
    std::vector<cmplx> z0, u0;
    row_starts(7, points, z0, u0);
    const FormulaIteration it{c.pol.data(), c.n, 1, 4.0, 1e-14, 79};
    std::vector<FormulaPixel> got(points.size(), FormulaPixel{7777, false});
    platform::key_push(enter_key);
    platform::key_push(enter_key);
    formula_row(program, it, z0.data(), u0.data(), static_cast<int>(points.size()), got.data());
    EXPECT_EQ(FUNCERR, 1);
    EXPECT_EQ(platform::key_queue_size(), 1) << "one message, one key";
    EXPECT_EQ(platform::console_row_text(2).substr(29), "Abnormal. Push any key!!");
    for (const FormulaPixel& p : got) EXPECT_TRUE(p.abandoned);
}

TEST_P(FormulaBatch, ComplexMapValuesAgreeWithComplexValue) {
    const char* const texts[] = {":CX<z>",          ":CX<1/z>",
                                 ":CX<exp(z*300)>", ":CX<z*z*999*999*999>",
                                 ":CX<ln(z)*u>",    ":CX<sqrt(z)+z^3>"};
    for (const char* text : texts) ASSERT_TRUE(map_values_agree(text, grid(133, 4.0)));
}

}  // namespace

namespace {

// FUNCERR left set from before abandons the row at its first pixel, as formula_count does.
TEST_P(FormulaBatch, FuncerrSetBeforeTheRowAbandonsIt) {
    Code c;
    ASSERT_TRUE(compile(":MD[z*z+u]", c));
    const std::vector<cmplx> points = grid(12, 1.0);
    std::vector<cmplx> z0, u0;
    row_starts(7, points, z0, u0);
    const FormulaIteration it{c.pol.data(), c.n, 1, 4.0, 1e-14, 79};
    std::vector<FormulaPixel> got(points.size(), FormulaPixel{7777, false});
    FUNCERR = 1;
    formula_row(ComplexProgram(c.pol.data(), c.n), it, z0.data(), u0.data(),
                static_cast<int>(points.size()), got.data());
    EXPECT_TRUE(formula_count(it, z0[0], u0[0]).abandoned);
    for (const FormulaPixel& p : got) EXPECT_TRUE(p.abandoned);
    std::vector<PlaneValue> values(points.size());
    complex_values(ComplexProgram(c.pol.data(), c.n), points.data(),
                   static_cast<int>(points.size()), values.data());
    for (const PlaneValue& v : values) EXPECT_EQ(v.status, PlaneValue::abandoned);
}

INSTANTIATE_TEST_SUITE_P(Levels, FormulaBatch,
                         ::testing::Values(SimdLevel::scalar, SimdLevel::avx2, SimdLevel::avx512),
                         [](const ::testing::TestParamInfo<SimdLevel>& level) {
                             return std::string(simd_level_name(level.param));
                         });

}  // namespace
