// Complex MPFR numbers and their exponent form.
#include "deep/mpfr_values.h"

BigComplex::BigComplex(int precision) {
    mpfr_init2(re, precision);
    mpfr_init2(im, precision);
    // mpfr_init2 leaves NaN, which would spread through any sum, so both parts start at +0.
    mpfr_set_zero(re, 1);
    mpfr_set_zero(im, 1);
}

BigComplex::~BigComplex() {
    mpfr_clear(re);
    mpfr_clear(im);
}

FexpC exponent_form(mpfr_srcptr re, mpfr_srcptr im) {
    long er = 0, ei = 0;
    // Each part keeps its own exponent until joined: 3 + 0.25i gives 0.75 * 2^2 and 0.5 * 2^-1,
    // then (0.75, 0.0625) * 2^2.
    const double mr = mpfr_get_d_2exp(&er, re, MPFR_RNDN);
    const double mi = mpfr_get_d_2exp(&ei, im, MPFR_RNDN);
    return fexp_from_parts(mr, er, mi, ei);
}
