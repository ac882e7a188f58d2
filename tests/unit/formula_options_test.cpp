// Tests of the fractal header and the + options: the kinds, every parameter global, the
// formula code of each kind, the option messages, and the 34 built-in fractal formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "formula/compiler.h"
#include "formula/params.h"
#include "formula/postfix_print.h"
#include "fpfault/errflags.h"
#include "platform/console.h"
#include "services/history.h"
#include "support/in_process.h"

namespace {

// Compiles typed option texts and compares two renderings of the result with tables: the parameter
// globals that moved from their start values, and the postfix code as text. Each parameterised
// test calls compile(), which resets what the compiler itself leaves alone, runs the in-process
// compiler and packs its outcome into a Compiled. changed_params() then reads the live globals, so
// it has to run after that compile and before the next one. Separate tables cover accepted
// options, refused ones and the built-in formulas.
constexpr double untouched = 7777.0;  // fills the code buffer before a compile

// The code buffer lives only inside compile(), so what the tests need from it is kept here as text
// and as a flag.
struct Compiled {
    int16_t count = 0;
    std::string code;     // postfix code, "" for the kinds M and J and after an error
    std::string message;  // console row 12 without its leading blanks
    int funcerr = 0;
    bool key_taken = false;
    bool code_written = false;  // some entry of the code buffer was written
};

// Without a precision argument, to_chars gives the shortest text that reads back as the same
// double, so 0.3 prints as "0.3". It writes no terminator, so the string is built from the
// returned end pointer; 32 characters are enough for any double.
std::string number(double v) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// The parameter globals that differ from the state a compile starts from, in a fixed order,
// e.g. "FRACTAL=1 RPLIMIT=80".
std::string changed_params() {
    std::string text;
    // The separator is added only before a second or later item, so the text has no leading or
    // trailing blank and can be compared whole.
    const auto note = [&](const char* name, const std::string& value, bool changed) {
        if (!changed) return;
        if (!text.empty()) text += ' ';
        text += std::string(name) + "=" + value;
    };
    const auto note_int = [&](const char* name, long value, long start) {
        note(name, std::to_string(value), value != start);
    };
    // An option that sets a global to its start value leaves no trace here: ":M+k(8)" gives just
    // "FRACTAL=1", because NUMCOLOR starts at 8. The order of these calls fixes the order of names
    // that the tables must follow.
    note_int("FRACTAL", FRACTAL, 0);
    note_int("DIV", DIV, 0);
    note_int("RPLIMIT", RPLIMIT, 100);
    note_int("KINDCOL", KINDCOL, 1);
    note_int("NUMCOLOR", NUMCOLOR, 8);
    note_int("COLWIDE", COLWIDE, 1);
    note_int("SOKOup", SOKOup, 1);
    note_int("N_1", N_1, 7);
    note_int("N_2", N_2, 3);
    note_int("N_3", N_3, 4);
    note_int("Grad", Grad, 0);
    note_int("Gred", Gred, 0);
    note_int("Ggreen", Ggreen, 0);
    note_int("Gblue", Gblue, 0);
    // One field other than -1 is enough to list the entry, and then all four are printed, so a
    // half-filled entry would be visible too.
    for (int k = 0; k < 20; ++k) {
        const bool set = Pnum[k] != -1 || Pred[k] != -1 || Pgreen[k] != -1 || Pblue[k] != -1;
        note(("P" + std::to_string(k)).c_str(),
             "(" + std::to_string(Pnum[k]) + "," + std::to_string(Pred[k]) + "," +
                 std::to_string(Pgreen[k]) + "," + std::to_string(Pblue[k]) + ")",
             set);
    }
    note_int("ILTIME", ILTIME, 100);
    note_int("MOVECOL", MOVECOL, 0);
    // The doubles are compared exactly with the literals of their start values. That is why
    // "-0.75+0.25*i" reports only JAim: its real part is the start value.
    note("SIKIT", number(SIKIT), SIKIT != 2.0);
    note("NEWTON", number(NEWTON), NEWTON != 0.0000001);
    note("JAre", number(JAre), JAre != -0.75);
    note("JAim", number(JAim), JAim != 0.2);
    note("LGINI", number(LGINI), LGINI != 0.1);
    return text;
}

// Compiles typed text as the shell does, from the defaults (the gradient colours and the
// custom palette entries, which the shell resets elsewhere, start at 0 and -1).
Compiled compile(const char* typed) {
    // Without this reset, colours and palette entries from one case would show up in
    // changed_params() of the next case run in the same process.
    Gred = Ggreen = Gblue = 0;
    for (int k = 0; k < 20; ++k) Pnum[k] = Pred[k] = Pgreen[k] = Pblue[k] = -1;
    char func[FUNCMAX];
    std::array<double, POLMAX> polish;
    // The marker lets a compile that wrote nothing be told from one that wrote entries, whatever
    // count it returns.
    polish.fill(untouched);
    const in_process::Compiled r = in_process::compile_typed(typed, func, polish.data());
    Compiled c;
    c.code_written = std::ranges::any_of(polish, [](double e) { return e != untouched; });
    c.count = r.count;
    c.key_taken = r.key_taken;
    c.funcerr = r.funcerr;
    c.message = r.message;
    // A refused compile returns count 1, which is not a code length, so the buffer is turned into
    // text only after success.
    if (c.funcerr == 0) c.code = postfix_text(polish.data(), c.count);
    return c;
}

struct OptionCase {
    const char* typed;
    const char* params;  // changed_params() afterwards
    const char* code;    // postfix code of the formula
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OptionCase. Failures then name the typed text instead of dumping the bytes of the struct.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class Options : public testing::TestWithParam<OptionCase> {};

TEST_P(Options, SetTheirGlobals) {
    const Compiled c = compile(GetParam().typed);
    // Stops here on a refusal and shows the console message, since the comparisons below would
    // only add noise.
    ASSERT_EQ(c.funcerr, 0) << c.message;
    EXPECT_FALSE(c.key_taken);
    EXPECT_EQ(changed_params(), GetParam().params);
    EXPECT_EQ(c.code, GetParam().code);
    // FRACTAL is the global that the compile has just set. Kinds 1 and 2 must give count 0 and
    // leave the buffer unwritten; every other kind in these tables must do neither.
    const bool plain_kind = FRACTAL == 1 || FRACTAL == 2;
    EXPECT_EQ(c.count == 0, plain_kind) << c.count;
    EXPECT_EQ(c.code_written, !plain_kind);
}

// The second letter of the M and J formula kinds picks DIV: N leaves 0, D sets 1, B sets 2, and
// "+dv" turns an N header into DIV=1. RE and CX take their formula in angle brackets, the other
// formula kinds here in square ones. Operators of equal rank group from the left, so
// "z*z-0.75+0.2*i" becomes "z z * 0.75 - 0.2 i * +".
INSTANTIATE_TEST_SUITE_P(
    Headers, Options,
    testing::Values(OptionCase{":M", "FRACTAL=1", ""}, OptionCase{":m", "FRACTAL=1", ""},
                    OptionCase{":J", "FRACTAL=2", ""}, OptionCase{":RE<x*y>", "FRACTAL=3", "x y *"},
                    OptionCase{":RE<x*y>+k(16)", "FRACTAL=3 NUMCOLOR=16", "x y *"},
                    OptionCase{":MN[z*z*z-1]", "FRACTAL=7", "z z * z * 1 -"},
                    OptionCase{":MD[z*z+u]", "FRACTAL=7 DIV=1", "z z * u +"},
                    OptionCase{":MB[z*z+u]", "FRACTAL=7 DIV=2", "z z * u +"},
                    OptionCase{":JD[z*z-0.75+0.2*i]", "FRACTAL=6 DIV=1", "z z * 0.75 - 0.2 i * +"},
                    OptionCase{":jb[z*z]", "FRACTAL=6 DIV=2", "z z *"},
                    OptionCase{":JN[z-1]", "FRACTAL=6", "z 1 -"},
                    OptionCase{":MN[z*z*z-1]+dv", "FRACTAL=7 DIV=1", "z z * z * 1 -"},
                    OptionCase{":LG[x*y*(1-y)]", "FRACTAL=8", "x y * 1 y - *"},
                    OptionCase{":CX<cnj(z)*i>", "FRACTAL=9", "z cnj i *"},
                    OptionCase{":RE<(x^2/y-y^2)*100>", "FRACTAL=3", "x 2 ^ y / y 2 ^ - 100 *"},
                    OptionCase{":M+x", "FRACTAL=1", ""},     // expression tokens are ignored
                    OptionCase{":M+k8", "FRACTAL=1", ""}));  // no '(': not an option

// rp, sg, sp and rg all set RPLIMIT, in either case. Reading the number tolerates a leading zero
// (061 gives 61) and stops at the first other character (62x gives 62). 10 and 10000 are the
// accepted ends of the range; 9 and 10001 are refused in the Messages table.
INSTANTIATE_TEST_SUITE_P(Limit, Options,
                         testing::Values(OptionCase{":M+rp(50)+mv+t(50)",
                                                    "FRACTAL=1 RPLIMIT=50 ILTIME=50 MOVECOL=1", ""},
                                         OptionCase{":M+rp(10000)", "FRACTAL=1 RPLIMIT=10000", ""},
                                         OptionCase{":M+RP(10)", "FRACTAL=1 RPLIMIT=10", ""},
                                         OptionCase{":M+sg(60)", "FRACTAL=1 RPLIMIT=60", ""},
                                         OptionCase{":M+Sp(061)", "FRACTAL=1 RPLIMIT=61", ""},
                                         OptionCase{":M+rG(62x)", "FRACTAL=1 RPLIMIT=62", ""}));

// The option letter selects KINDCOL: k gives 1, r 2, b 3 and l 4, and a later one replaces an
// earlier one. An optional second argument that is too large is dropped without an error:
// l(16,150) sets SOKOup, while l(16,151) leaves it at 1. "b(7,3,4)" repeats the start values, so
// only KINDCOL shows. Palette entries fill P0 to P3 in order, and the fifth p() has no effect.
INSTANTIATE_TEST_SUITE_P(
    Colours, Options,
    testing::Values(OptionCase{":M+k(8)", "FRACTAL=1", ""},
                    OptionCase{":M+k(8,3)", "FRACTAL=1 COLWIDE=3", ""},
                    OptionCase{":M+k(8,30)", "FRACTAL=1", ""},
                    OptionCase{":M+k(16,20)", "FRACTAL=1 NUMCOLOR=16 COLWIDE=20", ""},
                    OptionCase{":M+k(2.9)", "FRACTAL=1 NUMCOLOR=2", ""},  // truncated
                    OptionCase{":M+r(4)", "FRACTAL=1 KINDCOL=2 NUMCOLOR=4", ""},
                    OptionCase{":M+k(8)+r(4)", "FRACTAL=1 KINDCOL=2 NUMCOLOR=4", ""},
                    OptionCase{":M+l(16)", "FRACTAL=1 KINDCOL=4 NUMCOLOR=16", ""},
                    OptionCase{":M+l(16,150)", "FRACTAL=1 KINDCOL=4 NUMCOLOR=16 SOKOup=150", ""},
                    OptionCase{":M+l(16,151)", "FRACTAL=1 KINDCOL=4 NUMCOLOR=16", ""},
                    OptionCase{":M+rp(520)+b(7,3,4)", "FRACTAL=1 RPLIMIT=520 KINDCOL=3", ""},
                    OptionCase{":M+b(2,15,0)", "FRACTAL=1 KINDCOL=3 N_1=2 N_2=15 N_3=0", ""},
                    OptionCase{":M+rp(480)+k(16)+G(J,J,J)+T(30)",
                               "FRACTAL=1 RPLIMIT=480 NUMCOLOR=16 Grad=1 Gred=100 Ggreen=100 "
                               "Gblue=100 ILTIME=30",
                               ""},
                    OptionCase{":M+p(1,2,3,4)+p(5,6,7,8)+p(9,10,11,12)+p(13,14,15,0)"
                               "+p(2,2,2,2)",
                               "FRACTAL=1 P0=(1,2,3,4) P1=(5,6,7,8) P2=(9,10,11,12) "
                               "P3=(13,14,15,0)",
                               ""}));

// ja() sets both parts, so "0.3" clears JAim to 0 instead of keeping its start value 0.2. The
// imaginary part may be written "0.3i" or "0.25*i", and a bare i counts as 1. For "(<-5)" the
// normalised text begins with 0, so NEWTON ends up as 0, whereas la(-0.5) keeps its sign.
INSTANTIATE_TEST_SUITE_P(
    Constants, Options,
    testing::Values(OptionCase{":J+ja(0.3)", "FRACTAL=2 JAre=0.3 JAim=0", ""},
                    OptionCase{":J+ja(i)", "FRACTAL=2 JAre=0 JAim=1", ""},
                    OptionCase{":J+ja(-i)", "FRACTAL=2 JAre=0 JAim=-1", ""},
                    OptionCase{":J+ja(0.3i)", "FRACTAL=2 JAre=0 JAim=0.3", ""},
                    OptionCase{":J+ja(-0.75+0.25*i)", "FRACTAL=2 JAim=0.25", ""},
                    OptionCase{":J+JA(-1.24+0.075i)", "FRACTAL=2 JAre=-1.24 JAim=0.075", ""},
                    OptionCase{":J+ja(-0.74-0.23*i)", "FRACTAL=2 JAre=-0.74 JAim=-0.23", ""},
                    OptionCase{":J+ja(1+i)", "FRACTAL=2 JAre=1 JAim=1", ""},
                    OptionCase{":J+ja(0.5-i)+k(4)", "FRACTAL=2 NUMCOLOR=4 JAre=0.5 JAim=-1", ""},
                    OptionCase{":M+(>1.03)", "FRACTAL=1 SIKIT=1.03", ""},
                    OptionCase{":M+(>1e3)", "FRACTAL=1 SIKIT=1000", ""},
                    OptionCase{":MN[z*z*z-1]+(<0.001)", "FRACTAL=7 NEWTON=0.001", "z z * z * 1 -"},
                    OptionCase{":M+(<-5)", "FRACTAL=1 NEWTON=0", ""},  // normalised to 0-5
                    OptionCase{":LG[x*y*(1-y)]+rp(100)+LA(0.01)", "FRACTAL=8 LGINI=0.01",
                               "x y * 1 y - *"},
                    OptionCase{":LG[x*y]+la(-0.5)", "FRACTAL=8 LGINI=-0.5", "x y *"}));

// params matters as much as the message: options are applied as they are read and are not rolled
// back, so each case pins how far the compile got.
struct ErrorCase {
    const char* typed;
    const char* message;
    const char* params;  // what the failed compile has set so far
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class OptionErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(OptionErrors, AreReportedAndLeaveEarlierSettings) {
    const Compiled c = compile(GetParam().typed);
    EXPECT_EQ(c.funcerr, 1);
    EXPECT_EQ(c.count, 1);
    EXPECT_TRUE(c.key_taken);
    // The whole row is compared, so the message must begin at column 29 with only blanks before it
    // and nothing after it.
    EXPECT_EQ(platform::console_row_text(12), std::string(29, ' ') + GetParam().message);
    EXPECT_EQ(changed_params(), GetParam().params);
}

// Builds a number of exactly n characters, point included: long_text(4) is "1.11". n must be at
// least 2, because the point goes in after the first digit.
const std::string long_text(std::size_t n) { return std::string(n - 1, '1').insert(1, "."); }

// The test cases keep only c_str() pointers into these strings, so they must stay at namespace
// scope and unmodified until the tests have run.
const std::string threshold_28 = ":M+(>" + long_text(28) + ")";
const std::string threshold_29 = ":M+(>" + long_text(29) + ")";
const std::string julia_29 = ":J+ja(" + long_text(29) + ")";
// The i counts towards the length: 28 characters plus the i make the 29 that are refused. The real
// part has been stored by then, hence JAre=1 in the expected state.
const std::string julia_im_29 = ":J+ja(1+" + long_text(28) + "i)";
const std::string logistic_29 = ":LG[x*y]+la(" + long_text(29) + ")";

// The params column shows what is stored before each check. rp() stores its value first, so 9
// remains after the refusal, while k(17) leaves NUMCOLOR alone. r(4)+k(17) keeps NUMCOLOR=4 but
// has already put KINDCOL back to 1. A six-digit limit is read and wraps (123456 - 65536 = 57920);
// a seventh digit is refused as too long. b() checks its numbers in turn, so those before the bad
// one stay set.
INSTANTIATE_TEST_SUITE_P(
    Messages, OptionErrors,
    testing::Values(
        ErrorCase{":X", "Wrong FRACTAL parameter.Push any key!!", ""},
        ErrorCase{":M ", "Wrong FRACTAL parameter.Push any key!!", ""},
        ErrorCase{":", "Wrong FRACTAL parameter.Push any key!!", ""},
        ErrorCase{":MD+rp(50)", "Wrong FRACTAL parameter.Push any key!!", ""},
        ErrorCase{":RE[x]", "Wrong FRACTAL parameter.Push any key!!", ""},
        ErrorCase{":M+rp(9)", "Wrong LIMIT number.Push any key!!", "FRACTAL=1 RPLIMIT=9"},
        ErrorCase{":M+rp(10001)", "Wrong LIMIT number.Push any key!!", "FRACTAL=1 RPLIMIT=10001"},
        ErrorCase{":M+rp(123456)", "Wrong LIMIT number.Push any key!!",
                  "FRACTAL=1 RPLIMIT=57920"},  // 123456 in 16 bits
        ErrorCase{":M+rp()", "Wrong LIMIT number.Push any key!!", "FRACTAL=1 RPLIMIT=0"},
        ErrorCase{":M+rp(1234567)", "Long LIMIT number.Push any key!!", "FRACTAL=1"},
        ErrorCase{":M+k(17)", "Wrong color number. Push any key!!", "FRACTAL=1"},
        ErrorCase{":M+k(1)", "Wrong color number. Push any key!!", "FRACTAL=1"},
        ErrorCase{":M+k()", "Wrong color number. Push any key!!", "FRACTAL=1"},
        ErrorCase{":M+k(x)", "Wrong color number. Push any key!!", "FRACTAL=1"},
        ErrorCase{":M+r(4)+k(17)", "Wrong color number. Push any key!!", "FRACTAL=1 NUMCOLOR=4"},
        ErrorCase{":M+r(17)", "Wrong color number. Push any key!!", "FRACTAL=1 KINDCOL=2"},
        ErrorCase{":M+l(1)", "Wrong color number. Push any key!!", "FRACTAL=1 KINDCOL=4"},
        ErrorCase{":M+b(1,3,4)", "Wrong number N1. Push any key!!", "FRACTAL=1 KINDCOL=3"},
        ErrorCase{":M+b(9,16,4)", "Wrong number N2. Push any key!!", "FRACTAL=1 KINDCOL=3 N_1=9"},
        ErrorCase{":M+b(9,5,16)", "Wrong number N3. Push any key!!",
                  "FRACTAL=1 KINDCOL=3 N_1=9 N_2=5"},
        ErrorCase{":M+b(7,3)", "Wrong number N3. Push any key!!", "FRACTAL=1 KINDCOL=3"},
        ErrorCase{":M+q(3)", "Wrong character. Push any key!!", "FRACTAL=1"},
        ErrorCase{":M+", "Wrong function end.Push any key!!", "FRACTAL=1"},
        ErrorCase{":M+rp(50)+mv+k(1)", "Wrong color number. Push any key!!",
                  "FRACTAL=1 RPLIMIT=50 MOVECOL=1"}));

// Texts of 29 characters are refused instead of ending the program.
INSTANTIATE_TEST_SUITE_P(
    LongParameters, OptionErrors,
    testing::Values(ErrorCase{threshold_29.c_str(), "Long parameter.Push any key!!", "FRACTAL=1"},
                    ErrorCase{julia_29.c_str(), "Long parameter.Push any key!!", "FRACTAL=2"},
                    ErrorCase{julia_im_29.c_str(), "Long parameter.Push any key!!",
                              "FRACTAL=2 JAre=1"},
                    ErrorCase{logistic_29.c_str(), "Long parameter.Push any key!!", "FRACTAL=8"}));

// A formula kind must close its formula before the options.
INSTANTIATE_TEST_SUITE_P(
    UnclosedFormula, OptionErrors,
    testing::Values(ErrorCase{":MD[z*z+u", "']' or '>' is necessary.Push any key!!",
                              "FRACTAL=7 DIV=1"},
                    ErrorCase{":RE<x*y+k(16)", "']' or '>' is necessary.Push any key!!",
                              "FRACTAL=3 NUMCOLOR=16"},
                    ErrorCase{":RE<x+g(1,2,3)>", "']' or '>' is necessary.Push any key!!",
                              "FRACTAL=3 Grad=1 Gred=1 Ggreen=2 Gblue=3"}));

// Pairs with threshold_29 in the LongParameters table to pin the limit from both sides. The
// parameterised suites carry their instantiation prefix, as in "Headers/Options", so this plain
// test does not clash with them.
TEST(Options, ThresholdOf28CharactersIsAccepted) {
    const Compiled c = compile(threshold_28.c_str());
    EXPECT_EQ(c.funcerr, 0) << c.message;
    // The comparison is exact, and that works because a double holds about 17 significant digits:
    // text and literal round to the same value.
    EXPECT_EQ(SIKIT, 1.11111111111111111111111111);
}

// A null code means that the postfix text is not compared, as for slots 9, 10 and 12. An empty
// string is a real expectation: the slot must yield no code.
struct BuiltinCase {
    int slot;
    const char* params;
    const char* code;
};

void PrintTo(const BuiltinCase& c, std::ostream* os) { *os << "slot " << c.slot; }

class FractalBuiltins : public testing::TestWithParam<BuiltinCase> {};

TEST_P(FractalBuiltins, CompileWithTheirOptions) {
    const char* text = builtin_formulas[GetParam().slot];
    const Compiled c = compile(text);
    ASSERT_EQ(c.funcerr, 0) << text << ": " << c.message;
    EXPECT_FALSE(c.key_taken);
    EXPECT_EQ(changed_params(), GetParam().params) << text;
    // The null test has to come first, since a null pointer cannot be compared with a std::string.
    if (GetParam().code) {
        EXPECT_EQ(c.code, GetParam().code) << text;
    }
    // These two checks also cover the slots without expected code: they must still produce some
    // entries, and the plain kinds must produce none.
    EXPECT_EQ(c.count == 0, FRACTAL == 1 || FRACTAL == 2) << text;
    EXPECT_EQ(c.code_written, c.count != 0) << text;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Slots, FractalBuiltins, testing::Values(
    BuiltinCase{0,  "FRACTAL=1 RPLIMIT=80", ""},
    BuiltinCase{1,  "FRACTAL=1 RPLIMIT=80 SIKIT=1.03", ""},
    BuiltinCase{2,  "FRACTAL=7 DIV=1 RPLIMIT=80", "z z * u +"},
    BuiltinCase{3,  "FRACTAL=7 DIV=1 RPLIMIT=180 SIKIT=100", "z cosh u +"},
    BuiltinCase{4,  "FRACTAL=7 Grad=1 Gred=15 Ggreen=2 Gblue=1",
                    "z z z * z * z - u + 3 z * z * 1 - / -"},
    BuiltinCase{5,  "FRACTAL=7 DIV=1 RPLIMIT=60", "z 2 ^ 1 i + * u -"},
    BuiltinCase{6,  "FRACTAL=6 DIV=1", "z z * 0.75 - 0.2 i * +"},
    BuiltinCase{7,  "FRACTAL=6 RPLIMIT=60", "z z z * z * 1 - 3 z * z * / -"},
    BuiltinCase{8,  "FRACTAL=6 RPLIMIT=60", "z z exp i - z exp / -"},
    BuiltinCase{9,  "FRACTAL=6 DIV=1 RPLIMIT=60 SIKIT=80", nullptr},
    BuiltinCase{10, "FRACTAL=6 DIV=2 RPLIMIT=60 SIKIT=80", nullptr},
    BuiltinCase{11, "FRACTAL=6 RPLIMIT=60", "z exp 0.52 - 0.154 i * -"},
    BuiltinCase{12, "FRACTAL=6 DIV=2 RPLIMIT=60 SIKIT=100", nullptr},
    BuiltinCase{13, "FRACTAL=6 RPLIMIT=60", "z cos 0.52 - 0.154 i * -"},
    BuiltinCase{14, "FRACTAL=6 DIV=2 RPLIMIT=60 Grad=1 Gred=1 Ggreen=1 Gblue=12 ILTIME=50 "
                    "MOVECOL=1 SIKIT=100",
                    "z z 0.5 0.1 i * + + * 1 0.5 0.1 i * - z * + /"},
    BuiltinCase{15, "FRACTAL=8 LGINI=0.01", "x y * 1 y - *"},
    BuiltinCase{16, "FRACTAL=8 RPLIMIT=500 LGINI=0.9", "10 x * y * 1 y + 5 ^ /"},
    BuiltinCase{17, "FRACTAL=3 NUMCOLOR=16", "x 2 ^ y / y 2 ^ - 100 *"},
    BuiltinCase{18, "FRACTAL=3 RPLIMIT=60 KINDCOL=4 NUMCOLOR=16", "x 2 ^ y / y 2 ^ - 800 *"},
    BuiltinCase{19, "FRACTAL=1 RPLIMIT=200 KINDCOL=4 NUMCOLOR=16 Grad=1 Gred=1 Ggreen=15 "
                    "Gblue=13", ""},
    BuiltinCase{20, "FRACTAL=1 RPLIMIT=480 NUMCOLOR=16 Grad=1 Gred=100 Ggreen=100 Gblue=100 "
                    "ILTIME=30", ""},
    BuiltinCase{21, "FRACTAL=1 RPLIMIT=500 NUMCOLOR=16 Grad=1 Gred=15 P0=(0,3,1,8) "
                    "P1=(1,1,8,3)", ""},
    BuiltinCase{22, "FRACTAL=1 RPLIMIT=520 KINDCOL=3", ""},
    BuiltinCase{23, "FRACTAL=2 NUMCOLOR=16", ""},
    BuiltinCase{24, "FRACTAL=2 NUMCOLOR=16 ILTIME=10 MOVECOL=1", ""},
    BuiltinCase{25, "FRACTAL=2 RPLIMIT=200 KINDCOL=4 NUMCOLOR=16 Grad=1 Gred=15 Ggreen=2 "
                    "Gblue=2 JAre=-0.74 JAim=-0.23", ""},
    BuiltinCase{26, "FRACTAL=2 RPLIMIT=500 NUMCOLOR=15 Grad=1 Ggreen=100 Gblue=15 ILTIME=30",
                    ""},
    BuiltinCase{27, "FRACTAL=2 RPLIMIT=500 KINDCOL=4 NUMCOLOR=15 Grad=1 Gred=1 Ggreen=15 "
                    "Gblue=13 ILTIME=15 MOVECOL=1 JAre=-1.24 JAim=0.075", ""},
    BuiltinCase{28, "FRACTAL=2 RPLIMIT=500 NUMCOLOR=15 Grad=1 Gred=15 P0=(9,1,12,8) "
                    "JAre=-0.64 JAim=-0.405", ""},
    BuiltinCase{29, "FRACTAL=2 RPLIMIT=500 NUMCOLOR=15 Grad=1 Gred=15 ILTIME=20 MOVECOL=1 "
                    "JAim=-0.2", ""},
    BuiltinCase{30, "FRACTAL=3 NUMCOLOR=16", "x sin y 2 ^ + 500 *"},
    BuiltinCase{31, "FRACTAL=3 NUMCOLOR=16 Grad=1 Gred=15 Ggreen=5", "x sin y 2 ^ + 120 *"},
    BuiltinCase{32, "FRACTAL=3 NUMCOLOR=16", "x abs log y abs log + 690 *"},
    BuiltinCase{33, "FRACTAL=3 NUMCOLOR=16 Grad=1 Gred=3 Ggreen=13 Gblue=11 P0=(9,13,5,1)",
                    "x abs log y abs log + 690 *"}));
// clang-format on

}  // namespace
