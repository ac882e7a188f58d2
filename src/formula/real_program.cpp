// The decoded real evaluator: the postfix code turned into steps on fixed stack slots once,
// run without per-step tests, and handed to parse whenever parse would have reported anything.
#include "formula/real_program.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>

#include "formula/params.h"
#include "formula/postfix_code.h"
#include "formula/real_eval.h"
#include "fpfault/errflags.h"
#include "fpfault/flagged.h"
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
    Stack stack;
    for (int i = 1; i <= sp2; ++i) {
        if (!truncates_to(code_[i], op::SERIES_START)) {
            if (!decode_entry(code_[i], stack, steps_)) return;
            continue;
        }
        if (i + 2 > sp2) return;
        Series s{bound_of(code_[i + 1]), bound_of(code_[i + 2]),
                 static_cast<int>(series_steps_.size()), 0, 0};
        if (s.k0 > s.k1) return;
        int end = i + 3;
        Stack body;
        for (; end <= sp2 && !truncates_to(code_[end], op::SERIES_END); ++end)
            if (!decode_entry(code_[end], body, series_steps_)) return;
        if (end > sp2 || body.empty()) return;
        s.last = static_cast<int>(series_steps_.size());
        s.value = body.front();
        if (stack.size() + 1 >= POLMAX) return;
        stack.push_back(static_cast<uint16_t>(reg_sums + series_.size()));
        series_.push_back(s);
        i = end;
    }
    if (stack.empty()) return;
    result_ = stack.front();
    compact_registers();
    decoded_ = true;
}

void RealProgram::compact_registers() {
    const int sums = static_cast<int>(series_.size());
    const int constants = static_cast<int>(constants_.size());
    int deepest = 0;
    for (const Step& s : steps_) deepest = std::max<int>(deepest, s.target);
    for (const Step& s : series_steps_) deepest = std::max<int>(deepest, s.target);
    const auto dense = [&](int reg) -> uint16_t {
        if (reg == reg_x) return row_x;
        if (reg == reg_y) return row_y;
        if (reg == reg_k) return row_k;
        if (reg >= reg_constants)
            return static_cast<uint16_t>(row_sums + sums + reg - reg_constants);
        if (reg >= reg_sums) return static_cast<uint16_t>(row_sums + reg - reg_sums);
        return static_cast<uint16_t>(row_sums + sums + constants + reg - 1);
    };
    for (std::vector<Step>* steps : {&steps_, &series_steps_})
        for (Step& s : *steps) {
            s.target = dense(s.target);
            s.a = dense(s.a);
            s.b = dense(s.b);
        }
    for (Series& s : series_) s.value = dense(s.value);
    result_ = dense(result_);
    rows_ = row_sums + sums + constants + deepest;
}

bool RealProgram::decode_entry(double entry, Stack& stack, std::vector<Step>& steps) {
    const auto push = [&](int reg) {
        if (stack.size() + 1 >= POLMAX) return false;
        stack.push_back(static_cast<uint16_t>(reg));
        return true;
    };
    const auto constant = [&](double value) {
        constants_.push_back(value);
        return push(reg_constants + static_cast<int>(constants_.size()) - 1);
    };
    // An operation writes the stack slot of its result, the depth it lands at.
    const auto binary = [&](Op o) {
        if (stack.size() < 2) return false;
        const uint16_t b = stack.back();
        stack.pop_back();
        const auto target = static_cast<uint8_t>(stack.size());
        steps.push_back({o, target, stack.back(), b});
        stack.back() = target;
        return true;
    };
    const auto unary = [&](Op o) {
        if (stack.empty()) return false;
        const auto target = static_cast<uint8_t>(stack.size());
        steps.push_back({o, target, stack.back(), 0});
        stack.back() = target;
        return true;
    };
    if (entry == op::X) return push(reg_x);
    if (entry == op::Y) return push(reg_y);
    if (entry == op::K) return push(reg_k);
    if (entry >= -999.0 && entry <= 999.0) return constant(entry);
    switch (postfix::code_of(entry)) {
    case op::PI:
        return constant(postfix::PI);
    case op::E:
        return constant(postfix::E);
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

bool RealProgram::run(const Step* first, const Step* last, double* r) {
    for (const Step* s = first; s != last; ++s) {
        const flagged a = r[s->a];
        double& t = r[s->target];
        switch (s->op) {
        case Op::add:
            t = a + r[s->b];
            break;
        case Op::sub:
            t = a - r[s->b];
            break;
        case Op::mul:
            t = a * r[s->b];
            break;
        case Op::divide:
            if (r[s->b] == 0.0) return false;
            t = a / r[s->b];
            break;
        case Op::pow:
            t = std::pow(a, r[s->b]);
            if (!hook_would_pass(t)) return false;
            break;
        case Op::ln:
            // At or below zero parse reports a domain error; above it the library reports none.
            if (a <= 0.0) return false;
            t = std::log(a);
            break;
        case Op::log:
            if (a <= 0.0) return false;
            t = std::log10(a);
            break;
        case Op::exp:
            t = std::exp(a);
            if (!hook_would_pass(t)) return false;
            break;
        case Op::abs:
            t = std::fabs(a);
            break;
        case Op::sqrt:
            if (a < 0.0) return false;
            t = std::sqrt(a);
            break;
        case Op::sin:
            t = std::sin(a);
            if (!hook_would_pass(t)) return false;
            break;
        case Op::cos:
            t = std::cos(a);
            if (!hook_would_pass(t)) return false;
            break;
        case Op::tan:
            t = std::tan(a);
            if (!hook_would_pass(t)) return false;
            break;
        case Op::sinh:
            t = std::sinh(a);
            if (!hook_would_pass(t)) return false;
            break;
        case Op::cosh:
            t = std::cosh(a);
            if (!hook_would_pass(t)) return false;
            break;
        case Op::tanh:
            t = std::tanh(a);
            if (!hook_would_pass(t)) return false;
            break;
        case Op::floor:
            t = std::floor(a);
            break;
        case Op::ceil:
            t = std::ceil(a);
            break;
        case Op::fact:
            if (std::floor(a) < 0.0) return false;
            t = fact(std::floor(a));
            break;
        }
    }
    return true;
}

bool RealProgram::run_unchecked(double x, double y, double& result) const {
    double r[registers];
    r[row_x] = x;
    r[row_y] = y_is_variable_ ? y : 1000.0;
    const std::size_t constants_at = row_sums + series_.size();
    for (std::size_t c = 0; c < constants_.size(); ++c) r[constants_at + c] = constants_[c];
    for (std::size_t n = 0; n < series_.size(); ++n) {
        const Series& s = series_[n];
        double sum = 0.0;
        for (int k = s.k0; k <= s.k1; ++k) {
            r[row_k] = k;
            if (!run(series_steps_.data() + s.first, series_steps_.data() + s.last, r))
                return false;
            sum += r[s.value];
            if (std::isnan(sum) || sum < -999.0 || sum > 999.0) return false;  // as parse
        }
        r[row_sums + n] = sum;
    }
    r[row_k] = outside_series;
    if (!run(steps_.data(), steps_.data() + steps_.size(), r)) return false;
    result = r[result_];
    return std::isfinite(result);
}

void RealProgram::run_block(const Step* first, const Step* last, double* rows, int count,
                            bool* bad) {
    // One loop per step over the points, so that the library calls of the points overlap. A
    // point whose test fails is marked and given a harmless value instead of the faulting one.
    for (const Step* s = first; s != last; ++s) {
        const double* a = rows + s->a * block_points;
        const double* b = rows + s->b * block_points;
        double* t = rows + s->target * block_points;
        const auto each = [&](auto f) {
            for (int i = 0; i < count; ++i) t[i] = f(i, a[i]);
        };
        const auto checked = [&](double (*f)(double)) {
            each([&](int i, double v) {
                const double r = f(v);
                if (!hook_would_pass(r)) bad[i] = true;
                return r;
            });
        };
        switch (s->op) {
        case Op::add:
            each([&](int i, double v) { return flagged(v) + b[i]; });
            break;
        case Op::sub:
            each([&](int i, double v) { return flagged(v) - b[i]; });
            break;
        case Op::mul:
            each([&](int i, double v) { return flagged(v) * b[i]; });
            break;
        case Op::divide:
            each([&](int i, double v) {
                if (b[i] != 0.0) return flagged(v) / b[i];
                bad[i] = true;
                return flagged(0.0);
            });
            break;
        case Op::pow:
            each([&](int i, double v) {
                const double r = std::pow(v, b[i]);
                if (!hook_would_pass(r)) bad[i] = true;
                return r;
            });
            break;
        case Op::ln:
        case Op::log:
            each([&](int i, double v) {
                if (v > 0.0 || std::isnan(v)) return s->op == Op::ln ? std::log(v) : std::log10(v);
                bad[i] = true;
                return 0.0;
            });
            break;
        case Op::exp:
            checked([](double v) { return std::exp(v); });
            break;
        case Op::abs:
            each([](int, double v) { return std::fabs(v); });
            break;
        case Op::sqrt:
            each([&](int i, double v) {
                if (!(v < 0.0)) return std::sqrt(v);
                bad[i] = true;
                return 0.0;
            });
            break;
        case Op::sin:
            checked([](double v) { return std::sin(v); });
            break;
        case Op::cos:
            checked([](double v) { return std::cos(v); });
            break;
        case Op::tan:
            checked([](double v) { return std::tan(v); });
            break;
        case Op::sinh:
            checked([](double v) { return std::sinh(v); });
            break;
        case Op::cosh:
            checked([](double v) { return std::cosh(v); });
            break;
        case Op::tanh:
            checked([](double v) { return std::tanh(v); });
            break;
        case Op::floor:
            each([](int, double v) { return std::floor(v); });
            break;
        case Op::ceil:
            each([](int, double v) { return std::ceil(v); });
            break;
        case Op::fact:
            each([&](int i, double v) {
                if (!(std::floor(v) < 0.0)) return fact(std::floor(v));
                bad[i] = true;
                return 1.0;
            });
            break;
        }
    }
}

double RealProgram::evaluate(double x, double y) const {
    double result;
    if (!decoded_ || !run_unchecked(x, y, result) || fp_fault_raised())
        return parse(code_.data(), x, y, count_);
    ERR = 0;
    DENOMIERR = 0;
    OVER_flow = 0;
    errno = 0;
    return result;
}

RealProgram::Outcome RealProgram::parse_outcome(double x, double y) const {
    const double value = parse(code_.data(), x, y, count_);
    return {value, static_cast<uint8_t>(ERR), static_cast<uint8_t>(DENOMIERR),
            static_cast<uint8_t>(OVER_flow), static_cast<uint8_t>(FUNCERR)};
}

int RealProgram::evaluate(const double* x, const double* y, int n, Outcome* out) const {
    if (!decoded_) {
        for (int i = 0; i < n; ++i) {
            out[i] = parse_outcome(x[i], y[i]);
            if (out[i].funcerr) return i + 1;
        }
        return n;
    }
    // A flag raised before the call is the caller's; a decoded program never sets FUNCERR, so
    // the points carry the flag as it stands.
    fp_fault_taken();
    const auto funcerr = static_cast<uint8_t>(FUNCERR);
    std::vector<double> rows(static_cast<std::size_t>(rows_ * block_points));
    const auto row = [&](int r) { return rows.data() + r * block_points; };
    const int constants_at = row_sums + static_cast<int>(series_.size());
    for (std::size_t c = 0; c < constants_.size(); ++c)
        std::fill_n(row(constants_at + static_cast<int>(c)), block_points, constants_[c]);
    for (int first = 0; first < n; first += block_points) {
        const int count = std::min(block_points, n - first);
        bool bad[block_points] = {};
        for (int i = 0; i < count; ++i) {
            row(row_x)[i] = x[first + i];
            row(row_y)[i] = y_is_variable_ ? y[first + i] : 1000.0;
        }
        for (std::size_t s = 0; s < series_.size(); ++s) {
            const Series& ser = series_[s];
            double* sum = row(row_sums + static_cast<int>(s));
            std::fill_n(sum, count, 0.0);
            for (int k = ser.k0; k <= ser.k1; ++k) {
                std::fill_n(row(row_k), count, static_cast<double>(k));
                run_block(series_steps_.data() + ser.first, series_steps_.data() + ser.last,
                          rows.data(), count, bad);
                const double* term = row(ser.value);
                for (int i = 0; i < count; ++i) {
                    sum[i] += term[i];
                    if (std::isnan(sum[i]) || sum[i] < -999.0 || sum[i] > 999.0) bad[i] = true;
                }
            }
        }
        std::fill_n(row(row_k), count, outside_series);
        run_block(steps_.data(), steps_.data() + steps_.size(), rows.data(), count, bad);
        const double* result = row(result_);
        // A fault flag may come from any point of the block: then parse makes them all.
        const bool flag_up = fp_fault_raised();
        for (int i = 0; i < count; ++i) {
            if (flag_up || bad[i] || !std::isfinite(result[i]))
                out[first + i] = parse_outcome(x[first + i], y[first + i]);
            else
                out[first + i] = {result[i], 0, 0, 0, funcerr};
        }
    }
    if (n > 0) {
        ERR = out[n - 1].err;
        DENOMIERR = out[n - 1].denomierr;
        OVER_flow = out[n - 1].over_flow;
        errno = 0;
    }
    return n;
}
