// Fuzz target of the formula pipeline: typed text, optionally wrapped in one of the fractal
// headers and followed by one of the + options, is normalised and compiled as the top-level
// loop does, and compiled code is evaluated by both evaluators at a few points.
//
// Input: byte 0 picks the header (low nibble) and the option (high nibble), byte 1 the
// series extension of the P command; the rest is the typed text.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "complex/cmplx.h"
#include "formula/compiler.h"
#include "formula/complex_eval.h"
#include "formula/params.h"
#include "formula/real_eval.h"
#include "fpfault/errflags.h"
#include "fpfault/mathhook.h"
#include "fuzz_support.h"
#include "palette/palette.h"
#include "platform/console.h"

namespace {

struct Wrapper {
    std::string_view open;
    std::string_view close;
};

// clang-format off
constexpr std::array<Wrapper, 16> headers = {{
    {"", ""},       {":M", ""},     {":J", ""},     {":RE<", ">"},
    {":MD[", "]"},  {":JD[", "]"},  {":MB[", "]"},  {":JB[", "]"},
    {":MN[", "]"},  {":JN[", "]"},  {":LG[", "]"},  {":CX<", ">"},
    {"", ""},       {":", ""},      {":Q", ""},     {":M+", ""},
}};
constexpr std::array<std::string_view, 16> options = {
    "",            "+rp(80)",   "+k(8)",  "+l(16)+sg(60)", "+b(7,3,4)",        "+g(15,2,1)",
    "+p(1,2,3,4)", "+t(30)+mv", "+dv",    "+la(0.5)",      "+ja(-0.75+0.2*i)", "+(>1.03)",
    "+(<0.01)",    "+g(j,1,2)", "+r(12)", "+rp(50)+k(16)+G(J,J,J)+T(30)+P(0,3,1,8)",
};
// clang-format on

constexpr std::array<cmplx, 4> points = {{{0.0, 0.0}, {1.0, -1.0}, {0.5, 0.25}, {-2.5, 3.0}}};

// Postfix code is entries 1..count of the buffer.
void check_count(int16_t count) {
    if (count < 0 || count >= POLMAX) std::abort();
}

void evaluate(const double* code, int16_t count) {
    for (const cmplx& p : points) {
        fuzz::with_keys([&] { parse(code, p.re, p.im, count); });
        fuzz::with_keys([&] { z_parse(code, p, c_conv(p.im, p.re), count); });
        fp_fault_taken();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    fuzz::set_up();
    const Wrapper& header = headers[data[0] & 0x0F];
    const std::string_view option = options[data[0] >> 4];
    const auto extension = static_cast<int16_t>(data[1] % 4);

    std::string typed = std::string(header.open) + fuzz::text_of(data + 2, size - 2, 119) +
                        std::string(header.close) + std::string(option);
    typed.resize(std::min<std::size_t>(typed.size(), 119));

    reset_fractal_params();
    ini_palletpara();
    FUNCERR = ERR = DENOMIERR = OVER_flow = 0;
    clrscr();

    char normalised[FUNCMAX] = {};
    double code[POLMAX] = {};
    int16_t count = 0;
    adjfunc(typed.c_str(), normalised);
    if (!fuzz::with_keys([&] { count = repoland(normalised, code, extension); })) return 0;
    check_count(count);
    if (FUNCERR != 0) return 0;

    evaluate(code, count);
    // The real evaluator reads the code of a fractal kind as a function of x and y as well.
    if (FRACTAL != 0) {
        FRACTAL = 3;
        evaluate(code, count);
        FRACTAL = 0;
        evaluate(code, count);
    }
    return 0;
}
