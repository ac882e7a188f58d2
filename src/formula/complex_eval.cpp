// The complex evaluator z_parse: postfix code in z and u over the complex number library,
// with the power rule and the error result (1000, 0).
#include "formula/complex_eval.h"

#include <cerrno>
#include <cmath>
#include <cstdint>

#include "formula/compiler.h"
#include "formula/postfix_code.h"
#include "fpfault/errflags.h"
#include "fpfault/flagged.h"
#include "fpfault/mathhook.h"
#include "platform/console.h"
#include "platform/host.h"

// Faults: the original installed a SIGFPE handler on every call and reported a failed
// installation ("SIG_ERROR"). Here an arithmetic fault is a raised status flag, so there is
// nothing to install and that failure cannot happen. A call first runs with one flag test at
// the end (and one before the message of an unrecognised entry, the only step with an effect
// of its own). Only when it finds a flag raised does it clear the flags and run again with a
// test after every entry, which is exactly the original's behaviour: the fault ends the call
// at its entry, and a flag that was already raised before the call (a fault of the caller's
// own arithmetic) does not count against it.

namespace {

constexpr cmplx rerr{1000.0, 0.0};

// The evaluation has failed: ERR, the fault flags cleared for the next call, the error result.
cmplx failed() {
    ERR = 1;
    fp_fault_taken();
    return rerr;
}

// An entry no complex operation knows: the message and the error result.
cmplx unrecognised() {
    FUNCERR = 1;
    gotoxy(30, 2);
    con_fputs(postfix::abnormal_message);
    getch();
    ERR = 1;
    return rerr;
}

// The longest chain of products a whole power is computed with; up to it the power is the
// original's chain, bit for bit. The bound keeps every exponent that can be typed as one number
// (operands run from 0 to 999) on the chain, so no picture of a typed power changes. One product
// costs about 2.4 ns (bench/power_bench.cpp): z^999 costs about 2.4 us an evaluation, so even at
// rp(10000) a pixel waits at most about 24 ms. Only exponents computed from several numbers
// (999*999, 999^4) go beyond it; their chain would take up to 40 minutes an evaluation, while
// repeated squaring takes at most about 1100 products whatever the exponent.
constexpr double longest_chain = 998;

// One evaluation of the code into result. Checked, it tests the fault flags after every entry.
// Unchecked, it returns false without a result when it finds a flag raised at the end or at an
// unrecognised entry, for the caller to redo the evaluation checked.
template <bool checked>
bool evaluate(const double* polish, cmplx z, cmplx u, int16_t sp2, cmplx& result) {
    cmplx v[POLMAX];
    int d = 0;
    for (int i = 1; i <= sp2; ++i) {
        const double p = polish[i];
        const int code = complex_entry_code(p);
        switch (complex_entry_kind(code)) {
        case ComplexEntry::operand:
            // A push past the last entry is an evaluation error.
            if (d + 1 >= POLMAX) {
                result = failed();
                return true;
            }
            ++d;
            switch (code) {
            case 0:
                v[d] = {p, 0.0};
                break;
            case op::Z:
                v[d] = z;
                break;
            case op::U:
                v[d] = u;
                break;
            case op::I:
                v[d] = {0.0, 1.0};
                break;
            case op::PI:
                v[d] = {postfix::PI, 0.0};
                break;
            default:
                v[d] = {postfix::E, 0.0};
                break;
            }
            break;
        case ComplexEntry::binary:
            // An operator without both operands is an evaluation error.
            if (d < 2) {
                result = failed();
                return true;
            }
            switch (code) {
            case op::ADD:
                v[d - 1] = c_add(v[d - 1], v[d]);
                break;
            case op::SUB:
                v[d - 1] = c_sub(v[d - 1], v[d]);
                break;
            case op::MUL:
                v[d - 1] = c_mul(v[d - 1], v[d]);
                break;
            case op::DIVIDE:
                v[d - 1] = c_div(v[d - 1], v[d]);
                break;
            default:
                v[d - 1] = z_power(v[d - 1], v[d]);
                break;
            }
            --d;
            break;
        case ComplexEntry::unary:
            if (d < 1) {
                result = failed();
                return true;
            }
            switch (code) {
            case op::LN:
                v[d] = c_log(v[d]);
                break;
            case op::EXP:
                v[d] = c_exp(v[d]);
                break;
            case op::ABS:
                v[d] = c_conv(c_abs(v[d]), 0.0);
                break;
            case op::SQRT:
                v[d] = c_sqrt(v[d]);
                break;
            case op::SIN:
                v[d] = c_sin(v[d]);
                break;
            case op::COS:
                v[d] = c_cos(v[d]);
                break;
            case op::TAN:
                v[d] = c_tan(v[d]);
                break;
            case op::SINH:
                v[d] = c_sinh(v[d]);
                break;
            case op::COSH:
                v[d] = c_cosh(v[d]);
                break;
            case op::TANH:
                v[d] = c_tanh(v[d]);
                break;
            default:
                v[d] = c_conj(v[d]);
                break;
            }
            break;
        case ComplexEntry::unknown:
            if (!checked && fp_fault_raised()) return false;
            result = unrecognised();
            return true;
        }
        if (ERR) {
            result = failed();
            return true;
        }
        if (checked && fp_fault_taken()) {
            ERR = 1;
            result = rerr;
            return true;
        }
    }

    if (!checked && fp_fault_raised()) return false;
    if (errno == ERANGE) {
        ERR = 1;
        OVER_flow = 1;
        result = rerr;
        return true;
    }
    // Code that leaves no value lacks its result operand.
    result = d < 1 ? failed() : v[1];
    return true;
}

}  // namespace

// b to the power w: a whole real exponent m >= 2 as m - 1 successive products while that
// chain is at most longest_chain long, by repeated squaring above it (which ends after at
// most about 1100 products); anything else through c_pow.
cmplx z_power(cmplx b, cmplx w) {
    const flagged exponent = w.re;
    if (w.im == 0.0 && w.re >= 2.0 && exponent - std::floor(w.re) == 0.0) {
        if (exponent - 1.0 > longest_chain) return c_powi(b, w.re);
        return c_powchain(b, static_cast<long>(w.re));
    }
    return c_pow(b, w);
}

cmplx z_parse(const double* polish, cmplx z, cmplx u, int16_t sp2) {
    ERR = 0;
    DENOMIERR = 0;
    OVER_flow = 0;
    errno = 0;
    if (sp2 >= POLMAX) return failed();
    platform::pump_during_work();

    cmplx result;
    if (evaluate<false>(polish, z, u, sp2, result)) return result;
    std::feclearexcept(FP_FAULTS);
    evaluate<true>(polish, z, u, sp2, result);
    return result;
}

int complex_entry_code(double p) { return (p >= 0.0 && p <= 999.0) ? 0 : postfix::code_of(p); }

ComplexEntry complex_entry_kind(int code) {
    switch (code) {
    case 0:
    case op::Z:
    case op::U:
    case op::I:
    case op::PI:
    case op::E:
        return ComplexEntry::operand;
    case op::ADD:
    case op::SUB:
    case op::MUL:
    case op::DIVIDE:
    case op::POW:
        return ComplexEntry::binary;
    case op::LN:
    case op::EXP:
    case op::ABS:
    case op::SQRT:
    case op::SIN:
    case op::COS:
    case op::TAN:
    case op::SINH:
    case op::COSH:
    case op::TANH:
    case op::CNJ:
        return ComplexEntry::unary;
    default:
        return ComplexEntry::unknown;
    }
}

bool complex_code_is_pure(const double* polish, int16_t sp2) {
    if (sp2 >= POLMAX) return true;  // refused as an evaluation error before any entry
    for (int i = 1; i <= sp2; ++i)
        if (complex_entry_kind(complex_entry_code(polish[i])) == ComplexEntry::unknown)
            return false;
    return true;
}
