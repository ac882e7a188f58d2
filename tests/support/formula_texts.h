// Generated formula texts for the randomised tests: random printable bytes, random pieces of the
// formula language, and formulas and fractal formulas built by a small grammar.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace formula_texts {

// Pieces a plausible formula, header or option is made of, with some junk.
inline const char* const pieces[] = {
    "x",           "X",         "k",          "y",   "z",     "u",
    "i",           "I",         "j",          "J",   "e",     "pi",
    "+",           "-",         "*",          "/",   "^",     "(",
    ")",           "(",         ")",          "{",   "}",     "[",
    "]",           "<",         ">",          "!",   ",",     ":",
    ".",           "sin",       "cos",        "tan", "sinh",  "COSH",
    "tanh",        "ln",        "log",        "exp", "abs",   "sqrt",
    "floor",       "ceil",      "cnj",        "0",   "1",     "2",
    "23",          "999",       "1000",       "0.5", "1.2.3", "12345678901234567890",
    "rp(",         "RP(",       "sg(",        "sp(", "rg(",   "k(",
    "r(",          "b(",        "l(",         "g(",  "G(",    "p(",
    "t(",          "ja(",       "la(",        "(>",  "(<",    "mv",
    "dv",          "+k(8)",     "+rp(50)",    "+mv", "+(>2)", "+ja(-0.75+0.2*i)",
    "+la(0.5)",    "{(0)(5)(",  "{(",         "(-",  "0-",    "+b(7,3,4)",
    "+p(1,2,3,4)", "+g(j,1,2)", "1111111111",
};
inline const char* const headers[] = {":M",   ":J",   ":MD[", ":JD[", ":MB[", ":JB[", ":MN[",
                                      ":JN[", ":RE<", ":LG[", ":CX<", ":",    ":Q",   ":M+"};

inline const char* const numbers[] = {"0", "1", "2", "3", "0.5", "3.7", "10", "999", "0.154"};
inline const char* const functions[] = {"sin", "cos", "tan",  "sinh",  "cosh", "tanh", "ln", "log",
                                        "exp", "abs", "sqrt", "floor", "ceil", "cnj",  "SIN"};
inline const char* const operators[] = {"+", "-", "*", "/", "^"};
inline const char* const options[] = {"rp(", "k(",  "r(",  "b(", "l(", "g(",  "p(",
                                      "t(",  "ja(", "la(", "(>", "(<", "sg(", "RP("};

// A deterministic generator of typed texts, cut to the 119 characters the editor allows:
// random printable bytes, random pieces, or formulas and fractal formulas built by a small
// grammar, some of them with a few characters changed.
class TextGenerator {
public:
    explicit TextGenerator(uint32_t seed) : rng_(seed) {}

    std::string next() {
        std::string text;
        switch (pick(7)) {
        case 0:
            text = random_bytes(pick(120));
            break;
        case 1:
            text = random_pieces();
            break;
        case 2:
            text = long_chain();
            break;
        default:
            text = pick(2) == 0 ? expression(3, false) : fractal();
            if (pick(4) == 0) mutate(text);
            break;
        }
        if (text.size() > 119) text.resize(pick(120));
        return text;
    }

    // A formula of the given depth over the real or the complex variables.
    std::string expression(int depth, bool complex) {
        if (depth == 0) return operand(complex);
        switch (pick(7)) {
        case 0:
            return operand(complex);
        case 1:
            return std::string(any(functions)) + "(" + expression(depth - 1, complex) + ")";
        case 2:
            return "(" + expression(depth - 1, complex) + ")";
        case 3:
            return "-" + expression(depth - 1, complex);
        case 4:
            return "{(" + std::string(any(numbers)) + ")(" + any(numbers) + ")(" +
                   expression(depth - 1, complex) + ")}";
        case 5:
            return expression(depth - 1, complex) + "!";
        default:
            return expression(depth - 1, complex) + any(operators) + expression(depth - 1, complex);
        }
    }

    // A fractal formula with its header and some options.
    std::string fractal() {
        static const char* const formula_headers[] = {":MD[", ":JD[", ":MB[", ":JB[", ":MN[",
                                                      ":JN[", ":LG[", ":RE<", ":CX<"};
        std::string text;
        if (pick(3) == 0) {
            text = pick(2) == 0 ? ":M" : ":J";
        } else {
            text = any(formula_headers);
            const bool angle = text.back() == '<';
            text += expression(3, true) + (angle ? ">" : "]");
        }
        for (std::size_t k = pick(5); k > 0; --k) {
            text += std::string("+") + any(options);
            for (std::size_t a = 1 + pick(4); a > 0; --a)
                text += std::string(a == 1 ? "" : ",") + (pick(5) == 0 ? "j" : any(numbers));
            text += ")";
        }
        if (pick(4) == 0) text += pick(2) == 0 ? "+mv" : "+dv";
        return text;
    }

private:
    std::size_t pick(std::size_t n) { return n == 0 ? 0 : rng_() % n; }
    template <std::size_t N>
    const char* any(const char* const (&table)[N]) {
        return table[pick(N)];
    }

    std::string random_bytes(std::size_t length) {
        std::string text;
        while (text.size() < length) text += static_cast<char>(0x21 + pick(0x7E - 0x21 + 1));
        return text;
    }

    std::string random_pieces() {
        std::string text = pick(2) == 0 ? any(headers) : "";
        const std::size_t count = 1 + pick(pick(3) == 0 ? 60 : 12);
        for (std::size_t k = 0; k < count; ++k) text += any(pieces);
        return text;
    }

    // A long sum whose normalised text may outgrow 119 characters or its buffer.
    std::string long_chain() {
        static const char* const terms[] = {"(-1)+", "(-x)*", "{(1)(2)(k)}+", "x+", "{{"};
        std::string text;
        const std::size_t length = 60 + pick(60);
        while (text.size() < length) text += any(terms);
        return text + "x";
    }

    std::string operand(bool complex) {
        static const char* const reals[] = {"x", "X", "k", "pi", "e"};
        static const char* const complexes[] = {"z", "u", "i", "x", "y"};
        return pick(2) == 0 ? any(numbers) : complex ? any(complexes) : any(reals);
    }

    void mutate(std::string& text) {
        for (std::size_t k = 1 + pick(3); k > 0 && !text.empty(); --k) {
            const std::size_t at = pick(text.size());
            switch (pick(3)) {
            case 0:
                text.erase(at, 1);
                break;
            case 1:
                text.insert(at, 1, static_cast<char>(0x21 + pick(0x7E - 0x21 + 1)));
                break;
            default:
                text[at] = static_cast<char>(0x21 + pick(0x7E - 0x21 + 1));
                break;
            }
        }
    }

    std::mt19937 rng_;
};

}  // namespace formula_texts
