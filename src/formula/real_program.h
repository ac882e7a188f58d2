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

    // Whether evaluations run the decoded steps (false: each is a call of parse).
    bool decoded() const { return decoded_; }

private:
    enum class Op : uint8_t {
        push_x,
        push_y,
        push_k,
        push_value,
        push_sum,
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
    // One step on the value stack: slot is the depth before the step; value is the operand of
    // push_value and the series number of push_sum.
    struct Step {
        Op op;
        uint8_t slot;
        double value;
    };
    // A series: its body steps [first, last) of series_steps_ and its index bounds.
    struct Series {
        int k0, k1;
        int first, last;
    };

    // Appends the step of one entry at stack depth depth; false for what parse refuses.
    static bool decode_entry(double entry, int& depth, std::vector<Step>& steps);
    // Runs steps [first, last); false when a test made at a step asks for parse.
    static bool run(const Step* first, const Step* last, double x, double y, double k,
                    const double* sums, double* v);

    std::array<double, POLMAX> code_{};
    int16_t count_;
    bool decoded_ = false;
    bool y_is_variable_ = false;  // y evaluates to the y given, else to 1000
    std::vector<Step> steps_;
    std::vector<Step> series_steps_;
    std::vector<Series> series_;
};
