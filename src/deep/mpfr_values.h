// MPFR values of the reference orbits: a complex number that frees itself, and a value's
// exponent form.
#pragma once
#include <mpfr.h>

#include "deep/floatexp.h"

class BigComplex {
public:
    explicit BigComplex(int precision);
    ~BigComplex();
    BigComplex(const BigComplex&) = delete;
    BigComplex& operator=(const BigComplex&) = delete;
    mpfr_t re, im;
};

// re + i im in exponent form, each part rounded to 53 bits at any magnitude.
FexpC exponent_form(mpfr_srcptr re, mpfr_srcptr im);
