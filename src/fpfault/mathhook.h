// The floating-point fault model: raised status flags stand for a trapped arithmetic fault, and
// thin wrappers around the math library stand for its error hook. FP traps are never enabled.
#pragma once
#include <cfenv>

// The status flags that count as an arithmetic fault. Underflow and inexact are results, not
// faults. WebAssembly has no status flags: there these three are kept in software, raised by
// the arithmetic of fpfault/flagged.h and by the hook below.
constexpr int FP_FAULTS = FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;

// True when a fault flag is raised since the flags were last cleared. The flags are sticky and
// per thread; every piece of work that tests them keeps them clear for the next one.
inline bool fp_fault_raised() { return std::fetestexcept(FP_FAULTS) != 0; }

// Tests the fault flags and clears them only when one was found set (a clear costs several
// times a test). Returns whether one was set.
inline bool fp_fault_taken() {
    if (!fp_fault_raised()) return false;
    std::feclearexcept(FP_FAULTS);
    return true;
}

// The math library's error hook: the double functions the evaluators and the complex library
// use, each reporting a library error by setting ERR to 1 and returning the substitute of the
// original hook instead of the library's result. errno keeps the value it had before the call,
// as it did when the original hook declared an error handled.
namespace mathhook {

constexpr double overflow_value = 1000000.0;  // returned after an overflow
constexpr double underflow_value = 0.000001;  // returned after an underflow (not 0)
constexpr double other_error_value = 0.0;     // returned after a domain or pole error

double exp(double a);
double log(double a);
double log10(double a);
double pow(double a, double b);
double sqrt(double a);
double sin(double a);
double cos(double a);
double tan(double a);
double sinh(double a);
double cosh(double a);
double tanh(double a);
// atan2(0, 0) is a domain error here, as it was for the original library.
double atan2(double y, double x);

}  // namespace mathhook
