// Tests of the real and the complex evaluator on compiled formulas and hand-made postfix code:
// values, series, error flags, messages, and malformed code that must fail cleanly.
#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "complex/cmplx.h"
#include "formula/compiler.h"
#include "formula/complex_eval.h"
#include "formula/params.h"
#include "formula/real_eval.h"
#include "fpfault/errflags.h"
#include "fpfault/mathhook.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "support/in_process.h"

namespace {

// Runs the real evaluator parse and the complex evaluator z_parse on short postfix programs and
// checks the value, the flags ERR, DENOMIERR, OVER_flow and FUNCERR, and the console message. A
// program comes either from typed text through compile or from hand-written entries through code,
// and both give a Code whose array and count go to the evaluator. The flags, FRACTAL, the console,
// the key queue and the floating-point fault flags are shared global state, so the fixture resets
// the program before a test and flushes keys and fault flags after it. A test that expects a
// message must queue its key before the evaluation.
constexpr uint16_t enter_key = 0x1C0D;

struct Code {
    // Entries are counted from 1, so pol[0] goes unused and the largest count that fits is POLMAX
    // - 1.
    std::array<double, POLMAX> pol{};
    int16_t n = 0;
};

// Compiles typed text as the shell does; a key waits in case the compiler refuses the text.
Code compile(const char* text) {
    Code c;
    char normalised[FUNCMAX];
    // Only the count is kept here. Whether the text was accepted must be read from the global
    // FUNCERR, as real() and the tests that call compile directly do.
    c.n = in_process::compile_typed(text, normalised, c.pol.data()).count;
    return c;
}

// Postfix code written by hand, entries 1..n.
Code code(std::initializer_list<double> entries) {
    Code c;
    // The count is raised before it is used as the index, so the first entry lands in pol[1] and n
    // ends as the number of entries. An empty list leaves n at 0, which the empty code rows rely
    // on.
    for (double e : entries) c.pol[static_cast<size_t>(++c.n)] = e;
    return c;
}

// SetUp runs once for a test, not once for each row of a table, so loops call this to keep one
// row's flags from being taken for the next row's.
void clear_flags() {
    FUNCERR = 0;
    ERR = 0;
    DENOMIERR = 0;
    OVER_flow = 0;
}

// The console text from column 30 of a row.
std::string from_column_30(int row) {
    const std::string text = platform::console_row_text(row);
    // Columns count from 1, so column 30 is index 29. The length check is needed because substr
    // throws when the start lies beyond the end; a row of exactly 29 characters gives an empty
    // string.
    return text.size() >= 29 ? text.substr(29) : std::string();
}

class Evaluator : public ::testing::Test {
protected:
    void SetUp() override { in_process::reset_program_state(); }
    void TearDown() override {
        // Drops keys a test left unread, such as the second key of
        // UnusableSeriesBodyShowsItsMessageOnce, which would otherwise answer a message in a later
        // test.
        dos_key_flush();
        // The check has to come before feclearexcept, which would wipe the evidence. It is an
        // EXPECT, so the clearing still runs after a failure and the next test does not inherit
        // the flag.
        EXPECT_FALSE(fp_fault_raised()) << "an evaluation left a fault flag raised";
        std::feclearexcept(FE_ALL_EXCEPT);
    }
    // Compiles for the real evaluator and checks that the text was accepted.
    static Code real(const char* text) {
        Code c = compile(text);
        EXPECT_EQ(FUNCERR, 0) << text;
        // Cleared only after FUNCERR has been checked, so that whatever flags a test sees
        // afterwards come from the evaluation and not from compiling.
        clear_flags();
        return c;
    }
    // The default y suits the tests that vary x alone; only VariableYIsOnlySeenByRealMaps passes
    // its own.
    static double eval(const Code& c, double x, double y = 1000.0) {
        return parse(c.pol.data(), x, y, c.n);
    }
};

struct ValueCase {
    const char* text;
    double x;
    double expected;
};

TEST_F(Evaluator, RealValues) {
    // The expected values are exact, so they are compared with EXPECT_EQ. For example
    // x^3-5*x^2+2*x+8 at 3 is 27-45+6+8 = -4, and the two series at x = 4 give 2*4 + (0+1) = 9.
    // 2(x+1) is not a product: at x = 1 that would be 4, but the entry 2 at the bottom of the
    // stack is the result.
    const ValueCase cases[] = {
        {"{(1)(4)(k)}", 0, 10},
        {"{(0.9)(3.9)(k)}", 0, 6},  // bounds truncated to 0 and 3
        {"k/100", 0, 10},           // k outside a series is 1000
        {"3.7!", 0, 6},
        {"0!", 0, 1},
        {"x!", 5, 120},
        {"x^3-5*x^2+2*x+8", 3, -4},
        {"2^3^2", 0, 64},  // left-associative
        {"-x^2", 3, -9},
        {"2(x+1)", 1, 2},  // stack entry 1 is the result
        {"abs(x)+floor(x)+ceil(x)", -2.5, 2.5 - 3 - 2},
        {"{(2)(2)(k*x)}+{(0)(1)(k)}", 4, 9},
        {"999", 0, 999},
    };
    for (const auto& c : cases) {
        const Code code = real(c.text);
        EXPECT_EQ(eval(code, c.x), c.expected) << c.text;
        EXPECT_EQ(ERR | DENOMIERR | OVER_flow | FUNCERR, 0) << c.text;
    }
}

TEST_F(Evaluator, RealFunctionsUseTheLibraryValues) {
    const Code c = real("sinx/2+ln(x)*log(x)-exp(x)/sqrt(x)+tanh(x)*pi");
    const double x = 1.75;
    // Must keep the order of operations of the text, since the comparison is exact. ln is std::log
    // and log is std::log10; sinx/2 is the sine of x, halved.
    const double direct = std::sin(x) / 2 + std::log(x) * std::log10(x) -
                          std::exp(x) / std::sqrt(x) + std::tanh(x) * 3.141592653589793;
    EXPECT_EQ(eval(c, x), direct);
    EXPECT_EQ(ERR, 0);
}

TEST_F(Evaluator, SineSeries) {
    // Sums 31 terms, k = 0 to 30. At x = 10 the partial sums run 10, -156.67, 676.67, -1307.46, so
    // the evaluation gives up at k = 3 although the full sum would be small.
    const Code c = real("{(0)(30)((-1)^k/((2*k+1)!)*x^(2*k+1))}");
    EXPECT_DOUBLE_EQ(eval(c, 1.0), std::sin(1.0));
    EXPECT_EQ(ERR, 0);
    // At x = 10 the fourth partial sum is -1307.46..., outside -999..999.
    EXPECT_EQ(eval(c, 10.0), 1000.0);
    EXPECT_EQ(ERR, 1);
    EXPECT_EQ(FUNCERR, 0);
}

struct FlagCase {
    const char* text;
    double x;
    int err, denomierr;
};

TEST_F(Evaluator, RealErrorFlags) {
    // text, x, ERR, DENOMIERR
    const FlagCase cases[] = {
        {"1/x", 0, 1, 1},  // the evaluation stops at the failing step
        {"1/x+1", 0, 1, 1},     {"ln(x)", 0, 1, 0},
        {"log(x)", -1, 1, 0},   {"sqrt(x)", 0, 0, 0},
        {"sqrt(x)", -1, 1, 0},  {"(0-2)!", 0, 1, 0},
        {"(x)!", -0.5, 1, 0},   {"171!", 0, 1, 0},  // the product overflows
        {"x*x", 1e200, 1, 0},                       // arithmetic overflow
        {"x-x*x", 1e200, 1, 0}, {"exp(x)", 1000, 1, 0},
        {"x^0.5", -1, 1, 0},     // a library domain error
        {"(x^99)!", 999, 1, 0},  // a huge factorial ends at its overflow
    };
    // Only 1/x expects DENOMIERR along with ERR. (x)! at -0.5 must fail although cutting the
    // operand to 0 first would give 1. 171! is the first factorial beyond a double, and 999^99 is
    // still finite, about 9e296, so its factorial must stop at the overflow rather than count up
    // to the operand.
    for (const auto& c : cases) {
        const Code code = real(c.text);
        eval(code, c.x);
        EXPECT_EQ(ERR, c.err) << c.text << " at " << c.x;
        EXPECT_EQ(DENOMIERR, c.denomierr) << c.text << " at " << c.x;
        EXPECT_EQ(OVER_flow, 0) << c.text;
        EXPECT_EQ(FUNCERR, 0) << c.text;
        // The evaluator has to turn a fault into ERR and also lower the fault flag, or the fault
        // would be charged to a later calculation.
        EXPECT_FALSE(fp_fault_raised()) << c.text;
    }
    const Code s = real("sqrt(x)");
    // The table checks flags only; this checks that the accepted square root of 0 also has the
    // right value.
    EXPECT_EQ(eval(s, 0.0), 0.0);
}

TEST_F(Evaluator, LibraryOverflowLeavesTheSubstituteOnTheStack) {
    const Code c = real("exp(x)");
    // The result here is 1000000, not the 1000 that a stopped series returns, so a caller can't
    // recognise failure by the value and must test ERR.
    EXPECT_EQ(eval(c, 1000.0), 1000000.0);
    EXPECT_EQ(ERR, 1);
}

TEST_F(Evaluator, FlagsDescribeOnlyTheLastEvaluation) {
    const Code c = real("1/x");
    eval(c, 0.0);
    ASSERT_EQ(DENOMIERR, 1);
    // No clear_flags in between, on purpose: the zeros below show that parse itself resets the
    // three flags that the division by 0 had set.
    EXPECT_EQ(eval(c, 4.0), 0.25);
    EXPECT_EQ(ERR | DENOMIERR | OVER_flow, 0);
}

TEST_F(Evaluator, ReversedSeriesBoundsShowTheMessage) {
    const Code c = real("{(5)(3)(k)}");
    // The key must be queued before the call, because the message waits for it inside the
    // evaluation. The kbhit check afterwards shows that it was used up.
    platform::key_push(enter_key);
    EXPECT_EQ(eval(c, 0.0), 1000.0);
    EXPECT_EQ(FUNCERR, 1);
    EXPECT_EQ(from_column_30(2), "Item N1 is larger than N2.Push any key!!");
    EXPECT_EQ(kbhit(), 0) << "the message waits for one key";
}

TEST_F(Evaluator, UnrecognisedEntryShowsAbnormalAndEvaluationGoesOn) {
    gotoxy(1, 1);
    con_fputs("left over");
    const Code c = code({op::Z, 5, op::I});
    platform::key_push(enter_key);
    platform::key_push(enter_key);
    EXPECT_EQ(eval(c, 0.0), 5.0);
    EXPECT_EQ(FUNCERR, 1);
    EXPECT_EQ(ERR, 0);
    EXPECT_EQ(platform::console_row_text(1), "") << "rows 1 to 4 are blanked first";
    EXPECT_EQ(from_column_30(2), "Abnormal. Push any key!!");
    EXPECT_EQ(kbhit(), 0) << "each unrecognised entry waits for its own key";
}

// A series inside a series body is an entry the body cannot use: the outer series stops at it
// with its one message instead of showing it again for each of its 1000 terms.
TEST_F(Evaluator, UnusableSeriesBodyShowsItsMessageOnce) {
    const Code c = real("{(0)(999)({(1)(3)(k*x)})}");
    platform::key_push(enter_key);
    // A spare key that acts as a detector: a message for a second term would consume it as well,
    // and kbhit would then return 0.
    platform::key_push(enter_key);
    EXPECT_EQ(eval(c, 0.5), 1000.0);
    EXPECT_EQ(FUNCERR, 1);
    EXPECT_EQ(from_column_30(2), "Abnormal. Push any key!!");
    EXPECT_EQ(kbhit(), 1) << "one key for the one message, the other still waits";
}

TEST_F(Evaluator, ImageKindsOtherThanRealMapsReturnOneWithoutLookingAtTheCode) {
    const Code c = code({op::Z, op::CNJ});  // would show a message if it were evaluated
    // These kinds get the constant 1.0 from parse. Kinds 0, 3 and 8, for which it does evaluate
    // the code, are covered by the next test.
    for (int kind : {1, 2, 6, 7, 9}) {
        FRACTAL = kind;
        EXPECT_EQ(eval(c, 0.0), 1.0) << kind;
        EXPECT_EQ(FUNCERR, 0) << kind;
    }
}

TEST_F(Evaluator, VariableYIsOnlySeenByRealMaps) {
    const Code c = code({op::X, op::Y, op::ADD});
    const struct {
        int kind;
        double expected;
    } cases[] = {{3, 2.5}, {8, 2.5}, {0, 1002.0}};
    for (const auto& k : cases) {
        FRACTAL = k.kind;
        EXPECT_EQ(eval(c, 2.0, 0.5), k.expected) << k.kind;
    }
}

TEST_F(Evaluator, MalformedRealCodeFailsWithErr) {
    const struct {
        const char* name;
        Code c;
    } cases[] = {
        {"operator without operands", code({op::ADD})},
        {"operator with one operand", code({1, op::MUL})},
        {"function without operand", code({op::SIN})},
        {"empty code", code({})},
        {"series with an empty body", code({op::SERIES_START, 1, 4, op::SERIES_END})},
        {"operator without operands in a series",
         code({op::SERIES_START, 1, 4, op::ADD, op::SERIES_END})},
    };
    for (const auto& m : cases) {
        clear_flags();
        // The returned value is not checked, since only the flags are promised here. ERR without
        // FUNCERR means a quiet failure, so no key is queued, unlike the broken series in the next
        // test.
        eval(m.c, 1.0);
        EXPECT_EQ(ERR, 1) << m.name;
        EXPECT_EQ(FUNCERR, 0) << m.name;
    }
}

TEST_F(Evaluator, SeriesWithoutItsEndOrBoundsIsRefused) {
    const Code cases[] = {
        code({op::SERIES_START, 1, 4, op::K}),
        code({op::SERIES_START, 1}),
        code({op::X, op::SERIES_START}),
    };
    // The three rows lack the end mark, the second bound, and everything after the start mark.
    // Each is refused with a message and FUNCERR, so each row needs its own key.
    for (const auto& c : cases) {
        clear_flags();
        platform::key_push(enter_key);
        EXPECT_EQ(eval(c, 1.0), 1000.0);
        EXPECT_EQ(FUNCERR, 1);
        EXPECT_EQ(from_column_30(2), "Abnormal. Push any key!!");
        EXPECT_EQ(kbhit(), 0);
    }
}

TEST_F(Evaluator, FullStackAndOverlongCode) {
    Code full;
    // The largest legal count. Every entry is a plain number and nothing takes one off, so the
    // stack fills to the top and the result is entry 1, the value 1.0.
    full.n = POLMAX - 1;
    for (int i = 1; i <= full.n; ++i) full.pol[static_cast<size_t>(i)] = i;
    EXPECT_EQ(eval(full, 0.0), 1.0);
    EXPECT_EQ(ERR, 0);

    EXPECT_EQ(z_parse(full.pol.data(), {0, 0}, {0, 0}, full.n).re, 1.0);
    EXPECT_EQ(ERR, 0);

    Code overlong = code({1});
    // One more than the array can hold, as entry POLMAX would lie past its end. The evaluators
    // must reject the count itself before reading that far.
    overlong.n = POLMAX;
    eval(overlong, 0.0);
    EXPECT_EQ(ERR, 1);
    const cmplx r = z_parse(overlong.pol.data(), {0, 0}, {0, 0}, overlong.n);
    EXPECT_EQ(ERR, 1);
    EXPECT_EQ(r.re, 1000.0);
}

TEST(RealHelpers, Zero) {
    const struct {
        double n;
        int expected;
    } cases[] = {
        {1e-7, 1},
        {2e-7, 0},
        {-1e-7, 1},
        {-2e-7, 0},
        {0.0, 1},
        {1.1920928955078125e-07, 0},
        {-1.1920928955078125e-07, 0},
        {std::nextafter(1.1920928955078125e-07, 0.0), 1},
    };
    // The limit is exclusive on both sides: the value 1.1920928955078125e-07 itself is not zero,
    // while the next double below it is.
    for (const auto& c : cases) EXPECT_EQ(zero(c.n), c.expected) << c.n;
}

TEST(RealHelpers, Factorial) {
    // This test does not use the fixture, so nothing has reset ERR before it.
    ERR = 0;
    EXPECT_EQ(fact(5), 120.0);
    EXPECT_EQ(fact(3.7), 6.0);
    EXPECT_EQ(fact(0), 1.0);
    EXPECT_EQ(fact(170), 7.257415615307994e306);
    EXPECT_EQ(ERR, 0);
    // A negative operand returns 1, the same as 0!, so only ERR tells the two apart.
    EXPECT_EQ(fact(-1), 1.0);
    EXPECT_EQ(ERR, 1);
    ERR = 0;
    // The loop has to end once the product is infinite, as 1e300 steps would never finish. fact
    // returns the infinity with a fault recorded, and does not put in a substitute value.
    EXPECT_TRUE(std::isinf(fact(1e300)));
    EXPECT_TRUE(fp_fault_taken());
}

// ---- complex evaluator ----

struct ComplexCase {
    const char* name;
    Code c;
    cmplx z, u;
    cmplx expected;
};

// Stricter than ==, which treats 0.0 and -0.0 as equal. The parts are compared one at a time, so
// only the two doubles count.
bool same_bits(cmplx a, cmplx b) {
    return std::memcmp(&a.re, &b.re, sizeof(double)) == 0 &&
           std::memcmp(&a.im, &b.im, sizeof(double)) == 0;
}

TEST_F(Evaluator, ComplexValues) {
    const ComplexCase cases[] = {
        {"z*z+u", code({op::Z, op::Z, op::MUL, op::U, op::ADD}), {1, 2}, {0.5, -1}, {-2.5, 3}},
        {"abs(z)", code({op::Z, op::ABS}), {3, 4}, {}, {5, 0}},
        {"cnj(z)", code({op::Z, op::CNJ}), {3, 4}, {}, {3, -4}},
        {"i*i", code({op::I, op::I, op::MUL}), {}, {}, {-1, 0}},
        {"999", code({999}), {}, {}, {999, 0}},
        {"2(z+1)", code({op::Z, 1, op::ADD, 2}), {1, 1}, {}, {2, 1}},
        {"z/u", code({op::Z, op::U, op::DIVIDE}), {1, 0}, {0, 1}, {0, -1}},
    };
    // In the first row (1+2i)^2 is -3+4i, and adding 0.5-i gives -2.5+3i. In 2(z+1) the trailing 2
    // stays unused on top, so the result is z+1 = 2+i from the bottom of the stack.
    for (const auto& c : cases) {
        const cmplx r = z_parse(c.c.pol.data(), c.z, c.u, c.c.n);
        EXPECT_EQ(r.re, c.expected.re) << c.name;
        EXPECT_EQ(r.im, c.expected.im) << c.name;
        EXPECT_EQ(ERR | FUNCERR | OVER_flow, 0) << c.name;
    }
    // e^(pi*i) is -1, but pi is rounded, so the imaginary part is only close to 0. The temporary
    // Code lives until the end of the full statement, which keeps the data pointer valid during
    // the call.
    const cmplx e = z_parse(code({op::E, op::PI, op::I, op::MUL, op::POW}).pol.data(), {}, {}, 5);
    EXPECT_DOUBLE_EQ(e.re, -1.0);
    EXPECT_NEAR(e.im, 0.0, 1e-15);
}

TEST_F(Evaluator, CompiledComplexFormula) {
    const Code c = compile(":MD[z*z+u]");
    ASSERT_EQ(FUNCERR, 0);
    // The :MD form makes the compiler set FRACTAL to 7, one of the kinds for which parse returns 1
    // without evaluating, so this code is run through z_parse.
    ASSERT_EQ(FRACTAL, 7);
    const cmplx r = z_parse(c.pol.data(), {1, 2}, {0.5, -1}, c.n);
    EXPECT_EQ(r.re, -2.5);
    EXPECT_EQ(r.im, 3.0);
}

TEST_F(Evaluator, WholePowersAreRepeatedProductsBitForBit) {
    const cmplx zs[] = {{1.1, 0.3}, {-0.7, 1.9}, {0.1, -0.2}, {123.456, 7.89}};
    for (const cmplx z : zs) {
        const cmplx sq = z_parse(code({op::Z, 2, op::POW}).pol.data(), z, {}, 3);
        EXPECT_TRUE(same_bits(sq, c_mul(z, z))) << c_string(z);
        const cmplx sq2 = z_parse(code({op::Z, op::Z, op::MUL}).pol.data(), z, {}, 3);
        EXPECT_TRUE(same_bits(sq, sq2)) << c_string(z);
        const cmplx cube = z_parse(code({op::Z, 3, op::POW}).pol.data(), z, {}, 3);
        // The grouping matters: the cube is (z*z)*z, and z*(z*z) could round differently in the
        // last bit.
        EXPECT_TRUE(same_bits(cube, c_mul(c_mul(z, z), z))) << c_string(z);
        EXPECT_EQ(ERR, 0);
    }
}

TEST_F(Evaluator, OtherPowersGoThroughCpow) {
    const cmplx z{1.3, -0.4};
    const struct {
        const char* name;
        Code c;
        cmplx exponent;
    } cases[] = {
        {"z^2.5", code({op::Z, 2.5, op::POW}), {2.5, 0}},
        {"z^0.5", code({op::Z, 0.5, op::POW}), {0.5, 0}},
        {"z^1", code({op::Z, 1, op::POW}), {1, 0}},
        {"z^(0-2)", code({op::Z, 0, 2, op::SUB, op::POW}), {-2, 0}},
        {"z^i", code({op::Z, op::I, op::POW}), {0, 1}},
    };
    // The product rule leaves out fractions, 1, negative and imaginary exponents. The -2 is built
    // as 0-2 because a negative number is not a plain entry in general: -1 is refused as
    // unrecognised further down.
    for (const auto& c : cases) {
        const cmplx r = z_parse(c.c.pol.data(), z, {}, c.c.n);
        EXPECT_TRUE(same_bits(r, c_pow(z, c.exponent))) << c.name;
        EXPECT_EQ(ERR, 0) << c.name;
    }
    // A whole exponent reached through c_pow differs from the product in the last bits, which
    // is why the rule matters.
    const cmplx w{1.5, 0.25};
    EXPECT_FALSE(same_bits(c_pow(w, {2, 0}), c_mul(w, w)));
}

TEST_F(Evaluator, ComplexFailuresReturnTheErrorResult) {
    const struct {
        const char* name;
        Code c;
        cmplx z;
    } cases[] = {
        {"z/0", code({op::Z, 0, op::DIVIDE}), {1, 1}},
        {"ln(z) at 0", code({op::Z, op::LN}), {0, 0}},
        {"0^2.5", code({op::Z, 2.5, op::POW}), {0, 0}},
        {"z*z overflow", code({op::Z, op::Z, op::MUL}), {1e200, 1e200}},
        {"z^2 overflow", code({op::Z, 2, op::POW}), {1e200, 1e200}},
        {"exp(z) overflow", code({op::Z, op::EXP}), {1000, 0}},
        {"sqrt(0)", code({op::Z, op::SQRT}), {0, 0}},
        {"z^(999*999*999) overflow",
         code({op::Z, 999, 999, op::MUL, 999, op::MUL, op::POW}),
         {2, 0}},
        {"missing operand", code({op::Z, op::ADD}), {1, 1}},
        {"missing function operand", code({op::SIN}), {1, 1}},
        {"empty code", code({}), {1, 1}},
    };
    for (const auto& c : cases) {
        // Set beforehand so that the check for 0 below proves that z_parse clears it. Even z/0
        // reports ERR alone, whereas 1/x in the real evaluator sets DENOMIERR too. The square root
        // of 0 also fails here, though the real evaluator accepts it.
        DENOMIERR = 1;
        const cmplx r = z_parse(c.c.pol.data(), c.z, {0.5, 0.5}, c.c.n);
        EXPECT_EQ(r.re, 1000.0) << c.name;
        EXPECT_EQ(r.im, 0.0) << c.name;
        EXPECT_EQ(ERR, 1) << c.name;
        EXPECT_EQ(DENOMIERR, 0) << c.name;
        EXPECT_EQ(OVER_flow, 0) << c.name;
        EXPECT_EQ(FUNCERR, 0) << c.name;
        EXPECT_FALSE(fp_fault_raised()) << c.name;
    }
}

TEST_F(Evaluator, ComplexUnrecognisedEntryShowsAbnormal) {
    for (const double entry :
         {double(op::X), double(op::LOG), double(op::FACT), double(op::K), -1.0}) {
        clear_flags();
        platform::key_push(enter_key);
        // X, LOG, FACT and K belong to the real evaluator only. Here the first such entry ends the
        // call with 1000, and sets ERR as well as FUNCERR, while parse carries on after the
        // message.
        const cmplx r = z_parse(code({op::Z, entry}).pol.data(), {1, 1}, {}, 2);
        EXPECT_EQ(r.re, 1000.0);
        EXPECT_EQ(r.im, 0.0);
        EXPECT_EQ(FUNCERR, 1) << entry;
        EXPECT_EQ(ERR, 1) << entry;
        EXPECT_EQ(from_column_30(2), "Abnormal. Push any key!!");
        EXPECT_EQ(kbhit(), 0);
    }
}

TEST_F(Evaluator, CompiledFormulaWithXFailsAtTheFirstCall) {
    const Code c = compile(":MD[x]");
    ASSERT_EQ(FUNCERR, 0);
    // The compiler accepts x in this form, so the refusal, and its wait for a key, come only when
    // the code is evaluated.
    platform::key_push(enter_key);
    const cmplx r = z_parse(c.pol.data(), {1, 1}, {}, c.n);
    EXPECT_EQ(r.re, 1000.0);
    EXPECT_EQ(FUNCERR, 1);
}

// A fault in an earlier entry ends the call before a later unrecognised entry is reached, as
// a test after every entry would.
TEST_F(Evaluator, FaultComesBeforeALaterUnrecognisedEntry) {
    const Code c = code({op::Z, 0, op::DIVIDE, op::X});
    // No key is queued, because the division by 0 must end the call before X can show its message.
    const cmplx r = z_parse(c.pol.data(), {1, 1}, {}, c.n);
    EXPECT_EQ(r.re, 1000.0);
    EXPECT_EQ(ERR, 1);
    EXPECT_EQ(FUNCERR, 0);
}

// Raises the invalid-operation flag, as a caller's own arithmetic might.
void raise_invalid() {
    // volatile forces the division to happen at run time; a constant 0/0 could be folded away
    // without raising the flag.
    volatile double zero_value = 0.0;
    volatile double q = zero_value / zero_value;
    (void)q;
}

TEST_F(Evaluator, FaultRaisedBeforeACallDoesNotCountAgainstIt) {
    const cmplx z{1.5, -2};
    raise_invalid();
    const cmplx r = z_parse(code({op::Z, op::Z, op::MUL}).pol.data(), z, {}, 3);
    EXPECT_TRUE(same_bits(r, c_mul(z, z)));
    EXPECT_EQ(ERR, 0);
    EXPECT_FALSE(fp_fault_raised());

    raise_invalid();
    platform::key_push(enter_key);
    // The old flag must not be mistaken for a fault of the entry Z, which would end the call with
    // ERR before X is reached and leave the key unread.
    z_parse(code({op::Z, op::X}).pol.data(), z, {}, 2);
    EXPECT_EQ(FUNCERR, 1) << "the message is shown as without the earlier flag";
    EXPECT_EQ(kbhit(), 0);
    // The message has just set FUNCERR; clearing it keeps it out of the check that real() makes
    // below.
    clear_flags();

    raise_invalid();
    EXPECT_EQ(eval(real("x*x"), 3.0), 9.0);
    EXPECT_EQ(ERR, 0);
}

// The longest product chain (z^65) with a fault flag raised before the call gives the bits of
// the chain run in full, as it does on clear flags.
TEST_F(Evaluator, LongestPowerChainIsExactDespiteAnEarlierFlag) {
    // The modulus is about 0.99, so z^65 is still about 0.52 in size and the chain meets no
    // overflow of its own.
    const cmplx z{0.99, 0.01};
    const Code c = code({op::Z, 65, op::POW});
    const cmplx clean = z_parse(c.pol.data(), z, {}, c.n);
    raise_invalid();
    const cmplx after_flag = z_parse(c.pol.data(), z, {}, c.n);
    EXPECT_TRUE(same_bits(clean, after_flag));
    cmplx r = z;
    // Starts from z itself, so 64 products make z^65, multiplied from the left as in the square
    // and cube tests.
    for (int i = 1; i < 65; ++i) r = c_mul(r, z);
    EXPECT_TRUE(same_bits(clean, r));
    EXPECT_EQ(ERR, 0);
}

}  // namespace
