// Complex MPFR numbers and their exponent form.
#include "deep/mpfr_values.h"

#include <algorithm>

BigComplex::BigComplex(int precision) {
    mpfr_init2(re, precision);
    mpfr_init2(im, precision);
    mpfr_set_zero(re, 1);
    mpfr_set_zero(im, 1);
}

BigComplex::~BigComplex() {
    mpfr_clear(re);
    mpfr_clear(im);
}

FexpC exponent_form(mpfr_srcptr re, mpfr_srcptr im) {
    long er = 0, ei = 0;
    const double mr = mpfr_get_d_2exp(&er, re, MPFR_RNDN);
    const double mi = mpfr_get_d_2exp(&ei, im, MPFR_RNDN);
    if (mr == 0.0 && mi == 0.0) return {};
    if (mr == 0.0) return normalised(0.0, mi, ei);
    if (mi == 0.0) return normalised(mr, 0.0, er);
    const long e = std::max(er, ei);
    return normalised(scale_by_power_of_two(mr, er - e), scale_by_power_of_two(mi, ei - e), e);
}
