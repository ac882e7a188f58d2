// Differential test of compiler and real evaluator: random well-formed formulas, each built
// both as text and as a tree computed directly in C++ with the same operations in the same
// order, must give the same value to the last bit.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formula/compiler.h"
#include "formula/real_eval.h"
#include "fpfault/errflags.h"
#include "support/in_process.h"

namespace {

enum class Kind { number, x, k, pi, e, add, sub, mul, div, pow, function, fact, series };

// The unary functions of the language and the library function each stands for.
struct Function {
    const char* name;
    double (*apply)(double);
};
const Function functions[] = {
    {"ln", [](double a) { return std::log(a); }},
    {"log", [](double a) { return std::log10(a); }},
    {"exp", [](double a) { return std::exp(a); }},
    {"abs", [](double a) { return std::fabs(a); }},
    {"sqrt", [](double a) { return std::sqrt(a); }},
    {"sin", [](double a) { return std::sin(a); }},
    {"cos", [](double a) { return std::cos(a); }},
    {"tan", [](double a) { return std::tan(a); }},
    {"sinh", [](double a) { return std::sinh(a); }},
    {"cosh", [](double a) { return std::cosh(a); }},
    {"tanh", [](double a) { return std::tanh(a); }},
    {"floor", [](double a) { return std::floor(a); }},
    {"ceil", [](double a) { return std::ceil(a); }},
};

// Numerals: whole numbers and decimals, some of them not exact in binary.
const char* const decimals[] = {"0.5", "2.25", "0.1", "1.3", "3.75", "12.5", "0.007", "999"};

struct Node {
    Kind kind;
    std::string numeral;  // number: its text
    double value = 0;     // number: its value; fact: the operand; series: k0
    int bound = 0;        // series: k1
    const Function* fn = nullptr;
    std::unique_ptr<Node> a, b;  // operands; series: a is the body
};

// Binding strength of a node as printed: sums 1, products 2, powers 3, atoms 5.
int strength(const Node& n) {
    switch (n.kind) {
    case Kind::add:
    case Kind::sub:
        return 1;
    case Kind::mul:
    case Kind::div:
        return 2;
    case Kind::pow:
        return 3;
    default:
        return 5;
    }
}

std::string print(const Node& n);

// An operand, in parentheses when it binds less than needed. A function call right of '^'
// would take the '^' before its argument, so it is always bracketed there.
std::string operand(const Node& n, int needed, bool right_of_power = false) {
    const bool bracket = strength(n) < needed || (right_of_power && n.kind == Kind::function);
    return bracket ? "(" + print(n) + ")" : print(n);
}

std::string whole(double v) { return std::to_string(static_cast<int>(v)); }

std::string print(const Node& n) {
    switch (n.kind) {
    case Kind::number:
        return n.numeral;
    case Kind::x:
        return "x";
    case Kind::k:
        return "k";
    case Kind::pi:
        return "pi";
    case Kind::e:
        return "e";
    case Kind::add:
        return operand(*n.a, 1) + "+" + operand(*n.b, 2);
    case Kind::sub:
        return operand(*n.a, 1) + "-" + operand(*n.b, 2);
    case Kind::mul:
        return operand(*n.a, 2) + "*" + operand(*n.b, 3);
    case Kind::div:
        return operand(*n.a, 2) + "/" + operand(*n.b, 3);
    case Kind::pow:
        return operand(*n.a, 3) + "^" + operand(*n.b, 4, true);
    case Kind::function:
        return std::string(n.fn->name) + "(" + print(*n.a) + ")";
    case Kind::fact:
        return "(" + whole(n.value) + "!)";
    case Kind::series:
        return "{(" + whole(n.value) + ")(" + std::to_string(n.bound) + ")(" + print(*n.a) + ")}";
    }
    return {};
}

double factorial(double n) {
    double p = 1.0;
    for (double i = 2.0; i <= n; i += 1.0) p *= i;
    return p;
}

// The direct computation: the same operations in the same order, through the std functions.
double compute(const Node& n, double x, double k) {
    switch (n.kind) {
    case Kind::number:
        return n.value;
    case Kind::x:
        return x;
    case Kind::k:
        return k;
    case Kind::pi:
        return 3.141592653589793;
    case Kind::e:
        return 2.718281828459045;
    case Kind::add:
        return compute(*n.a, x, k) + compute(*n.b, x, k);
    case Kind::sub:
        return compute(*n.a, x, k) - compute(*n.b, x, k);
    case Kind::mul:
        return compute(*n.a, x, k) * compute(*n.b, x, k);
    case Kind::div:
        return compute(*n.a, x, k) / compute(*n.b, x, k);
    case Kind::pow:
        return std::pow(compute(*n.a, x, k), compute(*n.b, x, k));
    case Kind::function:
        return n.fn->apply(compute(*n.a, x, k));
    case Kind::fact:
        return factorial(std::floor(n.value));
    case Kind::series: {
        double sum = 0.0;
        for (int i = static_cast<int>(n.value); i <= n.bound; ++i) sum += compute(*n.a, x, i);
        return sum;
    }
    }
    return NAN;
}

class Generator {
public:
    explicit Generator(uint32_t seed) : rng_(seed) {}

    // A random expression; in_series allows k and forbids a nested series.
    std::unique_ptr<Node> expression(int depth, bool in_series) {
        auto n = std::make_unique<Node>();
        const int choice = depth <= 0 ? pick(0, 4) : depth >= 3 ? pick(5, 13) : pick(0, 13);
        switch (choice) {
        case 0:
        case 1:
            n->kind = Kind::number;
            n->numeral = pick(0, 2) == 0 ? decimals[pick(0, 7)] : std::to_string(pick(0, 20));
            n->value = std::strtod(n->numeral.c_str(), nullptr);
            break;
        case 2:
        case 3:
            n->kind = in_series && pick(0, 1) ? Kind::k : Kind::x;
            break;
        case 4:
            n->kind = pick(0, 1) ? Kind::pi : Kind::e;
            break;
        case 5:
            n->kind = Kind::add;
            break;
        case 6:
            n->kind = Kind::sub;
            break;
        case 7:
            n->kind = Kind::mul;
            break;
        case 8:
            n->kind = Kind::div;
            break;
        case 9:
            n->kind = Kind::pow;
            break;
        case 10:
        case 11:
            n->kind = Kind::function;
            n->fn = &functions[pick(0, std::size(functions) - 1)];
            break;
        case 12:
            n->kind = Kind::fact;
            n->value = pick(0, 12);
            break;
        default:
            if (in_series) {
                n->kind = Kind::x;
            } else {
                n->kind = Kind::series;
                n->value = pick(0, 3);
                n->bound = static_cast<int>(n->value) + pick(0, 4);
            }
            break;
        }
        const bool in_body = in_series || n->kind == Kind::series;
        if (choice >= 5 && choice <= 9) {
            n->a = expression(depth - 1, in_series);
            n->b =
                n->kind == Kind::pow ? small_exponent(in_series) : expression(depth - 1, in_series);
        } else if (n->kind == Kind::function || n->kind == Kind::series) {
            n->a = expression(depth - 1, in_body);
        }
        return n;
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // Exponents stay small so that most values are finite: a number, x, or a short sum.
    std::unique_ptr<Node> small_exponent(bool in_series) {
        auto n = std::make_unique<Node>();
        if (pick(0, 3) == 0) {
            n->kind = in_series ? Kind::k : Kind::x;
        } else {
            n->kind = Kind::number;
            n->numeral = pick(0, 1) ? std::to_string(pick(0, 5)) : "0.5";
            n->value = std::strtod(n->numeral.c_str(), nullptr);
        }
        return n;
    }

    std::mt19937 rng_;
};

struct Compiled {
    double pol[POLMAX] = {};
    int16_t n = 0;
};

bool compile(const std::string& text, Compiled& out) {
    char normalised[FUNCMAX];
    const in_process::Compiled c = in_process::compile_typed(text.c_str(), normalised, out.pol);
    out.n = c.count;
    return c.funcerr == 0;
}

TEST(FormulaDifferential, CompiledAndDirectValuesAgreeBitForBit) {
    Generator gen(20240917);
    const double xs[] = {-2.5, -1.0, -0.3, 0.0, 0.7, 1.0, 2.0, 3.3};
    int formulas = 0;
    int compared = 0;
    while (formulas < 400) {
        const auto tree = gen.expression(4, false);
        // Bracketed as a whole, so that a formula never ends in e or k, which the end check
        // refuses.
        const std::string text = "(" + print(*tree) + ")";
        if (text.size() > 100) continue;
        ++formulas;
        Compiled code;
        ASSERT_TRUE(compile(text, code)) << text;
        for (const double x : xs) {
            ERR = DENOMIERR = OVER_flow = 0;
            std::feclearexcept(FE_ALL_EXCEPT);
            const double evaluated = parse(code.pol, x, 1000.0, code.n);
            ASSERT_EQ(FUNCERR, 0) << text;
            const bool flagged = ERR || DENOMIERR || OVER_flow;
            const double direct = compute(*tree, x, 1000.0);
            std::feclearexcept(FE_ALL_EXCEPT);
            // A value the direct computation cannot give must be reported, never returned.
            if (!std::isfinite(direct)) {
                EXPECT_TRUE(flagged) << text << " at x = " << x << " gives " << evaluated;
                continue;
            }
            if (flagged) continue;
            ++compared;
            EXPECT_EQ(std::bit_cast<uint64_t>(evaluated), std::bit_cast<uint64_t>(direct))
                << text << " at x = " << x << ": " << evaluated << " vs " << direct;
        }
    }
    // Most points must be comparable, or the test would prove little.
    EXPECT_GT(compared, formulas * 8 / 2);
}

}  // namespace
