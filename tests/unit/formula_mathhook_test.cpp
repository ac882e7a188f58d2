// Tests of the floating-point fault model: the math wrappers' substitutes and ERR, the status
// flag test and clear, and that FP traps stay disabled through faulting evaluations.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <limits>

#include "complex/cmplx.h"
#include "formula/compiler.h"
#include "formula/complex_eval.h"
#include "formula/params.h"
#include "formula/real_eval.h"
#include "fpfault/errflags.h"
#include "fpfault/flagged.h"
#include "fpfault/mathhook.h"

namespace {

class MathHook : public ::testing::Test {
protected:
    void SetUp() override {
        std::feclearexcept(FE_ALL_EXCEPT);
        ERR = 0;
    }
    void TearDown() override { std::feclearexcept(FE_ALL_EXCEPT); }
};

// Arguments come through a volatile so that nothing is folded at compile time, and results
// go to one so that no operation is dropped.
double runtime(double a) {
    volatile double v = a;
    return v;
}
volatile double sink;

// A library error: the substitute, and the fault flags the call leaves raised (those of C99
// Annex F: underflow is none of them).
struct ErrorCase {
    const char* name;
    double (*call)();
    double substitute;
    int flags;
};

TEST_F(MathHook, LibraryErrorsSetErrAndReturnTheSubstitute) {
    constexpr int O = FE_OVERFLOW, Z = FE_DIVBYZERO, I = FE_INVALID;
    const ErrorCase cases[] = {
        {"exp(1000)", [] { return mathhook::exp(runtime(1000)); }, 1000000.0, O},
        {"exp(-1000)", [] { return mathhook::exp(runtime(-1000)); }, 0.000001, 0},
        {"exp(-745.2)", [] { return mathhook::exp(runtime(-745.2)); }, 0.000001, 0},
        {"sinh(-1000)", [] { return mathhook::sinh(runtime(-1000)); }, 1000000.0, O},
        {"cosh(1000)", [] { return mathhook::cosh(runtime(1000)); }, 1000000.0, O},
        {"pow(10,400)", [] { return mathhook::pow(runtime(10), runtime(400)); }, 1000000.0, O},
        {"pow(10,-400)", [] { return mathhook::pow(runtime(10), runtime(-400)); }, 0.000001, 0},
        {"pow(-1e-300,3)", [] { return mathhook::pow(runtime(-1e-300), runtime(3)); }, 0.000001, 0},
        {"atan2(1e-300,1e300)", [] { return mathhook::atan2(runtime(1e-300), runtime(1e300)); },
         0.000001, 0},
        {"log(0)", [] { return mathhook::log(runtime(0)); }, 0.0, Z},
        {"log10(0)", [] { return mathhook::log10(runtime(0)); }, 0.0, Z},
        {"log(-1)", [] { return mathhook::log(runtime(-1)); }, 0.0, I},
        {"sqrt(-1)", [] { return mathhook::sqrt(runtime(-1)); }, 0.0, I},
        {"pow(0,-1)", [] { return mathhook::pow(runtime(0), runtime(-1)); }, 0.0, Z},
        {"pow(-8,1/3)", [] { return mathhook::pow(runtime(-8), runtime(1.0 / 3)); }, 0.0, I},
        {"sin(inf)", [] { return mathhook::sin(runtime(INFINITY)); }, 0.0, I},
        {"tan(inf)", [] { return mathhook::tan(runtime(INFINITY)); }, 0.0, I},
        {"atan2(0,0)", [] { return mathhook::atan2(runtime(0), runtime(0)); }, 0.0, 0},
    };
    for (const auto& c : cases) {
        ERR = 0;
        std::feclearexcept(FE_ALL_EXCEPT);
        EXPECT_EQ(c.call(), c.substitute) << c.name;
        EXPECT_EQ(ERR, 1) << c.name;
        EXPECT_EQ(std::fetestexcept(FP_FAULTS), c.flags) << c.name;
    }
}

struct PlainCase {
    const char* name;
    double ours;
    double library;
};

TEST_F(MathHook, PlainResultsPassThroughWithoutErr) {
    const PlainCase cases[] = {
        {"exp(1)", mathhook::exp(runtime(1)), std::exp(runtime(1))},
        {"exp(-720)", mathhook::exp(runtime(-720)), std::exp(runtime(-720))},  // subnormal
        {"log(2)", mathhook::log(runtime(2)), std::log(runtime(2))},
        {"log10(7)", mathhook::log10(runtime(7)), std::log10(runtime(7))},
        {"pow(2,0.5)", mathhook::pow(runtime(2), runtime(0.5)), std::pow(runtime(2), runtime(0.5))},
        {"pow(-2,3)", mathhook::pow(runtime(-2), runtime(3)), -8.0},
        {"sqrt(2)", mathhook::sqrt(runtime(2)), std::sqrt(runtime(2))},
        {"exp(-745.13)", mathhook::exp(runtime(-745.13)), 0x1p-1074},  // the least subnormal
        {"pow(2,-1074)", mathhook::pow(runtime(2), runtime(-1074)), 0x1p-1074},
        {"exp(-inf)", mathhook::exp(runtime(-INFINITY)), 0.0},
        {"exp(inf)", mathhook::exp(runtime(INFINITY)), INFINITY},
        {"pow(0.5,inf)", mathhook::pow(runtime(0.5), runtime(INFINITY)), 0.0},
        {"log(inf)", mathhook::log(runtime(INFINITY)), INFINITY},
        {"sin(1e-310)", mathhook::sin(runtime(1e-310)), 1e-310},
        {"cos(3)", mathhook::cos(runtime(3)), std::cos(runtime(3))},
        {"tanh(30)", mathhook::tanh(runtime(30)), std::tanh(runtime(30))},
        {"atan2(1,-1)", mathhook::atan2(runtime(1), runtime(-1)), std::atan2(1.0, -1.0)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.ours, c.library) << c.name;
    EXPECT_EQ(ERR, 0);
}

TEST_F(MathHook, ErrnoKeepsItsValueAcrossAHandledError) {
    errno = 0;
    mathhook::exp(runtime(1000));
    EXPECT_EQ(errno, 0);
    errno = EDOM;
    mathhook::log(runtime(0));
    EXPECT_EQ(errno, EDOM);
    errno = 0;
    mathhook::sin(runtime(INFINITY));
    EXPECT_EQ(errno, 0);
    mathhook::pow(runtime(-8), runtime(0.5));
    EXPECT_EQ(errno, 0);
}

// The four operations on flagged operands raise the fault flags IEEE 754 defines for them
// (the processor's natively, kept in software in WebAssembly): a NaN from operands that are
// not NaN is invalid, an infinity from finite operands an overflow, or a division by zero.
TEST_F(MathHook, FlaggedArithmeticRaisesTheFlagsOfEachOperation) {
    constexpr double inf = INFINITY, nan = NAN, big = 1e308;
    constexpr int O = FE_OVERFLOW, Z = FE_DIVBYZERO, I = FE_INVALID;
    const struct {
        char op;
        double a, b;
        int flags;
    } cases[] = {
        {'+', big, big, O},  {'+', -big, -big, O}, {'+', big, -big, 0},
        {'+', inf, -inf, I}, {'+', inf, 1, 0},     {'+', nan, 1, 0},
        {'-', big, -big, O}, {'-', inf, inf, I},   {'-', -inf, inf, 0},
        {'*', big, 10, O},   {'*', -big, big, O},  {'*', 0, inf, I},
        {'*', inf, -2, 0},   {'*', nan, 0, 0},     {'*', 1e-300, 1e-300, 0},
        {'/', 1, 0, Z},      {'/', -1, -0.0, Z},   {'/', 0, 0, I},
        {'/', inf, inf, I},  {'/', inf, 0, 0},     {'/', big, 1e-10, O},
        {'/', 1, inf, 0},    {'/', nan, 0, 0},     {'/', 1e-300, 1e300, 0},
    };
    for (const auto& c : cases) {
        std::feclearexcept(FE_ALL_EXCEPT);
        const flagged a = runtime(c.a);
        const double b = runtime(c.b);
        switch (c.op) {
        case '+':
            sink = a + b;
            break;
        case '-':
            sink = a - b;
            break;
        case '*':
            sink = a * b;
            break;
        default:
            sink = a / b;
            break;
        }
        EXPECT_EQ(std::fetestexcept(FP_FAULTS), c.flags) << c.a << ' ' << c.op << ' ' << c.b;
    }
}

// The faults of flagged arithmetic (the processor's own natively, kept in software in
// WebAssembly).
TEST_F(MathHook, FaultFlagsAreTestedAndClearedOnlyWhenSet) {
    EXPECT_FALSE(fp_fault_raised());
    EXPECT_FALSE(fp_fault_taken());
    const struct {
        const char* name;
        double (*raise)();
    } faults[] = {
        {"overflow", [] { return double(flagged(runtime(1e300)) * runtime(1e300)); }},
        {"division by zero", [] { return double(flagged(runtime(1)) / runtime(0)); }},
        {"invalid", [] { return double(flagged(runtime(0)) / runtime(0)); }},
    };
    for (const auto& f : faults) {
        sink = f.raise();
        EXPECT_TRUE(fp_fault_raised()) << f.name;
        EXPECT_TRUE(fp_fault_taken()) << f.name;
        EXPECT_FALSE(fp_fault_raised()) << f.name;
    }
    // Underflow and inexact are results, not faults.
    sink = flagged(runtime(1e-300)) * runtime(1e-300);
    sink = flagged(runtime(1)) / runtime(3);
    EXPECT_FALSE(fp_fault_raised());
}

// A trap would deliver SIGFPE and end the test binary; the environment must still show every
// trap disabled after evaluations that fault.
TEST_F(MathHook, TrapsAreNeverEnabled) {
    FUNCERR = 0;
    reset_fractal_params();
    FRACTAL = 0;
    double div[POLMAX] = {0, 1, op::X, op::DIVIDE};
    parse(div, 0.0, 1000.0, 3);
    EXPECT_EQ(DENOMIERR, 1);
    double mul[POLMAX] = {0, op::X, op::X, op::MUL};
    parse(mul, 1e300, 1000.0, 3);
    EXPECT_EQ(ERR, 1);
    double zdiv[POLMAX] = {0, op::Z, 0, op::DIVIDE};
    z_parse(zdiv, {1, 1}, {0, 0}, 3);
    EXPECT_EQ(ERR, 1);
    c_sqrt({0, 0});
    mathhook::exp(runtime(1e6));
#if defined(__GLIBC__)  // WebAssembly has no traps to enable
    EXPECT_EQ(fegetexcept(), 0);
#endif
    EXPECT_EQ(FUNCERR, 0);
}

}  // namespace
