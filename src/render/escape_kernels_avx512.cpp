// The row kernel for AVX-512: four vectors of eight lanes, 32 points in flight to hide the
// latency of each step. Built with -mavx512f and without fused multiply-add.
#include <immintrin.h>

#include <cstdint>

#include "render/escape_lanes.h"
#include "render/escape_row.h"

namespace {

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
    // Signalling compare, as the scalar > is: a NaN raises the invalid flag in both.
    static unsigned greater(vec a, vec b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OS); }
};

}  // namespace

void escape_row_avx512(const EscapeRow& row, EscapeStart start) {
    escape_lanes::RowLanes<Avx512, 4>(row, start).run();
}
