// One row of a power-sum formula fractal (z <- z^n + a, z^n - a or a - z^n) as the vector
// kernels take it: the points with a finite start, already gathered into arrays, and
// formula_count's tests. The kernels' files include only this header, the lane engine and the
// intrinsics, so that no inline function of another header is compiled for their instruction
// sets.
#pragma once
#include <cstdint>

enum class SumJoin : uint8_t { plus, minus, from };  // z^n + a, z^n - a, a - z^n

struct PowerSumRow {
    // Per point: the start of z (null: 0 for every point) and the addend a (u; null: the
    // addend (cre, cim) of every point).
    const double* zr;
    const double* zi;
    const double* ar;
    const double* ai;
    double cre, cim;
    int n;                     // number of points
    int in_flight;             // at most this many points at once (tests run lanes dry with it)
    int power;                 // n of z^n, at least 2
    SumJoin join;              // how z^n and a are joined
    int div;                   // 0 convergence, 1 divergence, other both
    double sikit2;             // squared escape radius
    double newton2;            // squared convergence distance
    int last;                  // last count; not meeting the test by then is interior
    uint16_t interior, error;  // the records of an interior point and of a failed one
    // One record per point in four bytes, the two above it zero: the bytes of a pixel whose
    // render goes on, so that a row whose pixels are all the kernel's copies them at once.
    uint32_t* records;
    // Room for n tags and a vector's more where the row may run in blocks of steps (no
    // iterate of its can fail: power_sum_groups_exact); null for a step at a time.
    int64_t* log;
    bool last_failed;  // set by the kernel: whether point n - 1 failed
    void (*poll)();    // called every few thousand steps
};

// The n complex pairs of pairs (re, im, re, im, ...) split into the runs re and im; returns
// whether the magnitude bits of a part (its bits without the sign) are above bound, and ORs
// every part's bits into bits.
using SplitPairs = bool (*)(const double* pairs, int n, double* re, double* im, uint64_t bound,
                            uint64_t& bits);

// The rows of each instruction set; they run only where the processor has it.
void power_sum_row_avx512(PowerSumRow& row);
void power_sum_row_avx2(PowerSumRow& row);
bool split_pairs_avx512(const double* pairs, int n, double* re, double* im, uint64_t bound,
                        uint64_t& bits);
