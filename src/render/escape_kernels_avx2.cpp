// The row kernel for AVX2: three vectors of four lanes, 12 points in flight to hide the latency of
// each step. Built with -mavx2 and without fused multiply-add.
#include <immintrin.h>

#include <cstdint>

#include "render/escape_lanes.h"
#include "render/escape_row.h"

namespace {

struct Avx2 {
    using vec = __m256d;
    static constexpr int lanes = 4;
    static vec set1(double a) { return _mm256_set1_pd(a); }
    static vec load(const double* p) { return _mm256_load_pd(p); }
    static void store(double* p, vec a) { _mm256_store_pd(p, a); }
    static vec add(vec a, vec b) { return _mm256_add_pd(a, b); }
    static vec sub(vec a, vec b) { return _mm256_sub_pd(a, b); }
    static vec mul(vec a, vec b) { return _mm256_mul_pd(a, b); }
    // blendv takes each lane's sign bit: bit k of bits is shifted into lane k's.
    static vec blend(vec a, vec b, unsigned bits) {
        const __m256i to_sign = _mm256_setr_epi64x(63, 62, 61, 60);
        const __m256i lane_signs = _mm256_sllv_epi64(_mm256_set1_epi64x(bits), to_sign);
        return _mm256_blendv_pd(a, b, _mm256_castsi256_pd(lane_signs));
    }
    // Without branches on the bits: a lane outside them reads p[0] and keeps 0.
    static vec expand(const double* p, unsigned bits) {
        if (bits == 0) return _mm256_setzero_pd();
        double lane[4];
        int next = 0;
        for (int k = 0; k < 4; ++k) {
            const bool in = (bits >> k & 1u) != 0;
            const double x = p[in ? next : 0];
            lane[k] = in ? x : 0.0;
            next += in ? 1 : 0;
        }
        return _mm256_setr_pd(lane[0], lane[1], lane[2], lane[3]);
    }
    // Signalling compare, as the scalar > is: a NaN raises the invalid flag in both.
    static unsigned greater(vec a, vec b) {
        return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_GT_OS)));
    }
};

}  // namespace

void escape_row_avx2(const EscapeRow& row, EscapeStart start) {
    escape_lanes::RowLanes<Avx2, 3>(row, start).run();
}
