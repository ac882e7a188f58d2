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

bool split_pairs_avx512(const double* pairs, int n, double* re, double* im, uint64_t bound,
                        uint64_t& bits) {
    const __m512i re_of = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
    const __m512i im_of = _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15);
    const __m512i unsigned_part = _mm512_set1_epi64(0x7FFFFFFFFFFFFFFF);
    const __m512i above = _mm512_set1_epi64(static_cast<int64_t>(bound));
    __m512i all = _mm512_setzero_si512();
    __mmask8 far = 0;
    for (int i = 0; i < n; i += 8) {
        // The last pairs by masked loads and stores, which touch no element beyond them.
        const int left = n - i < 8 ? n - i : 8;
        const auto first = static_cast<__mmask8>(left >= 4 ? 0xFF : (1u << (2 * left)) - 1u);
        const auto second = static_cast<__mmask8>(left <= 4 ? 0 : (1u << (2 * left - 8)) - 1u);
        const auto lanes = static_cast<__mmask8>((1u << left) - 1u);
        const __m512d a = _mm512_maskz_loadu_pd(first, pairs + 2 * i);
        const __m512d b = _mm512_maskz_loadu_pd(second, pairs + 2 * i + 8);
        const __m512d r = _mm512_permutex2var_pd(a, re_of, b);
        const __m512d m = _mm512_permutex2var_pd(a, im_of, b);
        _mm512_mask_storeu_pd(re + i, lanes, r);
        _mm512_mask_storeu_pd(im + i, lanes, m);
        const __m512i rb = _mm512_castpd_si512(r);
        const __m512i mb = _mm512_castpd_si512(m);
        all = _mm512_or_si512(all, _mm512_or_si512(rb, mb));
        far |= _mm512_cmpgt_epu64_mask(_mm512_and_si512(rb, unsigned_part), above) |
               _mm512_cmpgt_epu64_mask(_mm512_and_si512(mb, unsigned_part), above);
    }
    alignas(64) uint64_t lanes_bits[8];
    _mm512_store_si512(lanes_bits, all);
    for (const uint64_t b : lanes_bits) bits |= b;
    return far != 0;
}

void power_sum_row_avx512(PowerSumRow& row) { power_sums::run_sum_row<Avx512, 4, 3, 4>(row); }
