// Randomised whole-program sessions: fixed seeds generate long scripts of typed formulas,
// answers, editor and view-loop keys, mouse events and interrupted renders that wander over
// every screen. Each run must end cleanly, report nothing and leave a well-formed func.krv.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "support/e2e.h"

namespace {

// Functions of x, valid and plottable, some with poles and series sums.
const std::vector<std::string> functions = {
    "x^2-3",
    "sin(x)",
    "1/x",
    "x^3-5*x^2+2*x+8",
    "tan(x)",
    "sqrt(abs(x))",
    "log(abs(x))",
    "exp(x/4)-2",
    "{(1)(5)(sin(k*x)/k)}",
    "cos(pi*x)/x",
    "floor(x)",
    "(x-1)*(x+2)",
    "abs(x)-4",
    "x",
    "0",
    "1/((x-1)*(x+3))",
    "2^x",
    "sinx*cosx",
    "x!",
};

// Fractal headers with their formulas; options are added at random.
const std::vector<std::string> fractal_heads = {
    ":M",
    ":J",
    ":MD[z*z+u]",
    ":JD[z*z-0.75+0.2*i]",
    ":MN[z-(z*z*z-z+u)/(3*z*z-1)]",
    ":JN[z-(z*z*z-1)/(3*z*z)]",
    ":MB[z*z+u]",
    ":JB[exp(z)-0.52-0.154*i]",
    ":LG[x*y*(1-y)]",
    ":RE<(x^2/y-y^2)*100>",
    ":CX<z*z+1/z>",
    ":MD[z/0+u]",
    ":CX<log(z)>",
};

const std::vector<std::string> fractal_options = {
    "+k(8)",       "+k(16)",       "+k(2,3)",    "+r(5)",
    "+b(7,3,4)",   "+l(12,3)",     "+g(15,2,1)", "+g(j,0,j)",
    "+p(0,3,1,8)", "+p(9,1,12,8)", "+t(5)",      "+mv",
    "+dv",         "+(>1.5)",      "+(<0.001)",  "+ja(-0.74-0.23*i)",
    "+ja(0.3i)",   "+la(0.2)",     "+sg(12)",    "+k(99)",
    "+rp(5)",
};

// Edge forms of the language: deep nesting, long numbers, cut-off options and headers.
const std::vector<std::string> nasty = {
    std::string(40, '(') + "x" + std::string(40, ')'),
    std::string(59, '-') + "x",
    "123456789012345678901234567890*x",
    "1e308*1e308*x",
    "x^x^x^x^x^x^x^x^x",
    "{(0)(9999)(x)}",
    "{(1)(3)({(1)(3)(k*x)})}",
    "{(0)(0)()}",
    "{}",
    "()",
    ":",
    ":M+",
    ":M+rp(",
    ":M+rp(123456",
    ":M+rp()",
    ":J+ja(",
    ":J+ja()",
    ":J+ja(i)",
    ":J+ja(-i)",
    ":LG[",
    ":CX<",
    ":RE<>",
    ":MD[]",
    ":MD[z*z+u",
    ":M+p(1,2",
    ":M+g(",
    ":M+g(1,2,3,4,5,6)",
    ":M+p(0,1,2,3)+p(1,1,1,1)+p(2,2,2,2)+p(3,3,3,3)+p(4,4,4,4)",
    ":M+k(0)",
    ":M+k(1000)",
    ":M+b()",
    ":M+l(16,0)",
    ":M+t(0)+mv",
    ":JD[z^z^z^z]+rp(12)",
    ":MD[sin(z)/0]+rp(10)",
    ":CX<z/0>",
    ":RE<x/0>",
    ":LG[x/y]+rp(10)+la(0)",
    "sin",
    "x+",
    "*x",
    "x**x",
    "x//x",
    "pi^pi^pi^pi",
    "k",
    "z",
    "1/0",
    "0/0",
    "log(0)",
    "sqrt(0-1)",
};

const std::vector<std::string> view_keys = {
    "W",      "w",        "S",        "s",         "D",     "d",      "A",      "a",
    "U",      "u",        "J",        "j",         "CtrlU", "CtrlJ",  "L",      "l",
    "H",      "h",        "B",        "b",         "N",     "n",      "P",      "p",
    "M",      "m",        "C",        "c",         "Up",    "Down",   "Left",   "Right",
    "CtrlUp", "CtrlDown", "CtrlLeft", "CtrlRight", "KpUp",  "KpDown", "KpLeft", "KpRight",
};

const std::vector<std::string> editor_keys = {
    "Backspace", "Delete", "Left", "Right", "Up", "Down", "KpUp", "KpDown", "KpLeft", "KpRight",
};

const std::vector<std::string> answer_keys = {"y", "Y", "n", "N", "Space", "Enter", "x"};

const std::vector<std::string> limits = {"-10", "10", "0",  "-3", "5",   "-100", "100", "200",
                                         "abc", "07", "-0", "99", "-99", "1",    "x"};

// The characters of junk input: formula symbols, letters and punctuation, but no `<` or `>`,
// so that no threshold option can grow long enough to be refused by ending the program.
const std::string junk_alphabet =
    "xyzuikpe0123456789+-*/^!(){}[]:.,;=?#$%&~|_abcdefghjlmnoqrstvwABCDJKLMNPRSTXYZ";

class Monkey {
public:
    explicit Monkey(uint32_t seed) : rng_(seed) {}

    std::string session(int events) {
        std::string script = "key Space\n";
        for (int i = 0; i < events; ++i) event(script);
        // Whatever screen the session stopped on, Esc and yes lead to the end; a script that
        // still has not ended the program ends it with its last line.
        for (int i = 0; i < 6; ++i) script += "key Esc\nkey y\n";
        return script;
    }

    // The bytes of a formula file with random records: short and over-long ones, control
    // and high bytes (none of value 255, which would end the load at once).
    std::string history_file() {
        std::string bytes;
        const int records = pick(130);
        for (int r = 0; r < records; ++r) {
            const int length = pick(4) == 0 ? 100 + pick(60) : pick(40);
            for (int i = 0; i < length; ++i) bytes += static_cast<char>(1 + pick(254));
            bytes += '\0';
        }
        return bytes;
    }

private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
    template <typename T>
    const T& one_of(const std::vector<T>& items) {
        return items[static_cast<size_t>(pick(static_cast<int>(items.size())))];
    }

    std::string fractal() {
        std::string text = one_of(fractal_heads) + "+rp(" + std::to_string(10 + pick(21)) + ")";
        for (int n = pick(4); n > 0; --n) text += one_of(fractal_options);
        return text;
    }

    std::string junk() {
        std::string text;
        const int size = static_cast<int>(junk_alphabet.size());
        for (int n = 1 + pick(20); n > 0; --n)
            text += junk_alphabet[static_cast<size_t>(pick(size))];
        return text;
    }

    // Clears the editor's line wherever its cursor stands: Backspace removes the characters
    // before the cursor, then those left of the window, then the rest. In the view loop these
    // keys only rewrite the labels, where arrows would redraw.
    static std::string clear_line() {
        std::string keys;
        for (int i = 0; i < 122; ++i) keys += "key Backspace\n";
        return keys;
    }

    // Most redraws are cut short, as an impatient user does: a key during the render asks
    // "Continue ? (y/n)" and a no stops it. The rest run to the end.
    void maybe_interrupt(std::string& script) {
        if (pick(10) < 8) script += "press x\nkey n\n";
    }

    void event(std::string& script) {
        const int roll = pick(100);
        if (roll < 7) {
            script += clear_line() + "text " + one_of(functions) + "\nkey Enter\n";
        } else if (roll < 14) {
            script += clear_line() + "text " + fractal() + "\nkey Enter\n";
        } else if (roll < 17) {
            script += "text " + junk() + "\n";
        } else if (roll < 19) {
            script += clear_line() + "text " + one_of(nasty) + "\nkey Enter\n";
            maybe_interrupt(script);
        } else if (roll < 21) {
            if (pick(2) == 0) script += clear_line();
            script += "key F" + std::to_string(1 + pick(9)) + "\n";
            if (pick(2) == 0) {
                script += "key Enter\n";
                maybe_interrupt(script);
            }
        } else if (roll < 29) {
            script += "key Enter\n";
            maybe_interrupt(script);
        } else if (roll < 35) {
            script += "key " + one_of(answer_keys) + "\n";
        } else if (roll < 38) {
            script += "key Backspace\nkey Backspace\nkey Backspace\nkey Backspace\ntext " +
                      one_of(limits) + "\nkey Enter\n";
        } else if (roll < 45) {
            for (int n = 1 + pick(4); n > 0; --n) script += "key " + one_of(editor_keys) + "\n";
        } else if (roll < 62) {
            script += "key " + one_of(view_keys) + "\n";
            maybe_interrupt(script);
        } else if (roll < 65) {
            script += "key Esc\nkey n\n";
        } else if (roll < 72) {
            const int x = pick(640), y = pick(480);
            script += "mouse " + std::to_string(x) + " " + std::to_string(y) + " " +
                      std::to_string(pick(4)) + "\n";
            if (pick(2) == 0)
                script += "mouse " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
        } else if (roll < 78) {
            static const std::vector<std::string> presses = {"x", "y", "n", "Space", "Enter"};
            script += "press " + one_of(presses) + "\n";
            if (pick(2) == 0) script += "key " + one_of(answer_keys) + "\n";
        } else if (roll < 82) {
            script += "wait " + std::to_string(pick(400)) + "\n";
        } else if (roll < 84) {
            script += pick(2) == 0 ? "dump screen.txt\n" : "shot screen.png\n";
        } else if (roll < 86) {
            char code[16];
            std::snprintf(code, sizeof code, "key 0x%04X\n", static_cast<unsigned>(pick(0x10000)));
            script += code;
        } else if (roll < 90) {
            script += "key " + std::string(1, static_cast<char>('a' + pick(26))) + "\n";
        } else {
            script += "key " + one_of(view_keys) + "\nkey " + one_of(view_keys) + "\n";
            maybe_interrupt(script);
        }
    }

    std::mt19937 rng_;
};

// The formula file must hold exactly 100 records, each a text of at most 119 bytes and its
// terminating zero.
void expect_well_formed_history(const std::string& bytes) {
    int records = 0;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t zero = bytes.find('\0', start);
        ASSERT_NE(zero, std::string::npos) << "record " << records << " has no terminating zero";
        EXPECT_LT(zero - start, 120u) << "record " << records << " is too long";
        ++records;
        start = zero + 1;
    }
    EXPECT_EQ(records, 100);
}

// A session: the locale and its number. The locale is held as a string so that the test
// names ctest shows stay the same from build to build.
using Session = std::tuple<std::string, uint32_t>;

class MonkeySession : public ::testing::TestWithParam<Session> {};

TEST_P(MonkeySession, EndsCleanlyWithAWellFormedHistory) {
    const auto [lang, number] = GetParam();
    // Each language has its own sessions.
    const uint32_t seed = lang == "C" ? number : 1000 + number;
    Monkey monkey(seed);
    const std::string dir = e2e::fresh_dir("monkey");
    // Every fourth session starts from a formula file of random records.
    if (seed % 4 == 3) e2e::write_file(dir + "/func.krv", monkey.history_file());
    const std::string script = monkey.session(300);
    const e2e::Run run = e2e::run_fplot(dir, script, {}, {std::string("LANG=") + lang});

    SCOPED_TRACE("script in " + dir + "/script.txt");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output.find("AddressSanitizer"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("runtime error"), std::string::npos) << run.output;
    expect_well_formed_history(e2e::read_file(dir + "/func.krv"));
}

INSTANTIATE_TEST_SUITE_P(Seeds, MonkeySession,
                         ::testing::Combine(::testing::Values(std::string("C"),
                                                              std::string("ja_JP.UTF-8")),
                                            ::testing::Range<uint32_t>(1, 8)),
                         [](const ::testing::TestParamInfo<Session>& param_info) {
                             const std::string lang = std::get<0>(param_info.param);
                             return (lang == "C" ? std::string("English")
                                                 : std::string("Japanese")) +
                                    "_" + std::to_string(std::get<1>(param_info.param));
                         });

}  // namespace
