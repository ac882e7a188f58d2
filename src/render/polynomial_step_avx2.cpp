// The polynomial row kernels for AVX2: the step of the decoded operations in groups of four
// lanes, and the power-sum rows in two vectors of four lanes, as many as the sixteen registers
// hold with their squares and addends. Built with -mavx2.
#include <immintrin.h>

#include "render/polynomial_lanes.h"
#include "render/polynomial_sum_lanes.h"
#include "render/polynomial_sum_row.h"

namespace {

// The lanes of a mask from the sign bits (or a test of the lanes) in one instruction.
struct MaskBits {
    template <class M>
    static unsigned of(M m) {
        return static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(m)));
    }
};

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
        const __m256i signs =
            _mm256_sllv_epi64(_mm256_set1_epi64x(bits), _mm256_setr_epi64x(63, 62, 61, 60));
        return _mm256_blendv_pd(a, b, _mm256_castsi256_pd(signs));
    }
    static vec expand(const double* p, unsigned bits) {
        alignas(32) double lane[4] = {};
        for (int k = 0, next = 0; k < 4; ++k)
            if ((bits >> k & 1u) != 0) lane[k] = p[next++];
        return _mm256_load_pd(lane);
    }
    static unsigned above(vec a, vec b) {
        return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_NLE_UQ)));
    }
    static unsigned below(vec a, vec b) {
        return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_LT_OQ)));
    }
    static unsigned greater(vec a, vec b) {
        return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_GT_OQ)));
    }
    static unsigned nan(vec a) {
        return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, a, _CMP_UNORD_Q)));
    }
};

}  // namespace

int polynomial_step_avx2(PolynomialLanes& lanes, int busy) {
    return PolynomialStep<4, MaskBits>::step(lanes, busy);
}

void power_sum_row_avx2(PowerSumRow& row) { power_sums::run_row<Avx2, 2>(row); }
