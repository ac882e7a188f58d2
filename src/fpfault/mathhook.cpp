// The math library's error hook: wrappers that detect a library error (errno, or a NaN from
// arguments that are not NaN; in WebAssembly told from arguments and result), set ERR and
// return the original hook's substitute value.
#include "fpfault/mathhook.h"

#include <cerrno>
#include <cfenv>
#include <cfloat>
#include <cmath>

#include "fpfault/errflags.h"

namespace mathhook {
namespace {

// Chooses the substitute for a library error, given the library's result and its errno.
// How glibc's reports map onto the original hook's error kinds:
// - overflow: ERANGE with an infinite result (exp(1000), sinh(-1000), pow(10, 400));
// - underflow: ERANGE with a result of zero or subnormal magnitude (exp(-1000), pow(10, -400),
//   atan2(1e-300, 1e300)). A tiny result that glibc returns without ERANGE, such as the
//   subnormal exp(-720), is a result and no error; so is sin(1e-310), which raises only the
//   underflow flag;
// - pole (the original's singularity): ERANGE at a pole of the function, log(0), log10(0),
//   pow(0, negative); glibc reports these as range errors, the original did not;
// - domain: a NaN result from arguments that are not NaN (log(-1), sqrt(-1), pow(-8, 1/3),
//   sin(inf)). This is told from the result rather than from EDOM because the compiler takes
//   sin, cos and tan to leave errno alone and may drop an errno test around them.
// Poles and domain errors return 0.0 like every error kind other than overflow and underflow.
double substitute(double result, int reported, bool pole) {
    ERR = 1;
    if (reported == ERANGE && !pole) {
        if (std::isinf(result)) return overflow_value;
        if (std::fabs(result) < DBL_MIN) return underflow_value;
    }
    return other_error_value;
}

// What a call's arguments say of a result beyond NaN arguments and poles, used where the
// library does not report its errors itself: whether all are finite, and whether a zero result
// is an underflow rather than exact.
struct Range {
    bool finite;
    bool zero_underflows = false;
};

#if defined(__wasm__)
// WebAssembly's math library sets neither errno nor status flags. Both are told from the
// arguments and the result as glibc reports them, its flags being those of C99 Annex F: a NaN
// from arguments that are not NaN is a domain error (invalid); an infinity from finite
// arguments a pole (divide-by-zero) or an overflow, both ERANGE; a zero from finite arguments
// whose exact value is not zero (exp, pow of a base other than zero, atan2 of a y other than
// zero) an underflow, ERANGE. The tiny results glibc returns without ERANGE (subnormal ones,
// sin(1e-310)) are results here too.
int library_report(double result, bool nan_arguments, bool pole, Range range) {
    if (std::isnan(result) && !nan_arguments) {
        std::feraiseexcept(FE_INVALID);
        return EDOM;
    }
    if (!range.finite) return 0;
    if (std::isinf(result)) {
        std::feraiseexcept(pole ? FE_DIVBYZERO : FE_OVERFLOW);
        return ERANGE;
    }
    return result == 0.0 && range.zero_underflows ? ERANGE : 0;
}
#endif

// Runs one library call, hands a reported error to the hook, and leaves errno as it was before
// the call. Natively the library reports through errno, cleared before the call and accessed
// as volatile so that each access happens where it is written.
template <typename Call>
double hooked(Call call, bool nan_arguments, bool pole, [[maybe_unused]] Range range) {
#if defined(__wasm__)
    const double result = call();
    const int reported = library_report(result, nan_arguments, pole, range);
#else
    volatile int& error = errno;
    const int saved = error;
    error = 0;
    const double result = call();
    const int reported = error;
    error = saved;
#endif
    if (reported != 0) return substitute(result, reported, pole);
    if (std::isnan(result) && !nan_arguments) return substitute(result, EDOM, pole);
    return result;
}

// A call of one argument without a pole or underflow to zero.
template <typename Call>
double hooked(Call call, double a) {
    return hooked(call, std::isnan(a), false, {std::isfinite(a)});
}

}  // namespace

double exp(double a) {
    return hooked([a] { return std::exp(a); }, std::isnan(a), false, {std::isfinite(a), true});
}
double log(double a) {
    return hooked([a] { return std::log(a); }, std::isnan(a), a == 0.0, {std::isfinite(a)});
}
double log10(double a) {
    return hooked([a] { return std::log10(a); }, std::isnan(a), a == 0.0, {std::isfinite(a)});
}
double pow(double a, double b) {
    return hooked([a, b] { return std::pow(a, b); }, std::isnan(a) || std::isnan(b),
                  a == 0.0 && b < 0.0, {std::isfinite(a) && std::isfinite(b), a != 0.0});
}
double sqrt(double a) {
    return hooked([a] { return std::sqrt(a); }, a);
}
double sin(double a) {
    return hooked([a] { return std::sin(a); }, a);
}
double cos(double a) {
    return hooked([a] { return std::cos(a); }, a);
}
double tan(double a) {
    return hooked([a] { return std::tan(a); }, a);
}
double sinh(double a) {
    return hooked([a] { return std::sinh(a); }, a);
}
double cosh(double a) {
    return hooked([a] { return std::cosh(a); }, a);
}
double tanh(double a) {
    return hooked([a] { return std::tanh(a); }, a);
}

double atan2(double y, double x) {
    if (y == 0.0 && x == 0.0) {
        ERR = 1;
        return other_error_value;
    }
    return hooked([y, x] { return std::atan2(y, x); }, std::isnan(y) || std::isnan(x), false,
                  {std::isfinite(y) && std::isfinite(x), y != 0.0});
}

}  // namespace mathhook
