// The batch complex evaluator: decoding of the postfix code into slot operations, the vector
// forms of the library's cheap operations, per-lane calls for the others, and the redo of
// suspect lanes with z_parse.
#include "formula/complex_batch.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "formula/complex_eval.h"
#include "formula/lane_vector.h"
#include "formula/postfix_code.h"
#include "fpfault/errflags.h"
#include "fpfault/mathhook.h"
#include "platform/simd_level.h"

namespace {

using namespace lanes;

constexpr double K = 0.7071067811865476;  // sqrt(1/2) as c_sqrt uses it

template <class V>
V vsqrt(V v) {
    for (int i = 0; i < width<V>; ++i) v[i] = std::sqrt(v[i]);
    return v;
}

// c_div with both of its branches in one: the operands are swapped into the branch's roles by
// selection, so each lane computes exactly its branch's operations; the products only one
// branch needs are taken with the quotient w of magnitude at most 1 and cannot fault. Lanes
// whose denominator d is not finite are set in lost: a d that overflows raises the flag and
// leaves a quotient of zeros, the one fault of the vector operations that leaves no infinity
// or NaN behind.
template <class V>
VCmplx<V> vdiv(VCmplx<V> x, VCmplx<V> y, MaskOf<V>& lost) {
    const MaskOf<V> first = vabs(y.re) >= vabs(y.im);
    const V a = select(first, y.re, y.im);
    const V b = select(first, y.im, y.re);
    const V w = b / a;
    const V d = b * w + a;
    lost = not_finite(d);
    const V p = select(first, x.im, x.re);
    const V q = select(first, x.re, x.im);
    const V re = (p * w + q) / d;
    const V lead = select(first, x.im, x.im * w);
    const V trail = select(first, x.re * w, x.re);
    return {re, (lead - trail) / d};
}

// c_abs: the zero parts are answered by selection, and their lanes divide 0 by 1 instead.
template <class V>
V vmodulus(VCmplx<V> z) {
    const V are = vabs(z.re);
    const V aim = vabs(z.im);
    const MaskOf<V> re_zero = z.re == 0.0;
    const MaskOf<V> im_zero = z.im == 0.0;
    const MaskOf<V> im_larger = aim > are;
    const MaskOf<V> either_zero = re_zero | im_zero;
    const V num = select(either_zero, V{}, select(im_larger, z.re, z.im));
    const V den = select(either_zero, V{} + 1.0, select(im_larger, z.im, z.re));
    const V t = num / den;
    const V scaled = select(im_larger, aim, are) * vsqrt(1.0 + t * t);
    return select(re_zero, aim, select(im_zero, are, scaled));
}

// c_sqrt; the branch a lane does not take divides only by a w that its own branch divides by.
template <class V>
VCmplx<V> vsquare_root(VCmplx<V> x) {
    const V r = vmodulus(x);
    const V w = vsqrt(vabs(x.re) + r);
    const MaskOf<V> right = x.re >= 0.0;
    const V kw = K * w;
    const V re = select(right, kw, vabs(x.im) * K / w);
    const V im = select(right, K * x.im / w, select(x.im >= 0.0, kw, -K * w));
    return {re, im};
}

using LaneFunction = cmplx (*)(cmplx);

}  // namespace

LaneBlock::LaneBlock(const ComplexProgram& program)
    : slots_(static_cast<std::size_t>(program.slots_ + 1 + program.constants_.size()) * 2 *
             BLOCK_LANES) {
    for (std::size_t c = 0; c < program.constants_.size(); ++c) {
        const int area = program.slots_ + 1 + static_cast<int>(c);
        for (int l = 0; l < BLOCK_LANES; ++l) {
            slots_[static_cast<std::size_t>(area * 2 * BLOCK_LANES + l)] = program.constants_[c].re;
            slots_[static_cast<std::size_t>((area * 2 + 1) * BLOCK_LANES + l)] =
                program.constants_[c].im;
        }
    }
}

void LaneBlock::copy_inputs(int from, int to) {
    z_re[to] = z_re[from];
    z_im[to] = z_im[from];
    u_re[to] = u_re[from];
    u_im[to] = u_im[from];
}

ComplexProgram::ComplexProgram(const double* polish, int16_t sp2) : count_(sp2) {
    if (sp2 < 1 || sp2 >= POLMAX) return;
    for (int i = 1; i <= sp2; ++i) code_[i] = polish[i];
    batchable_ = decode();
    polynomial_ = batchable_ && live_.size() == 1 &&
                  std::all_of(operations_.begin(), operations_.end(), [](const Operation& o) {
                      return o.kind == Kind::add || o.kind == Kind::sub || o.kind == Kind::mul ||
                             o.kind == Kind::whole_power;
                  });
    if (polynomial_) power_sum_ = recognise_power_sum();
}

// What each stack slot holds, followed through the operations: z^n as z_power's chain (z
// itself is the chain of length 1), u, a constant's value, a power sum, or anything else.
// Constants are folded with the library's own operations; the flags that raises are put back.
ComplexProgram::PowerSum ComplexProgram::recognise_power_sum() const {
    struct Value {
        enum Form : uint8_t { chain, u, constant, sum, other } form;
        int power = 0;  // of a chain
        cmplx c{};      // of a constant
        PowerSum::Join join = PowerSum::plus;
        bool of_u = false;
    };
    const PowerSum none{PowerSum::plus, 0, false, {0.0, 0.0}};
    const auto of = [&](const std::vector<Value>& slot, Operand o) -> Value {
        switch (o.source) {
        case Operand::z:
            return {Value::chain, 1};
        case Operand::u:
            return {Value::u};
        case Operand::constant:
            return {Value::constant, 0, constants_[static_cast<std::size_t>(o.index)]};
        default:
            return slot[static_cast<std::size_t>(o.index)];
        }
    };
    const auto folded = [](cmplx c) -> Value {
        if (!std::isfinite(c.re) || !std::isfinite(c.im)) return {Value::other};
        return {Value::constant, 0, c};
    };
    const auto addend = [](const Value& v) {
        return v.form == Value::u || v.form == Value::constant;
    };
    const auto joined = [](const Value& power, const Value& a, PowerSum::Join join) {
        Value v{Value::sum, power.power, a.c, join, a.form == Value::u};
        return v;
    };

    fexcept_t before;
    std::fegetexceptflag(&before, FE_ALL_EXCEPT);
    std::vector<Value> slot(static_cast<std::size_t>(slots_) + 1, Value{Value::other});
    for (const Operation& o : operations_) {
        const Value a = of(slot, o.a);
        const Value b = o.kind == Kind::whole_power ? Value{Value::other} : of(slot, o.b);
        Value r{Value::other};
        const bool constants = a.form == Value::constant && b.form == Value::constant;
        // A chain of length 2 or more beside an addend.
        const bool power_a = a.form == Value::chain && a.power >= 2;
        const bool power_b = b.form == Value::chain && b.power >= 2;
        switch (o.kind) {
        case Kind::mul:
            // c_mul(r, z) and c_mul(z, r) are the same bits where finite, and both not
            // finite elsewhere.
            if (a.form == Value::chain && b.form == Value::chain && (a.power == 1 || b.power == 1))
                r = {Value::chain, a.power + b.power};
            else if (constants)
                r = folded(c_mul(a.c, b.c));
            break;
        case Kind::whole_power:
            if (a.form == Value::chain && a.power == 1)
                r = {Value::chain, o.power};
            else if (a.form == Value::constant)
                r = folded(c_powchain(a.c, o.power));
            break;
        case Kind::add:
            if (constants)
                r = folded(c_add(a.c, b.c));
            else if (power_a && addend(b))
                r = joined(a, b, PowerSum::plus);
            else if (power_b && addend(a))
                r = joined(b, a, PowerSum::plus);
            break;
        case Kind::sub:
            if (constants)
                r = folded(c_sub(a.c, b.c));
            else if (power_a && addend(b))
                r = joined(a, b, PowerSum::minus);
            else if (power_b && addend(a))
                r = joined(b, a, PowerSum::from);
            break;
        default:
            break;
        }
        slot[static_cast<std::size_t>(o.target)] = r;
    }
    std::fesetexceptflag(&before, FE_ALL_EXCEPT);
    const Value result = of(slot, live_[0]);
    if (result.form != Value::sum) return none;
    return {result.join, result.power, result.of_u, result.of_u ? cmplx{0.0, 0.0} : result.c};
}

bool ComplexProgram::decode() {
    std::vector<Operand> stack;  // stack entry d is stack[d - 1]
    const auto constant = [&](cmplx c) {
        constants_.push_back(c);
        return Operand{Operand::constant, static_cast<int16_t>(constants_.size() - 1)};
    };
    for (int i = 1; i <= count_; ++i) {
        const double p = code_[i];
        const int code = complex_entry_code(p);
        const int depth = static_cast<int>(stack.size());
        Operation o{};
        // The entries z_parse knows, by what they do; an unknown one makes the code unbatchable.
        switch (complex_entry_kind(code)) {
        case ComplexEntry::operand:
            if (depth + 1 >= POLMAX) return false;
            stack.push_back(code == op::Z    ? Operand{Operand::z, 0}
                            : code == op::U  ? Operand{Operand::u, 0}
                            : code == op::I  ? constant({0.0, 1.0})
                            : code == op::PI ? constant({postfix::PI, 0.0})
                                             : constant({code == op::E ? postfix::E : p, 0.0}));
            continue;
        case ComplexEntry::binary: {
            if (depth < 2) return false;
            o.a = stack[depth - 2];
            o.b = stack[depth - 1];
            o.target = static_cast<int16_t>(depth - 1);
            o.kind = code == op::ADD      ? Kind::add
                     : code == op::SUB    ? Kind::sub
                     : code == op::MUL    ? Kind::mul
                     : code == op::DIVIDE ? Kind::divide
                                          : Kind::power;
            if (o.kind == Kind::power && o.b.source == Operand::constant) {
                const cmplx w = constants_[static_cast<std::size_t>(o.b.index)];
                if (w.im == 0.0 && w.re >= 2.0 && w.re - std::floor(w.re) == 0.0 &&
                    w.re <= max_unrolled_power) {
                    o.kind = Kind::whole_power;
                    o.power = static_cast<int>(w.re);
                }
            }
            stack.pop_back();
            break;
        }
        case ComplexEntry::unary:
            if (depth < 1) return false;
            o.a = stack[depth - 1];
            o.target = static_cast<int16_t>(depth);
            o.kind = code == op::LN     ? Kind::ln
                     : code == op::EXP  ? Kind::exp
                     : code == op::ABS  ? Kind::abs
                     : code == op::SQRT ? Kind::sqrt
                     : code == op::SIN  ? Kind::sin
                     : code == op::COS  ? Kind::cos
                     : code == op::TAN  ? Kind::tan
                     : code == op::SINH ? Kind::sinh
                     : code == op::COSH ? Kind::cosh
                     : code == op::TANH ? Kind::tanh
                                        : Kind::conj;
            break;
        case ComplexEntry::unknown:
            return false;
        }
        operations_.push_back(o);
        stack.back() = Operand{Operand::slot, o.target};
        if (o.target > slots_) slots_ = o.target;
    }
    if (stack.empty()) return false;
    live_ = stack;
    return true;
}

// Stack slot 1, where the result is left, is the block's result arrays.
double* ComplexProgram::slot_re(LaneBlock& block, int slot) const {
    if (slot == 1) return block.r_re;
    return block.slots_.data() + static_cast<std::size_t>(slot) * 2 * BLOCK_LANES;
}
double* ComplexProgram::slot_im(LaneBlock& block, int slot) const {
    if (slot == 1) return block.r_im;
    return slot_re(block, slot) + BLOCK_LANES;
}

const double* ComplexProgram::re_of(const LaneBlock& block, Operand o) const {
    switch (o.source) {
    case Operand::z:
        return block.z_re;
    case Operand::u:
        return block.u_re;
    case Operand::constant:
        return block.slots_.data() +
               static_cast<std::size_t>(slots_ + 1 + o.index) * 2 * BLOCK_LANES;
    default:
        return slot_re(const_cast<LaneBlock&>(block), o.index);
    }
}
const double* ComplexProgram::im_of(const LaneBlock& block, Operand o) const {
    switch (o.source) {
    case Operand::z:
        return block.z_im;
    case Operand::u:
        return block.u_im;
    case Operand::constant:
        return re_of(block, o) + BLOCK_LANES;
    default:
        return slot_im(const_cast<LaneBlock&>(block), o.index);
    }
}

template <int W>
bool ComplexProgram::run(LaneBlock& block, int groups, long long* bad) const {
    using V = typename Group<W>::Vec;
    using M = typename Group<W>::Mask;
    using C = VCmplx<V>;
    bool flag_seen = false;
    for (const Operation& o : operations_) {
        const double* a_re = re_of(block, o.a);
        const double* a_im = im_of(block, o.a);
        const double* b_re =
            o.kind <= Kind::divide || o.kind == Kind::power ? re_of(block, o.b) : nullptr;
        const double* b_im = b_re ? im_of(block, o.b) : nullptr;
        double* t_re = slot_re(block, o.target);
        double* t_im = slot_im(block, o.target);

        LaneFunction lane_function = nullptr;
        switch (o.kind) {
        case Kind::ln:
            lane_function = c_log;
            break;
        case Kind::exp:
            lane_function = c_exp;
            break;
        case Kind::sin:
            lane_function = c_sin;
            break;
        case Kind::cos:
            lane_function = c_cos;
            break;
        case Kind::tan:
            lane_function = c_tan;
            break;
        case Kind::sinh:
            lane_function = c_sinh;
            break;
        case Kind::cosh:
            lane_function = c_cosh;
            break;
        case Kind::tanh:
            lane_function = c_tanh;
            break;
        default:
            break;
        }
        if (lane_function || o.kind == Kind::power) {
            // Per-lane library calls, each begun with the flags clear, so that a flag or ERR
            // afterwards is that lane's.
            if (fp_fault_taken()) flag_seen = true;
            for (int l = 0; l < groups * W; ++l) {
                const cmplx a{a_re[l], a_im[l]};
                const cmplx b = b_re ? cmplx{b_re[l], b_im[l]} : cmplx{0.0, 0.0};
                if (!std::isfinite(a.re) || !std::isfinite(a.im) || !std::isfinite(b.re) ||
                    !std::isfinite(b.im)) {
                    bad[l] = -1;
                    t_re[l] = t_im[l] = 0.0;
                    continue;
                }
                ERR = 0;
                const cmplx r = lane_function ? lane_function(a) : z_power(a, b);
                if (ERR || fp_fault_taken()) bad[l] = -1;
                t_re[l] = r.re;
                t_im[l] = r.im;
            }
            continue;
        }

        // Each operation is one loop over the groups, so that the loop holds no choice.
        const auto over_groups = [&](auto operation) {
            for (int at = 0; at < groups * W; at += W) {
                const C r = operation(at, C{load<V>(a_re + at), load<V>(a_im + at)});
                store(t_re + at, r.re);
                store(t_im + at, r.im);
            }
        };
        const auto b_at = [&](int at) { return C{load<V>(b_re + at), load<V>(b_im + at)}; };
        switch (o.kind) {
        case Kind::add:
            over_groups([&](int at, C a) {
                const C b = b_at(at);
                return C{a.re + b.re, a.im + b.im};
            });
            break;
        case Kind::sub:
            over_groups([&](int at, C a) {
                const C b = b_at(at);
                return C{a.re - b.re, a.im - b.im};
            });
            break;
        case Kind::mul:
            over_groups([&](int at, C a) { return vmul(a, b_at(at)); });
            break;
        case Kind::divide:
            over_groups([&](int at, C a) {
                const C b = b_at(at);
                MaskOf<V> lost;
                const C q = vdiv(a, b, lost);
                store_mask(bad + at, load_mask<M>(bad + at) | lost | not_finite(a.re) |
                                         not_finite(a.im) | not_finite(b.re) | not_finite(b.im));
                return q;
            });
            break;
        case Kind::conj:
            over_groups([](int, C a) { return C{a.re, -a.im}; });
            break;
        case Kind::abs:
            over_groups([](int, C a) { return C{vmodulus(a), V{}}; });
            break;
        case Kind::sqrt:
            over_groups([](int, C a) { return vsquare_root(a); });
            break;
        default:  // whole_power
            over_groups([&](int, C a) {
                C r = a;
                for (int m = 1; m < o.power; ++m) r = vmul(r, a);
                return r;
            });
            break;
        }
    }

    // What is left on the stack: entry 1 is the result; a fault in any entry is the lane's.
    for (std::size_t e = 0; e < live_.size(); ++e) {
        const double* v_re = re_of(block, live_[e]);
        const double* v_im = im_of(block, live_[e]);
        for (int at = 0; at < groups * W; at += W)
            store_mask(bad + at, load_mask<M>(bad + at) | not_finite(load<V>(v_re + at)) |
                                     not_finite(load<V>(v_im + at)));
    }
    if (live_[0].source != Operand::slot) {
        std::memcpy(block.r_re, re_of(block, live_[0]), sizeof(double) * groups * W);
        std::memcpy(block.r_im, im_of(block, live_[0]), sizeof(double) * groups * W);
    }
    return flag_seen;
}

template <int W>
bool ComplexProgram::evaluate_lanes(LaneBlock& block, int n) const {
    using M = typename Group<W>::Mask;
    const int groups = (n + W - 1) / W;
    // An input that is not finite needs no test of its own: it is only a fault where it
    // reaches an operation or an end of the stack that is tested.
    alignas(64) long long bad[BLOCK_LANES];
    for (int at = 0; at < groups * W; at += W) store_mask(bad + at, M{});
    errno = 0;
    const bool flag_seen = run<W>(block, groups, bad);

    const bool flag_up = fp_fault_taken() || flag_seen;
    M suspects{};
    for (int g = 0; g < groups; ++g) suspects |= load_mask<M>(bad + g * W);
    const bool any_suspect = any(suspects);
    const bool all = errno == ERANGE || (flag_up && !any_suspect);
    if (!all && !any_suspect) return false;
    std::fill(block.failed, block.failed + n, false);
    std::fill(block.over_flow, block.over_flow + n, false);

    bool redone = false;
    for (int l = 0; l < n; ++l) {
        if (!all && bad[l] == 0) continue;
        const cmplx r =
            z_parse(code(), {block.z_re[l], block.z_im[l]}, {block.u_re[l], block.u_im[l]}, count_);
        block.r_re[l] = r.re;
        block.r_im[l] = r.im;
        block.failed[l] = ERR != 0;
        block.over_flow[l] = OVER_flow != 0;
        redone = true;
    }
    fp_fault_taken();
    return redone;
}

// The AVX2 form: every call above is inlined into this function and so compiled for AVX2;
// nothing outside it is, so the program runs on processors without AVX2.
__attribute__((target("avx2"), flatten)) bool ComplexProgram::evaluate_avx2(LaneBlock& block,
                                                                            int n) const {
    return evaluate_lanes<4>(block, n);
}

bool ComplexProgram::evaluate(LaneBlock& block, int n) const {
    if (simd_level() == SimdLevel::scalar) return evaluate_lanes<2>(block, n);
    return evaluate_avx2(block, n);
}
