// The complex evaluator of postfix code in z and u.
#pragma once
#include <cstdint>
#include "complex/cmplx.h"

// Value of polish[1..sp2] for z and u; (1000, 0) after a failure (ERR or FUNCERR set).
// Arithmetic faults are the FP status flags (fpfault/mathhook.h). A flag already raised when
// the call begins does not count, but costs a second, step-by-step run of the call: callers
// in hot loops keep the flags clear (fp_fault_taken() after arithmetic of their own).
cmplx z_parse(const double* polish, cmplx z, cmplx u, int16_t sp2);
// The power rule of z_parse's `^`: b multiplied by itself for a whole real exponent w >= 2,
// c_pow(b, w) for any other. A long chain of products stops early once an FP fault flag is up,
// so the call must begin with the fault flags clear to give the value z_parse gives.
cmplx z_power(cmplx b, cmplx w);
