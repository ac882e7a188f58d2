// The real evaluator: folding of series into their sums, the one-step application of postfix
// entries (kcoparse), the factorial and the near-zero test.
#include "formula/real_eval.h"

#include <cerrno>
#include <cmath>

#include "formula/params.h"
#include "formula/postfix_code.h"
#include "fpfault/errflags.h"
#include "fpfault/flagged.h"
#include "fpfault/mathhook.h"
#include "platform/console.h"
#include "platform/host.h"
#include "services/services.h"

namespace {

using postfix::code_of;

constexpr double no_result = 1000.0;
constexpr int16_t outside_series = 1000;  // the value of k outside a series

bool step_failed() { return ERR || DENOMIERR || OVER_flow; }

bool truncates_to(double entry, int code) { return std::trunc(entry) == code; }

// A series bound: the entry truncated toward zero, held to the range of the 16-bit index.
int bound_of(double entry) {
    return static_cast<int>(std::fmin(std::fmax(std::trunc(entry), -32768.0), 32767.0));
}

// What an entry does: pushes an operand, combines the top two values, changes the top one,
// or is unknown to the evaluator (the formula cannot be evaluated).
enum class Entry { operand, binary, unary, unknown };

Entry entry_kind(double pol) {
    if (pol == op::X || pol == op::Y || pol == op::K) return Entry::operand;
    if (pol >= -999.0 && pol <= 999.0) return Entry::operand;
    switch (code_of(pol)) {
    case op::PI:
    case op::E:
        return Entry::operand;
    case op::ADD:
    case op::SUB:
    case op::MUL:
    case op::DIVIDE:
    case op::POW:
        return Entry::binary;
    case op::LN:
    case op::LOG:
    case op::EXP:
    case op::ABS:
    case op::SQRT:
    case op::SIN:
    case op::COS:
    case op::TAN:
    case op::SINH:
    case op::COSH:
    case op::TANH:
    case op::FLOOR:
    case op::CEIL:
    case op::FACT:
        return Entry::unary;
    default:
        return Entry::unknown;
    }
}

// The value an operand entry pushes.
double operand_value(double pol, int16_t knum, double x, double y) {
    if (pol == op::X) return x;
    if (pol == op::Y) return y;
    if (pol == op::K) return knum;
    if (pol == op::PI) return postfix::PI;
    if (pol == op::E) return postfix::E;
    return pol;
}

// The code cannot be evaluated: FUNCERR and the message, over the blanked text band.
void abnormal() {
    FUNCERR = 1;
    blank_disp(4);
    gotoxy(30, 2);
    con_fputs(postfix::abnormal_message);
    getch();
}

// A step that would read below the stack or write past its last entry: an evaluation error.
bool stack_fault() {
    ERR = 1;
    return false;
}

bool push(double* v, int& d, double value) {
    if (d + 1 >= POLMAX) return stack_fault();
    v[++d] = value;
    return true;
}

// Applies the action of one entry to v with depth d. Returns false when the step ends early,
// leaving the caller's depth as it was.
bool apply(double pol, int16_t knum, double x, double y, double* v, int& d) {
    const int code = code_of(pol);
    switch (entry_kind(pol)) {
    case Entry::operand:
        return push(v, d, operand_value(pol, knum, x, y));
    case Entry::binary: {
        if (d < 2) return stack_fault();
        const flagged a = v[d - 1];
        const double b = v[d];
        switch (code) {
        case op::ADD:
            v[d - 1] = a + b;
            break;
        case op::SUB:
            v[d - 1] = a - b;
            break;
        case op::MUL:
            v[d - 1] = a * b;
            break;
        case op::DIVIDE:
            if (b == 0.0) {
                ERR = 1;
                DENOMIERR = 1;
                return false;
            }
            v[d - 1] = a / b;
            break;
        default:
            v[d - 1] = mathhook::pow(a, b);
            break;
        }
        --d;
        return true;
    }
    case Entry::unary: {
        if (d < 1) return stack_fault();
        double& t = v[d];
        switch (code) {
        case op::LN:
        case op::LOG:
            if (t <= 0.0) {
                ERR = 1;
                return false;
            }
            t = code == op::LN ? mathhook::log(t) : mathhook::log10(t);
            break;
        case op::SQRT:
            if (t < 0.0) {
                ERR = 1;
                return false;
            }
            t = mathhook::sqrt(t);
            break;
        case op::EXP:
            t = mathhook::exp(t);
            break;
        case op::ABS:
            t = std::fabs(t);
            break;
        case op::SIN:
            t = mathhook::sin(t);
            break;
        case op::COS:
            t = mathhook::cos(t);
            break;
        case op::TAN:
            t = mathhook::tan(t);
            break;
        case op::SINH:
            t = mathhook::sinh(t);
            break;
        case op::COSH:
            t = mathhook::cosh(t);
            break;
        case op::TANH:
            t = mathhook::tanh(t);
            break;
        case op::FLOOR:
            t = std::floor(t);
            break;
        case op::CEIL:
            t = std::ceil(t);
            break;
        default:
            t = fact(std::floor(t));
            break;
        }
        return true;
    }
    case Entry::unknown:
        break;
    }
    abnormal();
    return false;
}

// Sums the series body sgm[1..nb] for k = k0..k1, testing the partial sum after every term.
// Returns false (flags set) when a step fails, the body leaves no value or the sum leaves
// -999..999. A body the evaluator cannot use (FUNCERR) ends the series at that step too, so
// that its message is shown once and not once for every term. It keeps the window's events
// pumped while it runs.
bool sum_series(const double* sgm, double* v, int k0, int k1, int nb, double x, double y,
                double& sum) {
    sum = 0.0;
    for (int k = k0; k <= k1; ++k) {
        platform::pump_during_work();
        int16_t d = 0;
        for (int b = 1; b <= nb; ++b) {
            kcoparse(sgm[b], static_cast<int16_t>(k), x, y, v, &d);
            if (step_failed() || FUNCERR) return false;
        }
        if (d < 1) return stack_fault();
        sum = flagged(sum) + v[1];
        // A sum that is not a number is out of range too, tested first with a test that raises
        // no flag: how an ordered comparison treats it depends on the compiler. The addition
        // itself faults only for a signalling NaN term.
        if (fp_fault_taken() || std::isnan(sum) || sum < -999.0 || sum > 999.0) {
            ERR = 1;
            return false;
        }
    }
    return true;
}

}  // namespace

void kcoparse(double pol, int16_t knum, double x, double y, double* v, int16_t* sp1) {
    ERR = 0;
    DENOMIERR = 0;
    OVER_flow = 0;
    errno = 0;
    int d = *sp1;
    const bool completed = apply(pol, knum, x, y, v, d);
    if (fp_fault_taken()) ERR = 1;
    if (!completed) return;
    if (errno == ERANGE) {
        ERR = 1;
        OVER_flow = 1;
        return;
    }
    *sp1 = static_cast<int16_t>(d);
}

double parse(const double* polish, double x, double y, int16_t sp2) {
    if (FRACTAL == 1 || FRACTAL == 2 || FRACTAL == 6 || FRACTAL == 7 || FRACTAL == 9) return 1.0;
    const double yv = (FRACTAL == 3 || FRACTAL == 8) ? y : 1000.0;
    // A fault flag raised before the call belongs to the caller's arithmetic, not to a step.
    fp_fault_taken();
    if (sp2 >= POLMAX) {
        ERR = 1;
        return no_result;
    }
    platform::pump_during_work();

    // The work arrays belong to the call, so that evaluations share no state but the flags:
    // the value stack, the code with every series folded into its sum, and the body of the
    // series being summed (entries 1..POLMAX-1 of each).
    double v[POLMAX];
    double tmpol[POLMAX];
    double sgm[POLMAX];
    // Entry 1 is what a failed evaluation returns, also when it never got to write it.
    v[1] = 0.0;

    // Fold every series into one entry holding its sum; m counts the folded entries.
    int m = 0;
    for (int i = 1; i <= sp2; ++i) {
        if (!truncates_to(polish[i], op::SERIES_START)) {
            tmpol[++m] = polish[i];
            continue;
        }
        // A series start without both bounds or without its end is code no compiler run
        // should give; it is refused like an unknown entry instead of reading past the code.
        if (i + 2 > sp2) {
            abnormal();
            return no_result;
        }
        const int k0 = bound_of(polish[i + 1]);
        const int k1 = bound_of(polish[i + 2]);
        if (k0 > k1) {
            gotoxy(30, 2);
            con_fputs(series_bounds_message);
            getch();
            FUNCERR = 1;
            return no_result;
        }
        int end = i + 3;
        int nb = 0;
        while (end <= sp2 && !truncates_to(polish[end], op::SERIES_END)) sgm[++nb] = polish[end++];
        if (end > sp2) {
            abnormal();
            return no_result;
        }
        double sum = 0.0;
        if (!sum_series(sgm, v, k0, k1, nb, x, yv, sum)) return no_result;
        tmpol[++m] = sum;
        i = end;
    }

    int16_t d = 0;
    for (int i = 1; i <= m; ++i) {
        kcoparse(tmpol[i], outside_series, x, yv, v, &d);
        if (step_failed()) return v[1];
    }
    // Code that leaves no value lacks its result operand.
    if (d < 1) ERR = 1;
    return v[1];
}

bool real_code_is_pure(const double* polish, int16_t sp2) {
    if (sp2 >= POLMAX) return true;  // refused as an evaluation error before any entry
    // The same walk as the folding of series in parse.
    for (int i = 1; i <= sp2; ++i) {
        if (!truncates_to(polish[i], op::SERIES_START)) {
            if (entry_kind(polish[i]) == Entry::unknown) return false;
            continue;
        }
        if (i + 2 > sp2 || bound_of(polish[i + 1]) > bound_of(polish[i + 2])) return false;
        int end = i + 3;
        for (; end <= sp2 && !truncates_to(polish[end], op::SERIES_END); ++end)
            if (entry_kind(polish[end]) == Entry::unknown) return false;
        if (end > sp2) return false;
        i = end;
    }
    return true;
}

double fact(double d_num) {
    if (d_num < 0.0) {
        ERR = 1;
        return 1.0;
    }
    if (d_num == 0.0) return 1.0;
    // The product stops at its first overflow: from there on it stays infinite with the fault
    // flag raised, so the remaining factors (up to 1e308 of them) would change nothing.
    flagged product = 1.0;
    for (double i = 2.0; i <= d_num && !std::isinf(product); i += 1.0) product *= i;
    return product;
}

int zero(double n) {
    constexpr double eps = 1.1920928955078125e-07;  // 2^-23
    return (n > -eps && n < eps) ? 1 : 0;
}
