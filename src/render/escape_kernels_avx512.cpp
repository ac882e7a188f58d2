// The row kernel for AVX-512: four vectors of eight lanes, 32 points in flight to hide the
// latency of each step. The counts and escape tests are masked by the lanes whose point is
// still going; a lane without a point holds zeros. Built with -mavx512f and without fused
// multiply-add.
#include <immintrin.h>

#include <cstdint>

#include "render/escape_groups.h"
#include "render/escape_row.h"

namespace {

struct Avx512;
using Lanes = escape_groups::Lane<Avx512>;
using Shared = escape_groups::Shared<Avx512>;

struct Avx512 {
    using vec = __m512d;
    using ivec = __m512i;
    using mask = __mmask8;
    static constexpr int lanes = 8;

    [[gnu::always_inline]] static vec set1(double a) { return _mm512_set1_pd(a); }
    [[gnu::always_inline]] static vec load(const double* p) { return _mm512_load_pd(p); }
    [[gnu::always_inline]] static void store(double* p, vec a) { _mm512_store_pd(p, a); }
    [[gnu::always_inline]] static ivec tags_of(int64_t t) { return _mm512_set1_epi64(t); }
    // For the lane engine:
    static vec add(vec a, vec b) { return _mm512_add_pd(a, b); }
    static vec sub(vec a, vec b) { return _mm512_sub_pd(a, b); }
    static vec mul(vec a, vec b) { return _mm512_mul_pd(a, b); }
    static vec blend(vec a, vec b, unsigned bits) {
        return _mm512_mask_blend_pd(static_cast<__mmask8>(bits), a, b);
    }
    static vec expand(const double* p, unsigned bits) {
        return _mm512_maskz_expandloadu_pd(static_cast<__mmask8>(bits), p);
    }
    // Signalling compare, as the scalar > is: a NaN raises the invalid flag in both.
    static unsigned greater(vec a, vec b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OS); }

    // For the group engine:
    [[gnu::always_inline]] static unsigned bits(mask m) { return m; }
    [[gnu::always_inline]] static mask mask_of(unsigned bits) { return static_cast<mask>(bits); }

    // zre*zre - zim*zim + cre and (2*zre)*zim + cim from the squares kept, then the new
    // squares and the escape test, a signalling compare as the scalar > is. Unmasked, so that only
    // the live lanes' mask is in use from step to step.
    [[gnu::always_inline]] static mask step(Lanes& a, mask live, const Shared& s) {
        const vec twice = _mm512_add_pd(a.zr, a.zr);
        const vec re = _mm512_add_pd(_mm512_sub_pd(a.zr2, a.zi2), a.cr);
        const vec im = _mm512_add_pd(_mm512_mul_pd(twice, a.zi), a.ci);
        a.zr = re;
        a.zi = im;
        a.zr2 = _mm512_mul_pd(re, re);
        a.zi2 = _mm512_mul_pd(im, im);
        const vec norm = _mm512_add_pd(a.zr2, a.zi2);
        const mask escaped = _mm512_mask_cmp_pd_mask(live, norm, s.th, _CMP_GT_OS);
        const mask going = _kandn_mask8(escaped, live);
        a.tag = _mm512_mask_add_epi64(a.tag, going, a.tag, _mm512_set1_epi64(1));
        return going;
    }

    [[gnu::always_inline]] static void settle(Lanes& a, mask held) {
        a.zr = _mm512_maskz_mov_pd(held, a.zr);
        a.zi = _mm512_maskz_mov_pd(held, a.zi);
        a.zr2 = _mm512_maskz_mov_pd(held, a.zr2);
        a.zi2 = _mm512_maskz_mov_pd(held, a.zi2);
        a.cr = _mm512_maskz_mov_pd(held, a.cr);
        a.ci = _mm512_maskz_mov_pd(held, a.ci);
    }

    [[gnu::always_inline]] static int log_tags(int64_t* out, unsigned bits, ivec tag) {
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi64(mask_of(bits), tag));
        return __builtin_popcount(bits);
    }

    template <EscapeStart start>
    [[gnu::always_inline]] static void take(Lanes& a, unsigned bits, const double* xs,
                                            int64_t first, const Shared& s) {
        const mask m = mask_of(bits);
        const vec zero = _mm512_setzero_pd();
        const ivec indices =
            _mm512_add_epi64(_mm512_set1_epi64(first * escape_groups::index_unit),
                             _mm512_slli_epi64(_mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7), 32));
        a.tag = _mm512_mask_expand_epi64(a.tag, m, indices);
        if (start == EscapeStart::mandel) {
            a.zr = _mm512_mask_mov_pd(a.zr, m, zero);
            a.zi = _mm512_mask_mov_pd(a.zi, m, zero);
            a.zr2 = _mm512_mask_mov_pd(a.zr2, m, zero);
            a.zi2 = _mm512_mask_mov_pd(a.zi2, m, zero);
            a.cr = _mm512_mask_expandloadu_pd(a.cr, m, xs);
            a.ci = _mm512_mask_mov_pd(a.ci, m, s.y);
        } else {
            a.zr = _mm512_mask_expandloadu_pd(a.zr, m, xs);
            a.zi = _mm512_mask_mov_pd(a.zi, m, s.y);
            a.zr2 = _mm512_mask_mul_pd(a.zr2, m, a.zr, a.zr);
            a.zi2 = _mm512_mask_mul_pd(a.zi2, m, a.zi, a.zi);
            a.cr = _mm512_mask_mov_pd(a.cr, m, s.cre);
            a.ci = _mm512_mask_mov_pd(a.ci, m, s.cim);
        }
    }

    [[gnu::always_inline]] static mask drop_done(const Lanes& a, mask live, int64_t count) {
        const ivec counts = _mm512_and_si512(a.tag, _mm512_set1_epi64(escape_groups::count_bits));
        return _mm512_mask_cmplt_epi64_mask(live, counts, _mm512_set1_epi64(count));
    }
};

}  // namespace

void escape_row_avx512(const EscapeRow& row, EscapeStart start, EscapeRefill refill) {
    escape_groups::run_row<Avx512, 4>(row, start, refill);
}
