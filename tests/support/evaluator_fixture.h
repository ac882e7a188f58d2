// The fixture of the tests that compare evaluators: compiled code of typed formulas, and a
// clean start and end for each test (headless display, default parameters, clear flags, no
// keys waiting).
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cstdint>
#include <string>

#include "formula/compiler.h"
#include "formula/params.h"
#include "fpfault/errflags.h"
#include "platform/keyboard.h"
#include "support/in_process.h"

namespace evaluator_test {

// Postfix code, entries 1..n.
struct Code {
    std::array<double, POLMAX> pol{};
    int16_t n = 0;
};

// Compiles typed text as the shell does; false when the compiler refused it. FUNCERR is clear
// afterwards either way.
inline bool compile(const std::string& text, Code& c) {
    char normalised[FUNCMAX];
    const in_process::Compiled r =
        in_process::compile_typed(text.c_str(), normalised, c.pol.data());
    c.n = r.count;
    FUNCERR = 0;
    return r.funcerr == 0;
}

class EvaluatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        in_process::open_headless_display();
        std::feclearexcept(FE_ALL_EXCEPT);
        reset_fractal_params();
        FUNCERR = ERR = DENOMIERR = OVER_flow = 0;
        dos_key_flush();
    }
    void TearDown() override {
        FUNCERR = 0;
        reset_fractal_params();
        dos_key_flush();
        std::feclearexcept(FE_ALL_EXCEPT);
    }
};

}  // namespace evaluator_test
