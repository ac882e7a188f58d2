// Tests of the formula compiler for plain functions: normalisation, scan, numerals, the
// postfix conversion, series extension, the compile errors and the bounds of every buffer.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "formula/compiler.h"
#include "formula/fractal_options.h"
#include "formula/params.h"
#include "formula/postfix_print.h"
#include "fpfault/errflags.h"
#include "platform/console.h"
#include "services/history.h"
#include "support/in_process.h"

namespace {

// Numerals above 999 are refused, so no operand of a compiled formula can equal this filler, and
// an entry that still holds it was not written.
constexpr double untouched = 7777.0;  // fills the code buffer before a compile

// Everything a test inspects after one compile, gathered in one value so that a later compile,
// which reuses the global flags and the console, cannot change it.
struct Compiled {
    std::string normalised;
    int16_t count = 0;
    std::string code;     // postfix_text of the entries written
    std::string message;  // console row 12 without its leading blanks, "" when none
    int funcerr = 0;
    bool key_taken = false;  // the compiler waited for a key
    // The raw code buffer. Entries start at index 1 and run through index count; index 0 stays at
    // the filler.
    std::array<double, POLMAX> polish{};
};

// Compiles already normalised text as the shell does: defaults, FUNCERR cleared, a key ready.
Compiled compile_normalised(const std::string& normalised, int16_t pls = 0) {
    Compiled c;
    c.normalised = normalised;
    // The fill must come before the compile: the tests find stray writes by looking for entries
    // that no longer hold the filler.
    c.polish.fill(untouched);
    const in_process::Compiled r =
        in_process::compile_normalised(normalised.c_str(), c.polish.data(), pls);
    c.count = r.count;
    c.key_taken = r.key_taken;
    c.funcerr = r.funcerr;
    c.message = r.message;
    // A refused formula reports a count of 1 although nothing was written, so printing its code
    // would read filler. The string stays empty instead.
    if (c.funcerr == 0) c.code = postfix_text(c.polish.data(), c.count);
    return c;
}

// Takes text as a user types it and normalises it first. Text that is already normalised must go
// to compile_normalised, since a second pass would bracket its braces again.
Compiled compile(const char* typed, int16_t pls = 0) {
    char func[FUNCMAX];
    adjfunc(typed, func);
    return compile_normalised(func, pls);
}

struct NormCase {
    const char* typed;
    const char* normalised;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the typed formula for a
// failing case instead of the bytes of the struct.
void PrintTo(const NormCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class Normalise : public testing::TestWithParam<NormCase> {};

TEST_P(Normalise, RewritesBracesAndLeadingMinus) {
    char out[FUNCMAX];
    adjfunc(GetParam().typed, out);
    EXPECT_STREQ(out, GetParam().normalised);
}

// Two rewrites are covered. A minus at the start or right after an opening bracket gains a 0 in
// front, so the compiler only meets subtraction; a minus after an operator is left alone. A brace
// gains a parenthesis outside it, so "{-1" becomes "({0-1", while the second of two adjacent
// braces is copied as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, Normalise,
    testing::Values(NormCase{"-x^2", "0-x^2"}, NormCase{"(-1)^k", "(0-1)^k"},
                    NormCase{"{(0)(30)((-1)^k/((2*k+1)!)*x^(2*k+1))}",
                             "({(0)(30)((0-1)^k/((2*k+1)!)*x^(2*k+1))})"},
                    NormCase{"[-z]<-x>", "[0-z]<0-x>"},
                    NormCase{"x*-2+-1^-2", "x*-2+-1^-2"},  // only after an opening bracket
                    NormCase{"{{x", "({{x"},               // the second brace is copied
                    NormCase{"}}", "})}"}, NormCase{"{-1", "({0-1"}, NormCase{"x{", "x({"},
                    NormCase{"-", "0-"}, NormCase{"--x", "0--x"}, NormCase{"", ""},
                    NormCase{":J+ja(-i)", ":J+ja(0-i)"}));

TEST(Normalise, BoundsAnOverlongResultToItsBuffer) {
    // "(-" becomes "(0-": 46 pairs and an x fill exactly 139 characters.
    std::string fits;
    // Each pair grows from two characters to three, so the result has 46 * 3 + 1 = 139 characters.
    for (int i = 0; i < 46; ++i) fits += "(-";
    fits += "x";
    // The twenty characters beyond FUNCMAX are a guard zone: any '#' lost there means adjfunc
    // wrote outside the buffer size it must respect.
    std::array<char, FUNCMAX + 20> out;
    out.fill('#');
    adjfunc(fits.c_str(), out.data());
    EXPECT_EQ(std::strlen(out.data()), 139u);
    EXPECT_EQ(std::memchr(out.data(), NORM_OVERFLOW, 139), nullptr);

    // One more character would need 140. The result keeps its length of 139, and its last
    // character, at index 138, is replaced by the overflow mark.
    const std::string too_long = fits + "x";
    out.fill('#');
    adjfunc(too_long.c_str(), out.data());
    EXPECT_EQ(std::strlen(out.data()), 139u);
    EXPECT_EQ(out[138], NORM_OVERFLOW);
    for (std::size_t i = FUNCMAX; i < out.size(); ++i)
        EXPECT_EQ(out[i], '#') << "written past the buffer at " << i;

    const Compiled c = compile(too_long.c_str());
    EXPECT_EQ(c.message, "Over INMAX character. Push any key!!");
    EXPECT_EQ(c.count, 1);
}

// The count is the number of postfix entries, which equals the number of space-separated words in
// the code: "x 2 ^ pi +" has 5.
struct CodeCase {
    const char* typed;
    const char* code;
    int16_t count;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class Compile : public testing::TestWithParam<CodeCase> {};

TEST_P(Compile, WritesPostfixCode) {
    const Compiled c = compile(GetParam().typed);
    ASSERT_EQ(c.funcerr, 0) << c.message;
    EXPECT_FALSE(c.key_taken);
    EXPECT_EQ(c.message, "");
    EXPECT_EQ(c.code, GetParam().code);
    EXPECT_EQ(c.count, GetParam().count);
    EXPECT_EQ(FRACTAL, 0);
    // Entry 0 and everything after entry count must still hold the filler, so the compiler writes
    // exactly the range it reports.
    EXPECT_EQ(c.polish[0], untouched);
    for (int i = c.count + 1; i < POLMAX; ++i) ASSERT_EQ(c.polish[i], untouched) << "entry " << i;
}

// Operators of equal rank group from the left: "8 3 - 2 -" gives (8 - 3) - 2 = 3. In "x*-2" the
// minus ranks below the pending *, so * is written before its right operand arrives, giving "x * 2
// -". The factorial binds tighter than *, so "2*k!" applies it to k alone.
INSTANTIATE_TEST_SUITE_P(
    Operators, Compile,
    testing::Values(CodeCase{"x", "x", 1}, CodeCase{"-x^2", "0 x 2 ^ -", 5},
                    CodeCase{"x^3-5*x^2+2*x+8", "x 3 ^ 5 x 2 ^ * - 2 x * + 8 +", 15},
                    CodeCase{"2^3^2", "2 3 ^ 2 ^", 5},  // left-associative
                    CodeCase{"8-3-2", "8 3 - 2 -", 5}, CodeCase{"8/4*2", "8 4 / 2 *", 5},
                    CodeCase{"2*k!", "2 k ! *", 4}, CodeCase{"(x+1)!", "x 1 + !", 4},
                    CodeCase{"2(x+1)", "x 1 + 2", 4},  // no implicit multiplication
                    CodeCase{"x*-2", "x * 2 -", 4},    // a subtraction, not a negation
                    CodeCase{"x^2+pi", "x 2 ^ pi +", 5}, CodeCase{"x!", "x !", 2},
                    CodeCase{"e^x", "e x ^", 3}, CodeCase{"ex", "e x", 2}));

// Without parentheses a function takes just the next operand, so "sinx^2" is the square of sin x
// and not the sine of x^2. Names are matched in upper, lower or mixed case.
INSTANTIATE_TEST_SUITE_P(
    Functions, Compile,
    testing::Values(CodeCase{"sinx/2", "x sin 2 /", 4}, CodeCase{"sinx^2", "x sin 2 ^", 4},
                    CodeCase{"1/pi+sinx/2", "1 pi / x sin 2 / +", 8},
                    CodeCase{"Sin(X)", "x sin", 2}, CodeCase{"SIN(x)", "x sin", 2},
                    CodeCase{"sIn(x)", "x sin", 2}, CodeCase{"cos(x)", "x cos", 2},
                    CodeCase{"TAN(x)", "x tan", 2}, CodeCase{"sinh(x)", "x sinh", 2},
                    CodeCase{"SINH(x)", "x sinh", 2}, CodeCase{"coshx", "x cosh", 2},
                    CodeCase{"tanh(x)", "x tanh", 2}, CodeCase{"ln(x)", "x ln", 2},
                    CodeCase{"log(x)", "x log", 2}, CodeCase{"exp(x)", "x exp", 2},
                    CodeCase{"abs(x)", "x abs", 2}, CodeCase{"sqrt(x)", "x sqrt", 2},
                    CodeCase{"floor(x)", "x floor", 2}, CodeCase{"Ceil(x)", "x ceil", 2},
                    CodeCase{"cnj(x)", "x cnj", 2},
                    CodeCase{"2^sin(x)", "2 ^ x sin", 4}));  // ^ is popped by sin

// The limit applies to the value, so "999.0" passes although it has more than three digits.
// Reading stops at a second point, which makes "1.2.3" the number 1.2. Leading zeros count towards
// the length but not the value.
INSTANTIATE_TEST_SUITE_P(Numerals, Compile,
                         testing::Values(CodeCase{"999", "999", 1}, CodeCase{"999.0", "999", 1},
                                         CodeCase{"1.2.3", "1.2", 1}, CodeCase{"1.", "1", 1},
                                         CodeCase{"0.75*x", "0.75 x *", 3},
                                         CodeCase{"0000000000000000123", "123",
                                                  1}));  // 19 characters

// A series is written as an opening brace, the lower bound, the upper bound, the body and a
// closing brace. The bounds are plain operands with no operator between them, so "{(1)(4)(k)}"
// gives five entries. The parentheses that normalising adds leave no trace in the code.
INSTANTIATE_TEST_SUITE_P(
    Series, Compile,
    testing::Values(CodeCase{"{(0)(30)((-1)^k/((2*k+1)!)*x^(2*k+1))}",
                             "{ 0 30 0 1 - k ^ 2 k * 1 + ! / x 2 k * 1 + ^ * }", 24},
                    CodeCase{"8/pi^2*{(0)(20)(cos((2*k-1)*x)/(2*k-1)^2)}",
                             "8 pi 2 ^ / { 0 20 2 k * 1 - x * cos 2 k * 1 - 2 ^ / } *", 26},
                    CodeCase{"{(1)(4)(k)}", "{ 1 4 k }", 5}));

struct ErrorCase {
    const char* typed;
    const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class Refuse : public testing::TestWithParam<ErrorCase> {};

// Every refusal has the same outcome: FUNCERR set, a count of 1, one wait for a key and a buffer
// without a single written entry.
TEST_P(Refuse, ShowsMessageAtRow12Column30) {
    const Compiled c = compile(GetParam().typed);
    EXPECT_EQ(c.funcerr, 1);
    EXPECT_EQ(c.count, 1);
    EXPECT_TRUE(c.key_taken);
    // The whole row is compared, not the trimmed message, because the 29 leading blanks are what
    // prove the column.
    EXPECT_EQ(platform::console_row_text(12), std::string(29, ' ') + GetParam().message);
    for (double entry : c.polish) ASSERT_EQ(entry, untouched) << "code written after an error";
}

// The text is normalised first, so the lower bound "(-1)" reaches the compiler as "(0-1)" and must
// still be reported as negative. "999.5" fails on its value, whereas the last two cases fail on
// length: "1.2.3.4.5.6.7.8.9.10" has 20 characters, one more than the longest numeral accepted.
INSTANTIATE_TEST_SUITE_P(
    Scan, Refuse,
    testing::Values(ErrorCase{"x^2+e", "Wrong function end.Push any key!!"},
                    ErrorCase{"2*k", "Wrong function end.Push any key!!"},
                    ErrorCase{"x+", "Wrong function end.Push any key!!"},
                    ErrorCase{"sin(", "Wrong function end.Push any key!!"},
                    ErrorCase{"kx", "Wrong character. Push any key!!"},
                    ErrorCase{"x y", "Wrong character. Push any key!!"},
                    ErrorCase{"y+1", "Wrong character. Push any key!!"},  // no header
                    ErrorCase{"x+:1", "Wrong character. Push any key!!"},
                    ErrorCase{"x,1", "Wrong character. Push any key!!"},
                    ErrorCase{"\x7Fx", "Wrong character. Push any key!!"},  // not the mark
                    ErrorCase{"x+\x7F", "Wrong function end.Push any key!!"},
                    ErrorCase{"q(x)", "Wrong character. Push any key!!"},
                    ErrorCase{"{x}", "'(' is necessary after '{'.Push any key!!"},
                    ErrorCase{"{(-1)(5)(k)}", "First item number is Minus!!.Push any key!!"},
                    ErrorCase{"1000", "A numeral is over 999. Push any key!!"},
                    ErrorCase{"999.5", "A numeral is over 999. Push any key!!"},
                    ErrorCase{"00000000000000000001", "A numeral is too long. Push any key!!"},
                    ErrorCase{"1.2.3.4.5.6.7.8.9.10", "A numeral is too long. Push any key!!"}));

// Parentheses in the wrong order pass the editor's count; the compiler refuses them.
INSTANTIATE_TEST_SUITE_P(UnmatchedParenthesis, Refuse,
                         testing::Values(ErrorCase{")x+(1", "Wrong parenthesis.Push any key!!"},
                                         ErrorCase{")x(", "Wrong function end.Push any key!!"},
                                         ErrorCase{"x)", "Wrong parenthesis.Push any key!!"},
                                         ErrorCase{"(x))+(1", "Wrong parenthesis.Push any key!!"}));

// "(-1)+" normalises to 6 characters: 19 of them and "(-1)" give 119, the last position a
// token may start at is 118.
std::string normalising_to_119() {
    std::string typed;
    for (int i = 0; i < 19; ++i) typed += "(-1)+";
    return typed + "(-1)";
}

TEST(Compile, AcceptsTokensUpToPosition118) {
    const Compiled c = compile(normalising_to_119().c_str());
    ASSERT_EQ(c.normalised.size(), 119u);
    EXPECT_EQ(c.funcerr, 0) << c.message;
    // Each of the 20 groups "(0-1)" gives three entries, 0, 1 and -, and 19 plus signs join them,
    // 79 in all.
    EXPECT_EQ(c.count, 3 * 20 + 19);
}

// A factorial after a closing parenthesis is valid syntax, so only its position, index 119, can
// cause the refusal.
TEST(Compile, RefusesATokenAtPosition119) {
    const Compiled c = compile((normalising_to_119() + "!").c_str());
    ASSERT_EQ(c.normalised.size(), 120u);
    EXPECT_EQ(c.funcerr, 1);
    EXPECT_EQ(c.message, "Over INMAX character. Push any key!!");
}

// Calls the support function directly, because the local helper passes a std::string, whose c_str
// always ends in a terminator. The compiler has to stop at its own bound here.
TEST(Compile, RefusesTextWithoutTerminatorInItsBuffer) {
    std::array<char, FUNCMAX> text;
    text.fill('x');
    std::array<double, POLMAX> polish;
    polish.fill(untouched);
    const in_process::Compiled c = in_process::compile_normalised(text.data(), polish.data());
    EXPECT_EQ(c.funcerr, 1);
    EXPECT_EQ(c.message, "Over INMAX character. Push any key!!");
    for (double entry : polish) ASSERT_EQ(entry, untouched) << "code written after an error";
}

// Calls repoland itself, since the helpers clear FUNCERR before compiling. The formula is valid
// and its true count is 1, so a flag that remains set comes from the caller, who has to clear it.
TEST(Compile, NeverClearsFuncerr) {
    char func[FUNCMAX];
    adjfunc("x", func);
    double polish[POLMAX];
    FUNCERR = 1;
    EXPECT_EQ(repoland(func, polish, 0), 1);
    EXPECT_EQ(FUNCERR, 1);
    // FUNCERR is global, so it is reset for the tests that run afterwards in the same process.
    FUNCERR = 0;
}

struct SeriesCase {
    const char* typed;
    int16_t pls;
    const char* code;
};

void PrintTo(const SeriesCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class ExtendSeries : public testing::TestWithParam<SeriesCase> {};

// The extension pls is added to the upper bound of each series and leaves the lower bound alone:
// with 2, the bounds (0)(2) and (1)(3) become 0 4 and 1 5. Text without a series compiles as if
// pls were 0.
TEST_P(ExtendSeries, AddsCountToEveryUpperBound) {
    const Compiled c = compile(GetParam().typed, GetParam().pls);
    ASSERT_EQ(c.funcerr, 0) << c.message;
    EXPECT_EQ(c.code, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtendSeries,
                         testing::Values(SeriesCase{"{(0)(20)(k)}", 3, "{ 0 23 k }"},
                                         SeriesCase{"{(0)(2)(k)}+{(1)(3)(k)}", 2,
                                                    "{ 0 4 k } { 1 5 k } +"},
                                         SeriesCase{"x+{(5)(5)(k*x)}", 1, "x { 5 6 k x * } +"},
                                         SeriesCase{"x^2", 4, "x 2 ^"}));

// Both compiles read the same normalised buffer. Entry 1 is the opening brace, entry 2 the lower
// bound and entry 3 the upper bound, so extending by 2 changes 30 to 32 there and leaves the count
// as it was.
TEST(ExtendSeries, RecompilesTheSameTextWithoutNormalisingAgain) {
    char func[FUNCMAX];
    adjfunc("{(1)(30)(sin((2*k-1)*x)/(2*k-1))}", func);
    const Compiled once = compile_normalised(func, 0);
    const Compiled twice = compile_normalised(func, 2);
    ASSERT_EQ(once.funcerr + twice.funcerr, 0);
    EXPECT_EQ(once.polish[3], 30.0);
    EXPECT_EQ(twice.polish[3], 32.0);
    EXPECT_EQ(once.count, twice.count);
}

// Room is kept for the end marker: POLMAX - 1 pushes succeed and the next is refused. Reading
// beyond the array also yields the marker, so a scan that looks ahead still finds an end.
TEST(TokenArray, KeepsItsLastEntryAnEndMarker) {
    formula::TokenArray tokens;
    for (int i = 0; i < POLMAX - 1; ++i) ASSERT_TRUE(tokens.push(op::X));
    EXPECT_FALSE(tokens.push(op::X));
    EXPECT_EQ(tokens.at(POLMAX - 1), formula::END_MARK);
    EXPECT_EQ(tokens.at(POLMAX + 3), formula::END_MARK);
}

// A value that is neither a numeral nor a named code prints as # and its number. postfix_text
// skips entry 0 and prints count entries from index 1, so a count of 3 covers all but the first of
// these four.
TEST(PostfixPrint, NamesOperandsCodesAndStrangers) {
    EXPECT_EQ(entry_name(0.154), "0.154");
    EXPECT_EQ(entry_name(999.0), "999");
    EXPECT_EQ(entry_name(op::CNJ), "cnj");
    EXPECT_EQ(entry_name(op::OPT_K), "+k");
    EXPECT_EQ(entry_name(op::BOTTOM), "#1250");
    EXPECT_EQ(entry_name(-1.0), "#-1");
    const double code[] = {0.0, 2.0, op::X, op::POW};
    EXPECT_EQ(postfix_text(code, 3), "2 x ^");
    EXPECT_EQ(postfix_text(code, 0), "");
}

// Slots 34 to 47 hold the plain functions of x, for which FRACTAL must be 0. A refusal reports a
// count of 1, so requiring 3 entries also rules out an empty result.
TEST(Builtins, FunctionsOfXCompileWithoutError) {
    for (int slot = 34; slot < 48; ++slot) {
        const Compiled c = compile(builtin_formulas[slot]);
        EXPECT_EQ(c.funcerr, 0) << builtin_formulas[slot] << ": " << c.message;
        EXPECT_FALSE(c.key_taken) << builtin_formulas[slot];
        EXPECT_EQ(FRACTAL, 0) << builtin_formulas[slot];
        EXPECT_GE(c.count, 3) << builtin_formulas[slot];
    }
}

// Read back, slot 34 is (x-2)^2-1 and slot 39 is 1/((x+1)*(x-1/2)*(x-3)). In slot 47 the 0 at the
// front and the - at the end are the form a leading minus takes, as "-x^2" does.
TEST(Builtins, FunctionsOfXGiveTheirCode) {
    EXPECT_EQ(compile(builtin_formulas[34]).code, "x 2 - 2 ^ 1 -");
    EXPECT_EQ(compile(builtin_formulas[37]).code, "3 1 x 2 / 2 ^ - abs sqrt *");
    EXPECT_EQ(compile(builtin_formulas[39]).code, "1 x 1 + x 1 2 / - * x 3 - * /");
    EXPECT_EQ(compile(builtin_formulas[47]).code, "0 2 { 1 40 0 1 - k ^ k / k x * sin * } * -");
}

}  // namespace
