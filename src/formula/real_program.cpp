// The decoded real evaluator: the postfix code turned into steps on fixed stack slots once,
// run without per-step tests, and handed to parse whenever parse would have reported anything.
#include "formula/real_program.h"

#include <cerrno>
#include <cfloat>
#include <cmath>

#include "formula/params.h"
#include "formula/postfix_code.h"
#include "formula/real_eval.h"
#include "fpfault/errflags.h"
#include "fpfault/mathhook.h"

namespace {

constexpr double outside_series = 1000.0;  // the value of k outside a series

bool truncates_to(double entry, int code) { return std::trunc(entry) == code; }

// A series bound as parse reads it: truncated toward zero, held to the 16-bit index range.
int bound_of(double entry) {
    return static_cast<int>(std::fmin(std::fmax(std::trunc(entry), -32768.0), 32767.0));
}

// The kinds for which parse returns 1.0 without looking at the code.
bool kind_without_real_code(int kind) {
    return kind == 1 || kind == 2 || kind == 6 || kind == 7 || kind == 9;
}

// The library functions are called directly, without the error hook's errno handling. The
// library reports an error (errno) only with a result that is infinite, NaN, zero or subnormal,
// so a result that is none of these is one the hook passes on unchanged; any other sends the
// evaluation to parse, which calls through the hook.
bool hook_would_pass(double r) { return std::fabs(r) >= DBL_MIN && std::fabs(r) <= DBL_MAX; }

}  // namespace

RealProgram::RealProgram(const double* polish, int16_t sp2) : count_(sp2) {
    if (sp2 < 1 || sp2 >= POLMAX || kind_without_real_code(FRACTAL)) return;
    y_is_variable_ = FRACTAL == 3 || FRACTAL == 8;
    for (int i = 1; i <= sp2; ++i) code_[i] = polish[i];

    // The same walk as parse's folding of the series; whatever parse would refuse at every
    // point leaves the program undecoded.
    int depth = 0;
    for (int i = 1; i <= sp2; ++i) {
        if (!truncates_to(code_[i], op::SERIES_START)) {
            if (!decode_entry(code_[i], depth, steps_)) return;
            continue;
        }
        if (i + 2 > sp2) return;
        Series s{bound_of(code_[i + 1]), bound_of(code_[i + 2]),
                 static_cast<int>(series_steps_.size()), 0};
        if (s.k0 > s.k1) return;
        int end = i + 3;
        int body_depth = 0;
        for (; end <= sp2 && !truncates_to(code_[end], op::SERIES_END); ++end)
            if (!decode_entry(code_[end], body_depth, series_steps_)) return;
        if (end > sp2 || body_depth < 1) return;
        s.last = static_cast<int>(series_steps_.size());
        if (depth + 1 >= POLMAX) return;
        steps_.push_back(
            {Op::push_sum, static_cast<uint8_t>(depth++), static_cast<double>(series_.size())});
        series_.push_back(s);
        i = end;
    }
    decoded_ = depth >= 1;
}

bool RealProgram::decode_entry(double entry, int& depth, std::vector<Step>& steps) {
    const auto push = [&](Op o, double value) {
        if (depth + 1 >= POLMAX) return false;
        steps.push_back({o, static_cast<uint8_t>(depth++), value});
        return true;
    };
    const auto binary = [&](Op o) {
        if (depth < 2) return false;
        steps.push_back({o, static_cast<uint8_t>(depth--), 0.0});
        return true;
    };
    const auto unary = [&](Op o) {
        if (depth < 1) return false;
        steps.push_back({o, static_cast<uint8_t>(depth), 0.0});
        return true;
    };
    if (entry == op::X) return push(Op::push_x, 0.0);
    if (entry == op::Y) return push(Op::push_y, 0.0);
    if (entry == op::K) return push(Op::push_k, 0.0);
    if (entry >= -999.0 && entry <= 999.0) return push(Op::push_value, entry);
    switch (postfix::code_of(entry)) {
    case op::PI:
        return push(Op::push_value, postfix::PI);
    case op::E:
        return push(Op::push_value, postfix::E);
    case op::ADD:
        return binary(Op::add);
    case op::SUB:
        return binary(Op::sub);
    case op::MUL:
        return binary(Op::mul);
    case op::DIVIDE:
        return binary(Op::divide);
    case op::POW:
        return binary(Op::pow);
    case op::LN:
        return unary(Op::ln);
    case op::LOG:
        return unary(Op::log);
    case op::EXP:
        return unary(Op::exp);
    case op::ABS:
        return unary(Op::abs);
    case op::SQRT:
        return unary(Op::sqrt);
    case op::SIN:
        return unary(Op::sin);
    case op::COS:
        return unary(Op::cos);
    case op::TAN:
        return unary(Op::tan);
    case op::SINH:
        return unary(Op::sinh);
    case op::COSH:
        return unary(Op::cosh);
    case op::TANH:
        return unary(Op::tanh);
    case op::FLOOR:
        return unary(Op::floor);
    case op::CEIL:
        return unary(Op::ceil);
    case op::FACT:
        return unary(Op::fact);
    default:
        // An entry parse does not know, a series start inside a series body included.
        return false;
    }
}

bool RealProgram::run(const Step* first, const Step* last, double x, double y, double k,
                      const double* sums, double* v) {
    for (const Step* s = first; s != last; ++s) {
        const int d = s->slot;
        double& t = v[d];
        switch (s->op) {
        case Op::push_x:
            v[d + 1] = x;
            break;
        case Op::push_y:
            v[d + 1] = y;
            break;
        case Op::push_k:
            v[d + 1] = k;
            break;
        case Op::push_value:
            v[d + 1] = s->value;
            break;
        case Op::push_sum:
            v[d + 1] = sums[static_cast<int>(s->value)];
            break;
        case Op::add:
            v[d - 1] = v[d - 1] + t;
            break;
        case Op::sub:
            v[d - 1] = v[d - 1] - t;
            break;
        case Op::mul:
            v[d - 1] = v[d - 1] * t;
            break;
        case Op::divide:
            if (t == 0.0) return false;
            v[d - 1] = v[d - 1] / t;
            break;
        case Op::pow:
            v[d - 1] = std::pow(v[d - 1], t);
            if (!hook_would_pass(v[d - 1])) return false;
            break;
        case Op::ln:
            // Below or at zero parse reports a domain error; above it the library reports none.
            if (t <= 0.0) return false;
            t = std::log(t);
            break;
        case Op::log:
            if (t <= 0.0) return false;
            t = std::log10(t);
            break;
        case Op::exp:
            t = std::exp(t);
            if (!hook_would_pass(t)) return false;
            break;
        case Op::abs:
            t = std::fabs(t);
            break;
        case Op::sqrt:
            if (t < 0.0) return false;
            t = std::sqrt(t);
            break;
        case Op::sin:
            t = std::sin(t);
            if (!hook_would_pass(t)) return false;
            break;
        case Op::cos:
            t = std::cos(t);
            if (!hook_would_pass(t)) return false;
            break;
        case Op::tan:
            t = std::tan(t);
            if (!hook_would_pass(t)) return false;
            break;
        case Op::sinh:
            t = std::sinh(t);
            if (!hook_would_pass(t)) return false;
            break;
        case Op::cosh:
            t = std::cosh(t);
            if (!hook_would_pass(t)) return false;
            break;
        case Op::tanh:
            t = std::tanh(t);
            if (!hook_would_pass(t)) return false;
            break;
        case Op::floor:
            t = std::floor(t);
            break;
        case Op::ceil:
            t = std::ceil(t);
            break;
        case Op::fact:
            t = std::floor(t);
            if (t < 0.0) return false;
            t = fact(t);
            break;
        }
    }
    return true;
}

double RealProgram::evaluate(double x, double y) const {
    if (!decoded_) return parse(code_.data(), x, y, count_);
    const double yv = y_is_variable_ ? y : 1000.0;
    double v[POLMAX];
    double sums[POLMAX];
    bool clean = true;
    for (std::size_t n = 0; clean && n < series_.size(); ++n) {
        const Series& s = series_[n];
        double sum = 0.0;
        for (int k = s.k0; clean && k <= s.k1; ++k) {
            clean = run(series_steps_.data() + s.first, series_steps_.data() + s.last, x, yv, k,
                        nullptr, v);
            sum += v[1];
            if (sum < -999.0 || sum > 999.0) clean = false;
        }
        sums[n] = sum;
    }
    clean =
        clean && run(steps_.data(), steps_.data() + steps_.size(), x, yv, outside_series, sums, v);
    const double result = v[1];
    if (!clean || fp_fault_raised() || !std::isfinite(result))
        return parse(code_.data(), x, y, count_);
    ERR = 0;
    DENOMIERR = 0;
    OVER_flow = 0;
    errno = 0;
    return result;
}
