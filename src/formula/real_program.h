// A real formula decoded once for many evaluations: the value and every flag parse gives, at a
// fraction of its cost, for the loops that evaluate one formula at many points.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "formula/compiler.h"

// The postfix code polish[1..sp2] decoded into steps on fixed stack slots, with every series a
// sub-program summed before the main steps (as parse folds them). An evaluation runs the steps
// without tests, then looks once at what parse would have reported: a division by zero, a
// logarithm or square root out of its domain, a negative factorial, a library error (ERR), a
// series sum out of range, a raised FP fault flag or a value that is not finite. When any of
// them is there, the evaluation is made again by parse itself, so values, flags and messages
// are always parse's. Code that parse refuses at every point (an entry no operation knows, an
// operator without its operands, series bounds in the wrong order) is not decoded: each
// evaluation is then a call of parse. The program keeps its own copy of the code and holds no
// state between evaluations, so one program may be evaluated from several threads at once.
class RealProgram {
public:
    // Decodes for the fractal kind FRACTAL holds now, which also decides what y evaluates to.
    RealProgram(const double* polish, int16_t sp2);

    // parse(polish, x, y, sp2), with the error flags and errno as parse leaves them and the FP
    // fault flags clear.
    double evaluate(double x, double y) const;

    // The value of one point and the error flags its evaluation left.
    struct Outcome {
        double value;
        uint8_t err, denomierr, over_flow, funcerr;
    };
    // out[i] = evaluate(x[i], y[i]) with the flags after it, for i = 0 .. n - 1, testing the FP
    // fault flags once for each block of points: when one is raised, every point of the block
    // is evaluated again by parse. Afterwards the flags are the last point's. An undecoded
    // program evaluates the points in order and stops after the first that leaves FUNCERR set
    // (its message shown); returns the number of points evaluated.
    int evaluate(const double* x, const double* y, int n, Outcome* out) const;

    // Whether evaluations run the decoded steps (false: each is a call of parse).
    bool decoded() const { return decoded_; }

private:
    enum class Op : uint8_t {
        add,
        sub,
        mul,
        divide,
        pow,
        ln,
        log,
        exp,
        abs,
        sqrt,
        sin,
        cos,
        tan,
        sinh,
        cosh,
        tanh,
        floor,
        ceil,
        fact,
    };
    // The registers of an evaluation: the stack slots 1 .. POLMAX - 1, then x, y, k, the series
    // sums and the constants. Pushes are no steps of their own: an operation reads the
    // registers its operands were pushed from and writes the stack slot of its result.
    static constexpr int reg_x = POLMAX, reg_y = POLMAX + 1, reg_k = POLMAX + 2;
    static constexpr int reg_sums = POLMAX + 3;                  // POLMAX / 3 series at most
    static constexpr int reg_constants = reg_sums + POLMAX / 3;  // then POLMAX constants
    static constexpr int registers = reg_constants + POLMAX;
    // The dense numbering of compact_registers.
    static constexpr int row_x = 0, row_y = 1, row_k = 2, row_sums = 3;
    static constexpr int block_points = 64;  // points per flag test
    struct Step {
        Op op;
        uint16_t target;
        uint16_t a, b;  // b only for operations of two operands
    };
    // A series: its body steps [first, last) of series_steps_, the register of the body's
    // value, and its index bounds.
    struct Series {
        int k0, k1;
        int first, last;
        int value;
    };
    // The register each stack entry was pushed from or computed into, entry 1 first.
    using Stack = std::vector<uint16_t>;

    // Renumbers the registers densely once decoding is done: x, y, k, the sums, the constants,
    // then the stack slots in use.
    void compact_registers();
    // Runs steps [first, last) for the points 0 .. count - 1 of a block, each register a row of
    // block_points values; marks the points whose test asks for parse in bad.
    static void run_block(const Step* first, const Step* last, double* rows, int count, bool* bad);
    // Appends the step of one entry; false for what parse refuses.
    bool decode_entry(double entry, Stack& stack, std::vector<Step>& steps);
    // Runs steps [first, last) on the registers; false when a test made at a step asks for
    // parse.
    static bool run(const Step* first, const Step* last, double* r);
    // The decoded evaluation without the flag test; false when parse must make it.
    bool run_unchecked(double x, double y, double& result) const;
    // parse at the point, with the flags it leaves.
    Outcome parse_outcome(double x, double y) const;

    std::array<double, POLMAX> code_{};
    int16_t count_;
    bool decoded_ = false;
    bool y_is_variable_ = false;  // y evaluates to the y given, else to 1000
    std::vector<Step> steps_;
    std::vector<Step> series_steps_;
    std::vector<Series> series_;
    std::vector<double> constants_;
    int result_ = 0;  // the register of the value
    int rows_ = 0;    // registers in use, after compact_registers
};
