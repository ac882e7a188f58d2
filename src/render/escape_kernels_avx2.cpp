// The row kernel for AVX2: three vectors of four lanes, 12 points in flight to hide the latency
// of each step. AVX2 has no masked arithmetic: the counts go up by the lanes of the compare's
// result, and a lane without a point holds zeros. Built with -mavx2 and without fused
// multiply-add.
#include <immintrin.h>

#include <cstdint>

#include "render/escape_groups.h"
#include "render/escape_row.h"

namespace {

// Permutations of four 64-bit lanes as eight 32-bit indices, one entry per set of lanes
// (bit k: lane k). gathered.table[bits] moves the lanes of bits, in order, to the first
// lanes; spread.table[bits] moves the first lanes, in order, to the lanes of bits (lane k
// takes the lane of its rank among them; the other lanes take lane 0). Plain arrays: the
// members of a std::array would be compiled here for AVX2 as shared inline functions.
struct Permutations {
    int32_t table[16][8];
};

constexpr Permutations permutations(bool gather) {
    Permutations permutations{};
    auto& table = permutations.table;
    for (unsigned bits = 0; bits < 16; ++bits) {
        int rank = 0;
        for (int k = 0; k < 4; ++k) {
            if ((bits >> k & 1u) == 0) continue;
            const int to = gather ? rank : k;
            const int from = gather ? k : rank;
            table[bits][2 * to] = 2 * from;
            table[bits][2 * to + 1] = 2 * from + 1;
            ++rank;
        }
    }
    return permutations;
}

alignas(32) constexpr Permutations gathered = permutations(true);
alignas(32) constexpr Permutations spread = permutations(false);

struct Avx2;
using Lanes = escape_groups::Lane<Avx2>;
using Shared = escape_groups::Shared<Avx2>;

struct Avx2 {
    using vec = __m256d;
    using ivec = __m256i;
    using mask = __m256d;  // all ones in the lanes of the mask
    static constexpr int lanes = 4;

    [[gnu::always_inline]] static vec set1(double a) { return _mm256_set1_pd(a); }
    [[gnu::always_inline]] static vec load(const double* p) { return _mm256_load_pd(p); }
    [[gnu::always_inline]] static void store(double* p, vec a) { _mm256_store_pd(p, a); }
    [[gnu::always_inline]] static ivec tags_of(int64_t t) { return _mm256_set1_epi64x(t); }
    // For the lane engine:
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

    // For the group engine:
    [[gnu::always_inline]] static unsigned bits(mask m) {
        return static_cast<unsigned>(_mm256_movemask_pd(m));
    }
    // Bit k of bits shifted into lane k's sign, then spread over the lane.
    [[gnu::always_inline]] static mask mask_of(unsigned bits) {
        const __m256i to_sign = _mm256_setr_epi64x(63, 62, 61, 60);
        const __m256i signs = _mm256_sllv_epi64(_mm256_set1_epi64x(bits), to_sign);
        return _mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_setzero_si256(), signs));
    }

    // zre*zre - zim*zim + cre and (2*zre)*zim + cim from the squares kept, then the new
    // squares and the escape test, a signalling compare as the scalar > is.
    [[gnu::always_inline]] static mask step(Lanes& a, mask live, const Shared& s) {
        const vec twice = _mm256_add_pd(a.zr, a.zr);
        const vec re = _mm256_add_pd(_mm256_sub_pd(a.zr2, a.zi2), a.cr);
        const vec im = _mm256_add_pd(_mm256_mul_pd(twice, a.zi), a.ci);
        a.zr = re;
        a.zi = im;
        a.zr2 = _mm256_mul_pd(re, re);
        a.zi2 = _mm256_mul_pd(im, im);
        const vec escaped = _mm256_cmp_pd(_mm256_add_pd(a.zr2, a.zi2), s.th, _CMP_GT_OS);
        const mask going = _mm256_andnot_pd(escaped, live);
        a.tag = _mm256_sub_epi64(a.tag, _mm256_castpd_si256(going));
        return going;
    }

    [[gnu::always_inline]] static void settle(Lanes& a, mask held) {
        a.zr = _mm256_and_pd(a.zr, held);
        a.zi = _mm256_and_pd(a.zi, held);
        a.zr2 = _mm256_and_pd(a.zr2, held);
        a.zi2 = _mm256_and_pd(a.zi2, held);
        a.cr = _mm256_and_pd(a.cr, held);
        a.ci = _mm256_and_pd(a.ci, held);
    }

    // Without branches on the bits: the tags of the lanes of bits moved to the first lanes by
    // one permutation, and the whole vector stored.
    [[gnu::always_inline]] static int log_tags(int64_t* out, unsigned bits, ivec tag) {
        const __m256i order =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(gathered.table[bits]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_permutevar8x32_epi32(tag, order));
        return __builtin_popcount(bits);
    }

    // The next points read as a whole vector, only as many as bits has (a masked load), and
    // spread over the lanes of bits by one permutation.
    template <EscapeStart start>
    [[gnu::always_inline]] static void take(Lanes& a, unsigned bits, const double* xs,
                                            int64_t first, const Shared& s) {
        const mask m = mask_of(bits);
        const __m256i within = _mm256_cmpgt_epi64(_mm256_set1_epi64x(__builtin_popcount(bits)),
                                                  _mm256_setr_epi64x(0, 1, 2, 3));
        const vec next = _mm256_maskload_pd(xs, within);
        const __m256i order =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(spread.table[bits]));
        const vec xv =
            _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(next), order));
        // The rank of each lane among those of bits, from the permutation's even entries.
        const __m256i rank = _mm256_srli_epi64(_mm256_slli_epi64(order, 32), 33);
        const __m256i index =
            _mm256_slli_epi64(_mm256_add_epi64(_mm256_set1_epi64x(first), rank), 32);
        a.tag = _mm256_castpd_si256(
            _mm256_blendv_pd(_mm256_castsi256_pd(a.tag), _mm256_castsi256_pd(index), m));
        const vec zero = _mm256_setzero_pd();
        if (start == EscapeStart::mandel) {
            a.zr = _mm256_blendv_pd(a.zr, zero, m);
            a.zi = _mm256_blendv_pd(a.zi, zero, m);
            a.zr2 = _mm256_blendv_pd(a.zr2, zero, m);
            a.zi2 = _mm256_blendv_pd(a.zi2, zero, m);
            a.cr = _mm256_blendv_pd(a.cr, xv, m);
            a.ci = _mm256_blendv_pd(a.ci, s.y, m);
        } else {
            a.zr = _mm256_blendv_pd(a.zr, xv, m);
            a.zi = _mm256_blendv_pd(a.zi, s.y, m);
            // The other lanes square zeros or the iterate whose square they hold already.
            a.zr2 = _mm256_blendv_pd(a.zr2, _mm256_mul_pd(a.zr, a.zr), m);
            a.zi2 = _mm256_blendv_pd(a.zi2, _mm256_mul_pd(a.zi, a.zi), m);
            a.cr = _mm256_blendv_pd(a.cr, s.cre, m);
            a.ci = _mm256_blendv_pd(a.ci, s.cim, m);
        }
    }

    [[gnu::always_inline]] static mask drop_done(const Lanes& a, mask live, int64_t count) {
        const ivec counts = _mm256_and_si256(a.tag, _mm256_set1_epi64x(escape_groups::count_bits));
        const ivec due = _mm256_cmpgt_epi64(counts, _mm256_set1_epi64x(count - 1));
        return _mm256_andnot_pd(_mm256_castsi256_pd(due), live);
    }
};

}  // namespace

void escape_row_avx2(const EscapeRow& row, EscapeStart start, EscapeRefill refill) {
    escape_groups::run_row<Avx2, 3>(row, start, refill);
}
