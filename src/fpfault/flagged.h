// Arithmetic whose faults the status flags report. On a processor with status flags every
// operation raises its own and `flagged` is double itself: the code is the plain arithmetic.
// WebAssembly has none, so there `flagged` is a double whose four operations raise the
// software flags of <cfenv> (platform/web_fenv.cpp), told from the operands and the result as
// IEEE 754 defines them in rounding to nearest: a NaN from operands that are not NaN is
// invalid, an infinity from finite operands is an overflow, or a division by zero where the
// divisor is zero. Code whose flags are tested computes with flagged values: one flagged
// operand makes the operation and its result flagged.
#pragma once

#if defined(__wasm__)
#include <cfenv>
#include <cmath>
#include <concepts>

struct flagged {
    double v;
    constexpr flagged(double x) : v(x) {}
    constexpr operator double() const { return v; }
};

namespace flagged_ops {

// An operand of a flagged operation: a flagged value or a number. (An operator is only looked
// up for operands of which one at least is of a class, here flagged.)
template <class T>
concept operand = std::same_as<T, flagged> || std::same_as<T, double> || std::same_as<T, int>;

// The flags of r = a op b when r is not finite (the only results that can carry a fault).
inline void raise_for(double r, double a, double b, bool division) {
    if (std::isnan(r)) {
        if (!std::isnan(a) && !std::isnan(b)) std::feraiseexcept(FE_INVALID);
    } else if (std::isfinite(a) && std::isfinite(b)) {
        std::feraiseexcept(division && b == 0.0 ? FE_DIVBYZERO : FE_OVERFLOW);
    }
}

inline flagged checked(double r, double a, double b, bool division = false) {
    if (!std::isfinite(r)) raise_for(r, a, b, division);
    return r;
}

}  // namespace flagged_ops

template <flagged_ops::operand A, flagged_ops::operand B>
flagged operator+(A a, B b) {
    const double x = a, y = b;
    return flagged_ops::checked(x + y, x, y);
}
template <flagged_ops::operand A, flagged_ops::operand B>
flagged operator-(A a, B b) {
    const double x = a, y = b;
    return flagged_ops::checked(x - y, x, y);
}
template <flagged_ops::operand A, flagged_ops::operand B>
flagged operator*(A a, B b) {
    const double x = a, y = b;
    return flagged_ops::checked(x * y, x, y);
}
template <flagged_ops::operand A, flagged_ops::operand B>
flagged operator/(A a, B b) {
    const double x = a, y = b;
    return flagged_ops::checked(x / y, x, y, true);
}
inline flagged operator-(flagged a) { return -a.v; }
inline flagged& operator+=(flagged& a, double b) { return a = a + b; }
inline flagged& operator*=(flagged& a, double b) { return a = a * b; }

#else
using flagged = double;
#endif
