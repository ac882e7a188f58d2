// The interior test of the vector Mandelbrot rows: points of the main cardioid and of the
// period-2 disc, well inside both, whose one-pixel loop (pixel_kernels.h, escape_count) never
// escapes and raises no status flag but inexact.
//
// The shapes. A point c of the main cardioid is c = mu/2 - mu^2/4 with |mu| < 1: z = mu/2 is
// a fixed point of z^2 + c with the multiplier mu. With w = 1 - 4c = (1 - mu)^2 and s the
// principal root of w, mu = 1 - s (the other root gives |1 + s| >= 1), so
// |mu|^2 = 1 - 2 Re s + |w| with Re s = sqrt((|w| + Re w) / 2), and |mu| <= r is
//   k + |w| <= sqrt(2 (|w| + Re w))            with k = 1 - r^2 (both sides >= 0)
//   P <= 2 (1 - k) |w|                          with P = |w|^2 + k^2 - 2 Re w
//   P <= 0, or P^2 <= 4 (1 - k)^2 |w|^2,
// without a root. The period-2 disc is |c + 1| < 1/4, where the 2-cycle's multiplier is
// 4 (c + 1). Both margins take multipliers of modulus at most 0.98: |mu| <= 0.98 and
// |c + 1| <= 0.245. The test's own rounding (relative errors near 1e-16 on values below 100,
// where the test's two sides differ by a few percent for a change of 0.01 in |mu|) moves its
// edge by far less than the margin.
//
// Why such a point never escapes, whatever the rounding. Its critical point 0 lies in the
// immediate basin of an attracting cycle of period p (1 or 2): in the component U0 of the
// basin holding 0, and for p = 2 with the next component U1 = f(U0). f maps U0 onto U1
// properly with degree 2 and, for p = 2, U1 onto U0 one to one. By the Schwarz-Pick lemma
// f does not lengthen the hyperbolic distances of these components, and the map of degree 2
// shortens them strictly on compact sets. So the closed hyperbolic disc K0 about the cycle's
// point in U0, of a radius R beyond that point's distance to 0, has f(K0) in a disc of a
// radius R' < R about the next point of the cycle (K0 itself for p = 1); for p = 2 the disc K1
// of U1 about that point of a radius between R' and R has f(K0) inside K1 and f(K1) inside
// K0. Each lies inside the next with some room t(c) > 0, and 0 is in K0. An orbit whose
// every step errs from z^2 + c by less than t(c) therefore stays in K0 and K1 for ever, inside
// the filled Julia set, which lies in |z| <= (1 + sqrt(1 + 4|c|)) / 2 < 1.75 (|c| < 1.25): the
// computed |z|^2 stays below 3.1, under th >= 4. One step's rounding is a few units in the
// last place of numbers below 4, under 2^-49. The margin keeps the multiplier away from 1,
// where the room vanishes: near the fixed point, in w = z - mu/2 the step is w -> mu w + w^2,
// which maps |w| <= (1 - |mu|)/2 into itself with the room (1 - |mu|)^2 / 4, 1e-4 at
// |mu| = 0.98. That the room of the whole orbit from 0 stays far above the rounding is not
// bounded here in closed form; the tests run rows along both margins, and along the true
// boundaries, at limits up to 60000 (a margin 0.1 % beyond the boundary fails them).
//
// Its flags. The loop's values stay bounded and finite and it divides nothing: no overflow,
// invalid or divide-by-zero. Underflow: with |cx| >= 2^-400, every x_n = fl(d + cx) is 0 or
// at least 2^-453 in magnitude: if |d + cx| >= |cx|/2 the rounding keeps it there; if not,
// -d lies in [|cx|/2, 3|cx|/2] and Sterbenz's lemma makes the sum exact, a multiple of
// ulp(cx)/2 (ulp(d) >= ulp(cx)/2), which is >= 2^-453 unless 0. The same holds of y_n with
// cy. Then the products x^2, y^2 and (2x)*y are 0 or at least 2^-906, normal, and a sum or
// difference that is tiny is exact, which raises no underflow. With cy == 0, y stays +-0
// exactly and its products are 0. With cx == 0 and cy != 0, x_n = fl(x^2 - y^2) can be a
// difference of two close squares near 2^-958, whose square underflows: such points are left
// to the loop, as are points with a component below 2^-400 other than 0 + 0i. Inexact: a
// skipped point's loop may raise it or not; the dispatcher settles that.
//
// Where the test can hold. Every point it takes lies in the whole cardioid (|mu| < 1) or the
// disc |c + 1| < 1/4, at least 1e-4 inside either (the margins), so a row spends the test only
// on the columns of the x-ranges that these cover at its height, widened by reach_margin; rows
// with |y| beyond 0.65 (the cardioid reaches 3 sqrt(3) / 8 = 0.6495) or 1/4 (the disc) skip it.
// The cardioid is c = 1/4 + rho e^(i phi), rho <= (1 - cos phi) / 2, so a point of height
// y > 0 has rho = y / sin phi and needs y <= g(phi) = sin phi (1 - cos phi) / 2: phi in an
// interval [phi1, phi2] (g rises to its top at phi = 2 pi / 3 and falls), and its x = 1/4 +
// y cot phi falls with phi. The ends are points of the curve: with u = cos phi, x = 1/4 +
// u (1 - u) / 2 at y^2 = (1 + u) (1 - u)^3 / 4, which falls for u from -1/2 to 1 (phi1) and
// rises from -1 to -1/2 (phi2). Bisection finds both roots to within 2^-16 of u, and x moves
// by at most 1.5 times as much, under the margin; the rounding of y^2 near its top (where it
// is flat) moves a root by about 1e-8.
#include "render/escape_interior.h"

#include <cmath>

#include "platform/simd_level.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr double tiny = 0x1p-400;  // components below this (but 0) are left to the loop
constexpr double cardioid_k = 1.0 - 0.98 * 0.98;
constexpr double cardioid_k2 = cardioid_k * cardioid_k;
constexpr double cardioid_factor = 4.0 * (1.0 - cardioid_k) * (1.0 - cardioid_k);
constexpr double disc_radius2 = 0.245 * 0.245;
// |x| < 2 keeps every value of the test finite: an infinite P^2 would pass.
constexpr double x_bound = 2.0;
// How far the shapes reach: in height, and the widening of their x-ranges.
constexpr double cardioid_height = 0.65, disc_height = 0.25;
constexpr double reach_margin = 0x1p-10;
constexpr int reach_steps = 16;

// What the test takes of the row's y.
struct RowTerms {
    double wi2;   // (4y)^2, the square of Im(1 - 4c)
    double y2;    // y^2
    bool y_zero;  // y == 0, which lets x == 0 in
    // The x-ranges of the row that the test can take points of, [lo, hi] each (empty when
    // lo > hi): the cardioid's and the disc's.
    double lo[2], hi[2];
};

// The x of the cardioid's curve at u = cos phi, and its height squared.
double curve_x(double u) { return 0.25 + u * (1.0 - u) / 2.0; }
double curve_y2(double u) { return (1.0 + u) * (1.0 - u) * (1.0 - u) * (1.0 - u) / 4.0; }

// The root u of curve_y2(u) = y2 between `high` (height at least y2's) and `low`, bisected:
// the end of the last bracket whose height reaches y2.
double cardioid_end(double y2, double high, double low) {
    for (int k = 0; k < reach_steps; ++k) {
        const double mid = (high + low) / 2.0;
        (curve_y2(mid) >= y2 ? high : low) = mid;
    }
    return high;
}

RowTerms row_terms(double y) {
    RowTerms t{(4.0 * y) * (4.0 * y), y * y, y == 0.0, {1.0, 1.0}, {0.0, 0.0}};
    const double h = std::fabs(y);
    if (h <= cardioid_height) {
        const double width = 1.5 * std::ldexp(1.5, -reach_steps);  // x moves 1.5 times u
        const double u1 = cardioid_end(t.y2, -0.5, 1.0), u2 = cardioid_end(t.y2, -0.5, -1.0);
        t.lo[0] = curve_x(u2) - width - reach_margin;
        t.hi[0] = curve_x(u1) + width + reach_margin;
    }
    if (h <= disc_height) {
        const double half = std::sqrt(1.0 / 16.0 - t.y2);
        t.lo[1] = -1.0 - half - reach_margin;
        t.hi[1] = -1.0 + half + reach_margin;
    }
    return t;
}

// Whether (x, y) is inside one of the margins. Without branches, as the points of a row change
// sides at every edge of the set.
bool inside(double x, const RowTerms& t) {
    const double wr = 1.0 - 4.0 * x;
    const double w2 = wr * wr + t.wi2;
    const double p = w2 + cardioid_k2 - 2.0 * wr;
    const bool cardioid = (p <= 0.0) | (p * p <= cardioid_factor * w2);
    const double d = x + 1.0;
    const bool disc = d * d + t.y2 <= disc_radius2;
    const bool ordinary = (std::fabs(x) >= tiny) & (std::fabs(x) < x_bound);
    return (cardioid | disc) & (ordinary | ((x == 0.0) & t.y_zero));
}

// The points of xs[first .. n - 1], one at a time.
int split_points(const double* xs, int first, int n, const RowTerms& t, uint16_t interior,
                 uint16_t* records, double* rest_xs, int32_t* rest_index, int rest) {
    for (int i = first; i < n; ++i) {
        const double x = xs[i];
        records[i] = interior;
        rest_xs[rest] = x;
        rest_index[rest] = i;
        rest += inside(x, t) ? 0 : 1;
    }
    return rest;
}

#if defined(__x86_64__)
// Clears the upper halves of the vector registers before the code compiled for SSE runs
// again: GCC emitted no vzeroupper in these functions, and with the halves dirty the SSE code
// after them ran much slower (a whole render at the scalar level took 1.6 times as long).
[[gnu::always_inline]] __attribute__((target("avx"))) inline void vector_state_clean() {
    _mm256_zeroupper();
}

// The same test on four (AVX2) or eight (AVX-512) points at once, the same operations in the
// same order, so that every level skips the same points; a bit per point inside.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline unsigned inside4(__m256d x,
                                                                               const RowTerms& t) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d wr = _mm256_sub_pd(one, _mm256_mul_pd(_mm256_set1_pd(4.0), x));
    const __m256d w2 = _mm256_add_pd(_mm256_mul_pd(wr, wr), _mm256_set1_pd(t.wi2));
    const __m256d p = _mm256_sub_pd(_mm256_add_pd(w2, _mm256_set1_pd(cardioid_k2)),
                                    _mm256_mul_pd(_mm256_set1_pd(2.0), wr));
    const __m256d cardioid =
        _mm256_or_pd(_mm256_cmp_pd(p, _mm256_setzero_pd(), _CMP_LE_OQ),
                     _mm256_cmp_pd(_mm256_mul_pd(p, p),
                                   _mm256_mul_pd(_mm256_set1_pd(cardioid_factor), w2), _CMP_LE_OQ));
    const __m256d d = _mm256_add_pd(x, one);
    const __m256d disc = _mm256_cmp_pd(_mm256_add_pd(_mm256_mul_pd(d, d), _mm256_set1_pd(t.y2)),
                                       _mm256_set1_pd(disc_radius2), _CMP_LE_OQ);
    const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
    const __m256d ordinary =
        _mm256_and_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(tiny), _CMP_GE_OQ),
                      _mm256_cmp_pd(magnitude, _mm256_set1_pd(x_bound), _CMP_LT_OQ));
    const unsigned zero = t.y_zero ? static_cast<unsigned>(_mm256_movemask_pd(
                                         _mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_EQ_OQ)))
                                   : 0u;
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_or_pd(cardioid, disc))) &
           (static_cast<unsigned>(_mm256_movemask_pd(ordinary)) | zero);
}

[[gnu::always_inline]] __attribute__((target("avx512f"))) inline unsigned inside8(
    __m512d x, const RowTerms& t) {
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d wr = _mm512_sub_pd(one, _mm512_mul_pd(_mm512_set1_pd(4.0), x));
    const __m512d w2 = _mm512_add_pd(_mm512_mul_pd(wr, wr), _mm512_set1_pd(t.wi2));
    const __m512d p = _mm512_sub_pd(_mm512_add_pd(w2, _mm512_set1_pd(cardioid_k2)),
                                    _mm512_mul_pd(_mm512_set1_pd(2.0), wr));
    const __mmask8 cardioid =
        _mm512_cmp_pd_mask(p, _mm512_setzero_pd(), _CMP_LE_OQ) |
        _mm512_cmp_pd_mask(_mm512_mul_pd(p, p), _mm512_mul_pd(_mm512_set1_pd(cardioid_factor), w2),
                           _CMP_LE_OQ);
    const __m512d d = _mm512_add_pd(x, one);
    const __mmask8 disc =
        _mm512_cmp_pd_mask(_mm512_add_pd(_mm512_mul_pd(d, d), _mm512_set1_pd(t.y2)),
                           _mm512_set1_pd(disc_radius2), _CMP_LE_OQ);
    const __m512d magnitude = _mm512_abs_pd(x);
    const __mmask8 ordinary = _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(tiny), _CMP_GE_OQ) &
                              _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(x_bound), _CMP_LT_OQ);
    const __mmask8 zero =
        t.y_zero ? _mm512_cmp_pd_mask(x, _mm512_setzero_pd(), _CMP_EQ_OQ) : __mmask8{0};
    return static_cast<unsigned>((cardioid | disc) & (ordinary | zero));
}

// A bit per point of the eight within the shapes' x-ranges at the row's height.
[[gnu::always_inline]] __attribute__((target("avx512f"))) inline unsigned reached8(
    __m512d x, const RowTerms& t) {
    const __mmask8 cardioid = _mm512_cmp_pd_mask(x, _mm512_set1_pd(t.lo[0]), _CMP_GE_OQ) &
                              _mm512_cmp_pd_mask(x, _mm512_set1_pd(t.hi[0]), _CMP_LE_OQ);
    const __mmask8 disc = _mm512_cmp_pd_mask(x, _mm512_set1_pd(t.lo[1]), _CMP_GE_OQ) &
                          _mm512_cmp_pd_mask(x, _mm512_set1_pd(t.hi[1]), _CMP_LE_OQ);
    return static_cast<unsigned>(cardioid | disc);
}

// Sixteen points a step: the points outside compressed to the front of a vector, which is
// stored whole (a compressing store to memory is many times slower on some processors).
__attribute__((target("avx512f"))) int split_avx512(const double* xs, int n, const RowTerms& t,
                                                    uint16_t interior, uint16_t* records,
                                                    double* rest_xs, int32_t* rest_index) {
    const __m256i interiors = _mm256_set1_epi16(static_cast<int16_t>(interior));
    const __m512i lane_index =
        _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    int rest = 0;
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512d low = _mm512_loadu_pd(xs + i);
        const __m512d high = _mm512_loadu_pd(xs + i + 8);
        // Points beyond the shapes' reach are outside without the test.
        const unsigned out = (reached8(low, t) | reached8(high, t)) == 0
                                 ? 0xFFFFu
                                 : ~(inside8(low, t) | inside8(high, t) << 8) & 0xFFFFu;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(records + i), interiors);
        _mm512_storeu_si512(
            rest_index + rest,
            _mm512_maskz_compress_epi32(static_cast<__mmask16>(out),
                                        _mm512_add_epi32(_mm512_set1_epi32(i), lane_index)));
        _mm512_storeu_pd(rest_xs + rest, _mm512_maskz_compress_pd(static_cast<__mmask8>(out), low));
        rest += __builtin_popcount(out & 0xFFu);
        _mm512_storeu_pd(rest_xs + rest,
                         _mm512_maskz_compress_pd(static_cast<__mmask8>(out >> 8), high));
        rest += __builtin_popcount(out >> 8);
    }
    vector_state_clean();
    return split_points(xs, i, n, t, interior, records, rest_xs, rest_index, rest);
}

// Four points a step, stored one by one without a branch.
__attribute__((target("avx2"))) int split_avx2(const double* xs, int n, const RowTerms& t,
                                               uint16_t interior, uint16_t* records,
                                               double* rest_xs, int32_t* rest_index) {
    const __m256d lo0 = _mm256_set1_pd(t.lo[0]), hi0 = _mm256_set1_pd(t.hi[0]);
    const __m256d lo1 = _mm256_set1_pd(t.lo[1]), hi1 = _mm256_set1_pd(t.hi[1]);
    int rest = 0;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d x = _mm256_loadu_pd(xs + i);
        // Points beyond the shapes' reach are outside without the test.
        const __m256d reached = _mm256_or_pd(
            _mm256_and_pd(_mm256_cmp_pd(x, lo0, _CMP_GE_OQ), _mm256_cmp_pd(x, hi0, _CMP_LE_OQ)),
            _mm256_and_pd(_mm256_cmp_pd(x, lo1, _CMP_GE_OQ), _mm256_cmp_pd(x, hi1, _CMP_LE_OQ)));
        const unsigned in = _mm256_movemask_pd(reached) == 0 ? 0u : inside4(x, t);
        for (int k = 0; k < 4; ++k) {
            records[i + k] = interior;
            rest_xs[rest] = xs[i + k];
            rest_index[rest] = i + k;
            rest += 1 - static_cast<int>(in >> k & 1u);
        }
    }
    vector_state_clean();
    return split_points(xs, i, n, t, interior, records, rest_xs, rest_index, rest);
}
#endif

}  // namespace

bool interior_skip_allowed(double th, double y) {
    return th >= 4.0 && (y == 0.0 || (std::fabs(y) >= tiny && std::fabs(y) <= cardioid_height));
}

int split_interior(const double* xs, int n, double y, uint16_t interior, uint16_t* records,
                   double* rest_xs, int32_t* rest_index) {
    const RowTerms t = row_terms(y);
    switch (simd_level()) {
#if defined(__x86_64__)
    case SimdLevel::avx512:
        return split_avx512(xs, n, t, interior, records, rest_xs, rest_index);
    case SimdLevel::avx2:
        return split_avx2(xs, n, t, interior, records, rest_xs, rest_index);
#endif
    default:
        return split_points(xs, 0, n, t, interior, records, rest_xs, rest_index, 0);
    }
}
