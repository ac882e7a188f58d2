// The complex number record and its operations, by value, in double precision.
#pragma once

struct cmplx {
    double re;
    double im;
};

cmplx c_conv(double a, double b);
// z formatted with "%g%+gi" into one static buffer, valid until the next call.
const char* c_string(cmplx z);
cmplx c_conj(cmplx z);
double c_abs(cmplx z);
double c_arg(cmplx z);
cmplx c_add(cmplx x, cmplx y);
cmplx c_sub(cmplx x, cmplx y);
cmplx c_mul(cmplx x, cmplx y);
cmplx c_div(cmplx x, cmplx y);
cmplx c_exp(cmplx x);
cmplx c_log(cmplx x);
cmplx c_pow(cmplx x, cmplx y);
// x to a whole power n >= 1 as the chain of n - 1 products r = c_mul(r, x), starting from x.
cmplx c_powchain(cmplx x, long n);
// x to a whole power n >= 1 (any whole double) by repeated squaring: at most about 1100
// products, however large n is.
cmplx c_powi(cmplx x, double n);
cmplx c_sin(cmplx x);
cmplx c_cos(cmplx x);
cmplx c_tan(cmplx x);
cmplx c_sinh(cmplx x);
cmplx c_cosh(cmplx x);
cmplx c_tanh(cmplx x);
cmplx c_sqrt(cmplx x);
