// The complex evaluator of postfix code in z and u.
#pragma once
#include <cstdint>
#include "complex/cmplx.h"

// Value of polish[1..sp2] for z and u; (1000, 0) after a failure (ERR or FUNCERR set).
cmplx z_parse(const double* polish, cmplx z, cmplx u, int16_t sp2);
