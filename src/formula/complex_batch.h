// The complex evaluator for many points at once: postfix code in z and u decoded once and run
// over blocks of lanes held as structure of arrays, with z_parse's values and outcomes.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "complex/cmplx.h"
#include "formula/compiler.h"

// Lanes of one block, and the lanes the widest vector operation handles; a block evaluates its
// lanes in whole groups of the width the instruction set in use gives (2 or 4 lanes).
constexpr int BLOCK_LANES = 64;
constexpr int LANE_GROUP = 4;

// The inputs, results and outcomes of the lanes of one block, with the value stack of the
// evaluation. Made for one program; each thread evaluates into a block of its own.
class ComplexProgram;
class LaneBlock {
public:
    explicit LaneBlock(const ComplexProgram& program);

    alignas(64) double z_re[BLOCK_LANES] = {};
    alignas(64) double z_im[BLOCK_LANES] = {};
    alignas(64) double u_re[BLOCK_LANES] = {};
    alignas(64) double u_im[BLOCK_LANES] = {};
    alignas(64) double r_re[BLOCK_LANES] = {};
    alignas(64) double r_im[BLOCK_LANES] = {};
    // ERR and OVER_flow as z_parse left them for the lane, after an evaluate that returned
    // true.
    bool failed[BLOCK_LANES] = {};
    bool over_flow[BLOCK_LANES] = {};

    // Copies lane `from` (inputs) into lane `to`.
    void copy_inputs(int from, int to);

private:
    friend class ComplexProgram;
    std::vector<double> slots_;  // per stack slot, BLOCK_LANES real then BLOCK_LANES imaginary
};

// z_parse(polish, z, u, sp2) for the lanes of a block. The code is decoded into operations on
// fixed stack slots, pushes folded into the operands (z, u, a constant or a slot). Additions,
// subtractions, products, quotients (the library's scaled division), `cnj`, `abs`, `sqrt` and
// powers with a constant whole exponent up to max_unrolled_power are vector operations over
// the block with the library's operations in the library's order; the other functions and `^`
// are per-lane calls of the library functions and of z_power.
//
// Faults: a block runs without per-entry tests. A lane is suspect when an operand of a quotient
// or of a per-lane call, or a value left on the stack at the end, is not finite, when the scaled
// denominator of a quotient is not finite, or when a per-lane call set ERR or raised an FP fault
// flag. Every arithmetic fault of the vector operations but one leaves an infinity or a NaN in
// its result, which the other vector operations keep and only quotients and per-lane calls can
// turn back into a finite value; the one is the overflow of a quotient's scaled denominator,
// which can leave zeros. The suspect lanes are evaluated again with z_parse, which gives every
// outcome of the per-pixel evaluation; when an FP fault flag is up and no lane is suspect, or
// errno reports a range error, every lane is. The fault flags are clear after a block; callers
// keep them clear between blocks (a flag raised before a block makes its every lane suspect).
//
// Code with an entry z_parse does not know, or with an operator that lacks its operands, is
// not batchable: z_parse sets FUNCERR for it, shows "Abnormal" and waits for a key, so such a
// formula is evaluated point by point by the caller, in order, on the thread that may show
// messages. One program may be shared by several threads, each with its own LaneBlock.
class ComplexProgram {
public:
    ComplexProgram(const double* polish, int16_t sp2);

    bool batchable() const { return batchable_; }
    // Results of lanes 0 .. n - 1 of the block (n <= BLOCK_LANES); the lanes up to the next
    // whole group are computed from what they hold and their outcomes are not defined.
    // Returns whether a lane was evaluated again with z_parse: only then are failed and
    // over_flow set for the lanes; otherwise no lane failed and they hold what they held.
    bool evaluate(LaneBlock& block, int n) const;

    const double* code() const { return code_.data(); }
    int16_t count() const { return count_; }

    // Powers with a constant whole exponent up to this are unrolled into vector products.
    static constexpr int max_unrolled_power = 64;

    // Whether the code is a polynomial in z and u: additions, subtractions, products and unrolled
    // whole powers of z, u and constants, leaving one value. Such code faults only where a value
    // overflows, and the infinity or NaN reaches its result: finite inputs give a finite result
    // exactly when the evaluation raises no fault flag.
    bool polynomial() const { return polynomial_; }

    // A polynomial of the commonest form: z^n joined to an addend a as z^n + a (or a + z^n, the
    // same bits), z^n - a or a - z^n, where z^n (n >= 2) is the chain of n - 1 products
    // r = c_mul(r, z) that z_power makes, written as a whole power or as products of z in any
    // grouping that is that chain, and a is u or a constant (one written as an expression of
    // constants is folded with the library's operations, when that is finite). Vector kernels
    // compute such a step with its own operations in registers.
    struct PowerSum {
        enum Join : uint8_t { plus, minus, from } join;  // z^n + a, z^n - a, a - z^n
        int power;                                       // n
        bool of_u;                                       // a is u, otherwise constant
        cmplx constant;
    };
    // Whether the code is a PowerSum, and which.
    bool power_sum(PowerSum& sum) const {
        sum = power_sum_;
        return power_sum_.power != 0;
    }

    // The decoded code: operations on stack slots in order, for kernels that run it themselves.
    enum class Kind : uint8_t {
        add,
        sub,
        mul,
        divide,
        conj,
        abs,
        sqrt,
        whole_power,  // exponent in `power`
        ln,
        exp,
        sin,
        cos,
        tan,
        sinh,
        cosh,
        tanh,
        power,  // z_power per lane
    };
    // Where an operand comes from: a stack slot, the variables, or a constant.
    struct Operand {
        enum Source : uint8_t { slot, z, u, constant } source;
        int16_t index;  // slot number or constant number
    };
    struct Operation {
        Kind kind;
        int16_t target;  // slot written
        Operand a, b;    // b only for operations of two operands
        int power;       // whole_power: the exponent
    };

    const std::vector<Operation>& operations() const { return operations_; }
    const std::vector<cmplx>& constants() const { return constants_; }
    // Where the result is, and the number of stack slots the operations write (1 .. slots()).
    Operand result() const { return live_[0]; }
    int slots() const { return slots_; }

private:
    friend class LaneBlock;
    bool decode();
    PowerSum recognise_power_sum() const;
    const double* re_of(const LaneBlock& block, Operand o) const;
    const double* im_of(const LaneBlock& block, Operand o) const;
    double* slot_re(LaneBlock& block, int slot) const;
    double* slot_im(LaneBlock& block, int slot) const;
    // evaluate() with groups of W lanes, and with groups of 4 in AVX2 code.
    template <int W>
    bool evaluate_lanes(LaneBlock& block, int n) const;
    bool evaluate_avx2(LaneBlock& block, int n) const;
    // Runs the operations over groups of W lanes, marking suspect lanes in bad (all bits set);
    // returns whether an FP fault flag was found raised between operations.
    template <int W>
    bool run(LaneBlock& block, int groups, long long* bad) const;

    std::array<double, POLMAX> code_{};
    int16_t count_;
    bool batchable_ = false;
    bool polynomial_ = false;
    PowerSum power_sum_{PowerSum::plus, 0, false, {0.0, 0.0}};  // power 0: not one
    std::vector<Operation> operations_;
    std::vector<cmplx> constants_;
    std::vector<Operand> live_;  // the stack at the end, entry 1 first
    int slots_ = 0;              // stack slots used, 1 .. slots_
};
