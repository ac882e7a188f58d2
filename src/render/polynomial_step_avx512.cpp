// The polynomial row kernels for AVX-512: the step of the decoded operations in groups of eight
// lanes, and the power-sum rows in four vectors of eight lanes, 32 points in flight to hide the
// latency of each step (in blocks of steps, three vectors for powers above the square). Built
// with -mavx512f.
#include <immintrin.h>

#include <cstdint>

#include "render/polynomial_lanes.h"
#include "render/polynomial_sum_groups.h"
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
    using ivec = __m512i;
    using mask = __mmask8;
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

    // For the block engine:
    static ivec tags_of(int64_t t) { return _mm512_set1_epi64(t); }
    static unsigned bits(mask m) { return m; }
    static mask mask_of(unsigned bits) { return static_cast<mask>(bits); }
    static mask going(vec norm, vec bound, mask live) {
        return _mm512_mask_cmp_pd_mask(live, norm, bound, _CMP_LE_OQ);
    }
    static ivec count_up(ivec tag, mask going) {
        return _mm512_mask_add_epi64(tag, going, tag, _mm512_set1_epi64(1));
    }
    static int log_tags(int64_t* out, unsigned bits, ivec tag) {
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi64(mask_of(bits), tag));
        return __builtin_popcount(bits);
    }
    static ivec take_tags(ivec tag, unsigned bits, int64_t first) {
        const ivec indices =
            _mm512_add_epi64(_mm512_set1_epi64(first * power_sums::index_unit),
                             _mm512_slli_epi64(_mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7), 32));
        return _mm512_mask_expand_epi64(tag, mask_of(bits), indices);
    }
    static vec zero_outside(vec a, mask held) { return _mm512_maskz_mov_pd(held, a); }
    static mask below_count(ivec tag, mask live, int64_t count) {
        const ivec counts = _mm512_and_si512(tag, _mm512_set1_epi64(power_sums::count_bits));
        return _mm512_mask_cmplt_epi64_mask(live, counts, _mm512_set1_epi64(count));
    }
};

}  // namespace

int polynomial_step_avx512(PolynomialLanes& lanes, int busy) {
    return PolynomialStep<8, MaskBits>::step(lanes, busy);
}

void power_sum_row_avx512(PowerSumRow& row) { power_sums::run_sum_row<Avx512, 4, 3, 4>(row); }
