// One group of lanes of the batch evaluators as a vector of doubles, with the few operations
// the lane code needs beyond the arithmetic operators. IEEE addition, subtraction,
// multiplication, division and square root are exact in every lane, so vector code gives the
// scalar code's bits; the build contracts no multiply-add.
#pragma once
#include <bit>
#include <cfloat>
#include <cstring>

#include "formula/complex_batch.h"

// Groups of lanes are passed by value between the functions of the lane code only; how other
// processors would pass such values is no concern of theirs.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace lanes {

using Vec = double __attribute__((vector_size(LANE_GROUP * sizeof(double))));
using Mask = decltype(Vec{} < Vec{});  // all bits set in a lane where a comparison holds

inline Vec load(const double* p) {
    Vec v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store(double* p, Vec v) { std::memcpy(p, &v, sizeof v); }
inline Mask load_mask(const long long* p) {
    Mask m;
    std::memcpy(&m, p, sizeof m);
    return m;
}
inline void store_mask(long long* p, Mask m) { std::memcpy(p, &m, sizeof m); }

inline Vec vabs(Vec v) {
    constexpr long long magnitude = 0x7FFFFFFFFFFFFFFF;
    return std::bit_cast<Vec>(std::bit_cast<Mask>(v) & magnitude);
}
// Infinite or NaN, in comparisons the processor makes on whole vectors.
inline Mask not_finite(Vec v) { return (vabs(v) > DBL_MAX) | (v != v); }
// a where m is set, else b, bit for bit.
inline Vec select(Mask m, Vec a, Vec b) {
    return std::bit_cast<Vec>((std::bit_cast<Mask>(a) & m) | (std::bit_cast<Mask>(b) & ~m));
}
inline bool any(Mask m) {
    for (int i = 0; i < LANE_GROUP; ++i)
        if (m[i] != 0) return true;
    return false;
}

}  // namespace lanes
