// The predicates that tell whether a postfix code can stop the formula (FUNCERR, with its
// message) while it is evaluated, against what the evaluators do with every entry code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "formula/compiler.h"
#include "formula/complex_eval.h"
#include "formula/params.h"
#include "formula/real_eval.h"
#include "fpfault/errflags.h"
#include "platform/keyboard.h"
#include "services/state.h"
#include "support/in_process.h"

namespace {

// Postfix code from its entries (entry 0 unused).
std::vector<double> code(std::initializer_list<double> entries) {
    std::vector<double> pol(POLMAX, 0.0);
    int i = 1;
    for (const double e : entries) pol[i++] = e;
    return pol;
}

// Whether evaluating the code stopped the formula; a key waits for its message.
bool stops_complex(const std::vector<double>& pol, int16_t count) {
    FUNCERR = 0;
    platform::key_push(0x1C0D);
    z_parse(pol.data(), {0.5, 0.25}, {0.5, -0.25}, count);
    dos_key_flush();
    return FUNCERR == 1;
}

bool stops_real(const std::vector<double>& pol, int16_t count) {
    FUNCERR = 0;
    FRACTAL = 3;  // the real map, whose evaluations parse makes
    platform::key_push(0x1C0D);
    parse(pol.data(), 0.5, 0.25, count);
    dos_key_flush();
    FRACTAL = 0;
    return FUNCERR == 1;
}

// Every entry a code can hold after two operands: the numbers at the edges of the operand
// range, each operation code and option code, and values that are no code at all.
std::vector<double> every_entry() {
    std::vector<double> entries = {0.0,     999.0,  -999.0,
                                   -1000.0, 1000.0, 1199.0,
                                   1202.5,  -1.5,   std::numeric_limits<double>::quiet_NaN()};
    for (int c = op::ADD; c <= op::OPT_L + 2; ++c) entries.push_back(c);
    return entries;
}

TEST(FormulaPurity, EveryEntryIsPureExactlyWhenTheEvaluatorKnowsIt) {
    ASSERT_TRUE(in_process::open_headless_display());
    for (const double entry : every_entry()) {
        if (std::trunc(entry) == op::SERIES_START) continue;  // a series, tested below
        const std::vector<double> pol = code({1.0, 1.0, entry});
        EXPECT_EQ(complex_code_is_pure(pol.data(), 3), !stops_complex(pol, 3)) << entry;
        EXPECT_EQ(real_code_is_pure(pol.data(), 3), !stops_real(pol, 3)) << entry;
    }
}

TEST(FormulaPurity, RealSeriesArePureWhenCompleteWithOrderedBounds) {
    ASSERT_TRUE(in_process::open_headless_display());
    constexpr double S = op::SERIES_START, E = op::SERIES_END, K = op::K;
    struct Case {
        const char* what;
        std::vector<double> pol;
        int16_t count;
        bool pure;
    };
    const Case cases[] = {
        {"sum of k for k = 1..5", code({S, 1, 5, K, E}), 5, true},
        {"equal bounds", code({S, 3, 3, K, E, 1, op::ADD}), 7, true},
        {"first bound above the second", code({S, 5, 1, K, E}), 5, false},
        {"no end", code({S, 1, 5, K}), 4, false},
        {"no bounds", code({S, 1}), 2, false},
        {"unknown entry in the body", code({S, 1, 5, K, op::Z, op::ADD, E}), 7, false},
        {"unknown entry after the series", code({S, 1, 5, K, E, op::U, op::ADD}), 7, false},
        {"an end without a start", code({1, E}), 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(real_code_is_pure(c.pol.data(), c.count), c.pure) << c.what;
        EXPECT_EQ(stops_real(c.pol, c.count), !c.pure) << c.what;
    }
}

TEST(FormulaPurity, CompiledFormulasOfEveryKind) {
    struct Case {
        const char* formula;
        bool pure;
    };
    const Case cases[] = {
        {":MD[z*z+u]", true},
        {":JN[z-(z*z*z-1)/(3*z*z)]", true},
        {":MD[z*x]", false},
        {":CX<cnj(z)/abs(z)>", true},
        {":RE<(x^2/y-y^2)*100>", true},
        {":RE<z>", false},
        {":LG[x*y*(1-y)]", true},
        {":LG[u]", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(in_process::compile_y1(c.formula)) << c.formula;
        const bool is_real = FRACTAL == 3 || FRACTAL == 8;
        const bool pure =
            is_real ? real_code_is_pure(F1pol, F1sp) : complex_code_is_pure(F1pol, F1sp);
        EXPECT_EQ(pure, c.pure) << c.formula;
    }
}

}  // namespace
