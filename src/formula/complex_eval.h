// The complex evaluator of postfix code in z and u.
#pragma once
#include <cstdint>
#include "complex/cmplx.h"

// Value of polish[1..sp2] for z and u; (1000, 0) after a failure (ERR or FUNCERR set).
// Arithmetic faults are the FP status flags (fpfault/mathhook.h). A flag already raised when
// the call begins does not count, but costs a second, step-by-step run of the call: callers
// in hot loops keep the flags clear (fp_fault_taken() after arithmetic of their own).
cmplx z_parse(const double* polish, cmplx z, cmplx u, int16_t sp2);
// True when no entry of polish[1..sp2] can make z_parse stop the formula (FUNCERR) or show a
// message, whatever z and u are: every entry is one the evaluator knows.
bool complex_code_is_pure(const double* polish, int16_t sp2);
// The power rule of z_parse's `^`: for a whole real exponent w >= 2, b multiplied by itself
// (w - 1 products) up to a bound that keeps every typed exponent, repeated squaring above it;
// c_pow(b, w) for any other exponent.
cmplx z_power(cmplx b, cmplx w);

// What an entry of complex code does in z_parse: pushes an operand, combines the top two
// values, changes the top one, or is unknown (the formula cannot be evaluated).
enum class ComplexEntry { operand, binary, unary, unknown };
// The code of an entry: 0 for a number operand, else its operation code (-1 for none).
int complex_entry_code(double p);
ComplexEntry complex_entry_kind(int code);
