// The polynomial row kernels for AVX-512: the step of the decoded operations in groups of eight
// lanes, and the power-sum rows in four vectors of eight lanes, 32 points in flight to hide the
// latency of each step. Built with -mavx512f.
#include <immintrin.h>

#include "render/polynomial_lanes.h"
#include "render/polynomial_sum_lanes.h"
#include "render/polynomial_sum_row.h"

namespace {

// The lanes of a mask from the sign bits (or a test of the lanes) in one instruction.
struct MaskBits {
    template <class M>
    static unsigned of(M m) {
        const __m512i v = reinterpret_cast<__m512i>(m);
        return _mm512_test_epi64_mask(v, v);
    }
};

struct Avx512 {
    using vec = __m512d;
    static constexpr int lanes = 8;

    static vec set1(double a) { return _mm512_set1_pd(a); }
    static vec load(const double* p) { return _mm512_load_pd(p); }
    static void store(double* p, vec a) { _mm512_store_pd(p, a); }
    static vec add(vec a, vec b) { return _mm512_add_pd(a, b); }
    static vec sub(vec a, vec b) { return _mm512_sub_pd(a, b); }
    static vec mul(vec a, vec b) { return _mm512_mul_pd(a, b); }
    static vec blend(vec a, vec b, unsigned bits) {
        return _mm512_mask_blend_pd(static_cast<__mmask8>(bits), a, b);
    }
    static vec expand(const double* p, unsigned bits) {
        return _mm512_maskz_expandloadu_pd(static_cast<__mmask8>(bits), p);
    }
    static unsigned above(vec a, vec b) { return _mm512_cmp_pd_mask(a, b, _CMP_NLE_UQ); }
    static unsigned below(vec a, vec b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    static unsigned greater(vec a, vec b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    static unsigned nan(vec a) { return _mm512_cmp_pd_mask(a, a, _CMP_UNORD_Q); }
};

}  // namespace

int polynomial_step_avx512(PolynomialLanes& lanes, int busy) {
    return PolynomialStep<8, MaskBits>::step(lanes, busy);
}

void power_sum_row_avx512(PowerSumRow& row) { power_sums::run_row<Avx512, 4>(row); }
