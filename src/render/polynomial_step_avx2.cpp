// The polynomial row kernels for AVX2: the step of the decoded operations in groups of four
// lanes, and the power-sum rows in two vectors of four lanes, as many as the sixteen registers
// hold with their squares and addends. Built with -mavx2.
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
        return static_cast<unsigned>(_mm256_movemask_pd(reinterpret_cast<__m256d>(m)));
    }
};

// Per set of lanes, the 32-bit halves each lane takes from the packed elements: lane k the
// element numbered by the lanes of the set below k.
struct SpreadTable {
    alignas(32) int32_t order[16][8];
};
constexpr SpreadTable spread_table = [] {
    SpreadTable t{};
    for (int bits = 0; bits < 16; ++bits) {
        int element = 0;
        for (int k = 0; k < 4; ++k) {
            t.order[bits][2 * k] = 2 * element;
            t.order[bits][2 * k + 1] = 2 * element + 1;
            if ((bits >> k & 1) != 0) ++element;
        }
    }
    return t;
}();

// Per set of lanes, the 32-bit halves that pack the elements of the lanes of the set in lane
// order into the first elements; and per lane the tag of its rank among the lanes of the set.
struct PackTable {
    alignas(32) int32_t order[16][8];
    alignas(32) int64_t rank[16][4];
};
constexpr PackTable pack_table = [] {
    PackTable t{};
    for (int bits = 0; bits < 16; ++bits) {
        int element = 0;
        for (int k = 0; k < 4; ++k) {
            t.rank[bits][k] = element * power_sums::index_unit;
            if ((bits >> k & 1) != 0) {
                t.order[bits][2 * element] = 2 * k;
                t.order[bits][2 * element + 1] = 2 * k + 1;
                ++element;
            }
        }
    }
    return t;
}();

struct Avx2 {
    using vec = __m256d;
    using ivec = __m256i;
    using mask = __m256d;  // all ones in a lane of the mask
    static constexpr int lanes = 4;

    static vec set1(double a) { return _mm256_set1_pd(a); }
    static vec load(const double* p) { return _mm256_load_pd(p); }
    static void store(double* p, vec a) { _mm256_store_pd(p, a); }
    static vec add(vec a, vec b) { return _mm256_add_pd(a, b); }
    static vec sub(vec a, vec b) { return _mm256_sub_pd(a, b); }
    static vec mul(vec a, vec b) { return _mm256_mul_pd(a, b); }
    // All ones in the lanes of bits: bit k shifted into lane k's sign, spread over the lane.
    static vec lane_mask(unsigned bits) {
        const __m256i signs =
            _mm256_sllv_epi64(_mm256_set1_epi64x(bits), _mm256_setr_epi64x(63, 62, 61, 60));
        return _mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_setzero_si256(), signs));
    }
    static vec blend(vec a, vec b, unsigned bits) {
        return _mm256_blendv_pd(a, b, lane_mask(bits));
    }
    // The first elements loaded by a masked load (which reads none beyond them), then spread
    // to the lanes of bits by a permutation from the table.
    static vec expand(const double* p, unsigned bits) {
        const __m256i first = _mm256_cmpgt_epi64(_mm256_set1_epi64x(__builtin_popcount(bits)),
                                                 _mm256_setr_epi64x(0, 1, 2, 3));
        const __m256i packed = _mm256_castpd_si256(_mm256_maskload_pd(p, first));
        const __m256i order =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(spread_table.order[bits & 15u]));
        return _mm256_and_pd(_mm256_castsi256_pd(_mm256_permutevar8x32_epi32(packed, order)),
                             lane_mask(bits));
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

    // For the block engine:
    static ivec tags_of(int64_t t) { return _mm256_set1_epi64x(t); }
    static unsigned bits(mask m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }
    static mask mask_of(unsigned bits) { return lane_mask(bits); }
    static mask going(vec norm, vec bound, mask live) {
        return _mm256_and_pd(_mm256_cmp_pd(norm, bound, _CMP_LE_OQ), live);
    }
    static ivec count_up(ivec tag, mask going) {
        return _mm256_sub_epi64(tag, _mm256_castpd_si256(going));
    }
    static int log_tags(int64_t* out, unsigned bits, ivec tag) {
        const __m256i order =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(pack_table.order[bits & 15u]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_permutevar8x32_epi32(tag, order));
        return __builtin_popcount(bits);
    }
    static ivec take_tags(ivec tag, unsigned bits, int64_t first) {
        const __m256i ranks =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(pack_table.rank[bits & 15u]));
        const __m256i tags =
            _mm256_add_epi64(_mm256_set1_epi64x(first * power_sums::index_unit), ranks);
        return _mm256_castpd_si256(
            _mm256_blendv_pd(_mm256_castsi256_pd(tag), _mm256_castsi256_pd(tags), lane_mask(bits)));
    }
    static vec zero_outside(vec a, mask held) { return _mm256_and_pd(a, held); }
    static mask below_count(ivec tag, mask live, int64_t count) {
        const __m256i counts = _mm256_and_si256(tag, _mm256_set1_epi64x(power_sums::count_bits));
        return _mm256_and_pd(
            live, _mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_set1_epi64x(count), counts)));
    }
};

}  // namespace

int polynomial_step_avx2(PolynomialLanes& lanes, int busy) {
    return PolynomialStep<4, MaskBits>::step(lanes, busy);
}

void power_sum_row_avx2(PowerSumRow& row) { power_sums::run_sum_row<Avx2, 2, 2, 2>(row); }
