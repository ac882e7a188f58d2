// The double perturbation step in AVX-512 lanes: vectors of 8 lanes, each lane a pixel of its
// own, refilled from the job as soon as its pixel ends. No fused multiply-add: each lane
// computes exactly what the one-pixel step computes.
//
// The orbit is stored as pairs (re, im), so that a lane's point is one 16-byte load: eight of
// them and a few shuffles cost far less than gathering the real and the imaginary parts. The
// point a lane needs for the step after the next is loaded at the start of each step, while
// the step's arithmetic runs, from the lane's index of a step before (which a lane that has
// just rebased has set for the start of the rebase orbit): so no load waits for the step
// before, and none delays the step that uses it. The state of each vector stays in registers.
#include <immintrin.h>

#include "deep/perturb_lanes.h"

namespace {

constexpr int width = 8;
// Every lane: the shuffles are written in their masked forms, whose unmasked ones GCC builds on
// an undefined vector that it warns of.
constexpr __mmask8 all = 0xFF;

// Four orbit points as one vector (re, im, re, im, ...): those at z + at[0], at[2], at[4], at[6].
__attribute__((always_inline)) inline __m512d four_points(const double* z, const int64_t* at) {
    __m256d lo = _mm256_castpd128_pd256(_mm_loadu_pd(z + at[0]));
    lo = _mm256_insertf128_pd(lo, _mm_loadu_pd(z + at[2]), 1);
    __m256d hi = _mm256_castpd128_pd256(_mm_loadu_pd(z + at[4]));
    hi = _mm256_insertf128_pd(hi, _mm_loadu_pd(z + at[6]), 1);
    const __m512d both = _mm512_castpd256_pd512(lo);
    return _mm512_mask_insertf64x4(both, all, both, hi, 1);
}

// The real and imaginary parts of the points at z + at[b] for the 8 lanes b. The even lanes'
// points fill one vector and the odd lanes' another, so that one unpack of the two gives the
// real parts in lane order and another the imaginary parts.
__attribute__((always_inline)) inline void load_points(const double* z, const int64_t* at,
                                                       __m512d& re, __m512d& im) {
    const __m512d even = four_points(z, at), odd = four_points(z, at + 1);
    re = _mm512_maskz_unpacklo_pd(all, even, odd);
    im = _mm512_maskz_unpackhi_pd(all, even, odd);
}

// The same pointer, which the compiler cannot follow: the lanes' indices are then read back
// from memory by 8 scalar loads, rather than taken out of the vector register by a chain of
// extracts, which would occupy the vector units.
__attribute__((always_inline)) inline const int64_t* opaque(const int64_t* p) {
    asm("" : "+r"(p));
    return p;
}

// One vector of pixels. Lane by lane: the delta z, the constant's delta, a = 2 Z_m + z and
// Z_{m+1} of the orbit point Z_m, the index `prev` of the real part of Z_{m-1} in the job's
// pairs (2 m - 2), the count of the next step, the pixel of the job and whether the lane
// holds one.
struct Lanes {
    __m512d zr, zi, dcr, dci, ar, ai, wr, wi;
    __m512i prev, kn;
    __mmask8 active;
    int64_t pixel[width];
};

// The job's values, broadcast; indices are those of the real parts in the job's pairs, the
// last points of the orbits and the rebase orbit's start less 2, as `prev` is.
struct Constants {
    const double* z;
    __m512d th, leave, rebase_wr, rebase_wi;
    __m512i one, two, last, primary_last, rebase_last, rebase_prev;
};

// Writes the pixels of the active lanes in `stop` back to the job (how they ended, and where
// a pixel that left double form is), then loads the job's next pixels into the lanes of
// `stop`, or marks them idle. An idle lane steps on from the first point of the primary orbit
// with zero deltas, ignored. `before` receives the lanes' `prev` (see step).
__attribute__((noinline)) void refill(Lanes& v, int64_t* before, __mmask8 stop, __mmask8 escaped,
                                      __mmask8 interior, const LaneJob& job, int64_t& next) {
    alignas(64) double zr[width], zi[width], dcr[width], dci[width];
    alignas(64) double ar[width], ai[width], wr[width], wi[width];
    alignas(64) int64_t kn[width];
    _mm512_store_pd(zr, v.zr);
    _mm512_store_pd(zi, v.zi);
    _mm512_store_pd(dcr, v.dcr);
    _mm512_store_pd(dci, v.dci);
    _mm512_store_pd(ar, v.ar);
    _mm512_store_pd(ai, v.ai);
    _mm512_store_pd(wr, v.wr);
    _mm512_store_pd(wi, v.wi);
    _mm512_store_si512(before, v.prev);
    _mm512_store_si512(kn, v.kn);
    for (int b = 0; b < width; ++b) {
        const auto bit = static_cast<__mmask8>(1u << b);
        if ((stop & bit) == 0) continue;
        if (v.active & bit) {
            LanePixel& done = job.pixels[v.pixel[b]];
            if (escaped & bit) {
                done.end = LaneEnd::escaped;
                done.count = static_cast<int32_t>(kn[b] - 1);
            } else if (interior & bit) {
                done.end = LaneEnd::interior;
            } else {
                done.end = LaneEnd::left_double;
                done.zr = zr[b];
                done.zi = zi[b];
                done.at = before[b] / 2 + 1;
                done.kn = kn[b];
            }
        }
        int64_t a = 0;
        if (next < job.n) {
            const LanePixel& p = job.pixels[next];
            v.pixel[b] = next++;
            v.active = static_cast<__mmask8>(v.active | bit);
            zr[b] = p.zr;
            zi[b] = p.zi;
            dcr[b] = p.dcr;
            dci[b] = p.dci;
            a = 2 * p.at;
            kn[b] = p.kn;
        } else {
            v.active = static_cast<__mmask8>(v.active & ~bit);
            zr[b] = zi[b] = dcr[b] = dci[b] = 0.0;
            kn[b] = 0;
        }
        before[b] = a - 2;
        ar[b] = (job.z[a] + job.z[a]) + zr[b];
        ai[b] = (job.z[a + 1] + job.z[a + 1]) + zi[b];
        wr[b] = job.z[a + 2];
        wi[b] = job.z[a + 3];
    }
    v.zr = _mm512_load_pd(zr);
    v.zi = _mm512_load_pd(zi);
    v.dcr = _mm512_load_pd(dcr);
    v.dci = _mm512_load_pd(dci);
    v.ar = _mm512_load_pd(ar);
    v.ai = _mm512_load_pd(ai);
    v.wr = _mm512_load_pd(wr);
    v.wi = _mm512_load_pd(wi);
    v.prev = _mm512_load_si512(before);
    v.kn = _mm512_load_si512(kn);
}

// One step of every lane of v, then the refill of the lanes whose pixels ended. `before` holds
// the lanes' `prev` as the step before left it: the loads of the orbit points take it from
// there, so that they wait for no result of this step. Without `two_orbits` the rebase orbit
// is the primary one, and one test finds the end of both. Without `leaves` no delta leaves
// double form.
template <bool two_orbits, bool leaves>
__attribute__((always_inline)) inline void step(Lanes& v, int64_t* before, const Constants& c,
                                                const LaneJob& job, int64_t& next) {
    // Z_{m+2}: the point three after Z_{m-1}.
    __m512d xr, xi;
    load_points(c.z + 6, opaque(before), xr, xi);
    const __m512d nr =
        _mm512_add_pd(_mm512_sub_pd(_mm512_mul_pd(v.ar, v.zr), _mm512_mul_pd(v.ai, v.zi)), v.dcr);
    const __m512d ni =
        _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(v.ar, v.zi), _mm512_mul_pd(v.ai, v.zr)), v.dci);
    const __m512d fr = _mm512_add_pd(v.wr, nr);
    const __m512d fi = _mm512_add_pd(v.wi, ni);
    const __m512d full2 = _mm512_add_pd(_mm512_mul_pd(fr, fr), _mm512_mul_pd(fi, fi));
    const __mmask8 escaped = _mm512_mask_cmp_pd_mask(v.active, full2, c.th, _CMP_GT_OQ);
    // The count of the step just made is kn before it grows.
    const __mmask8 interior = static_cast<__mmask8>(
        _mm512_mask_cmp_epi64_mask(v.active, v.kn, c.last, _MM_CMPINT_NLT) & ~escaped);
    const auto done = static_cast<__mmask8>(escaped | interior);
    v.kn = _mm512_add_epi64(v.kn, c.one);
    const __m512d z2 = _mm512_add_pd(_mm512_mul_pd(nr, nr), _mm512_mul_pd(ni, ni));
    const __m512i prev = _mm512_add_epi64(v.prev, c.two);
    // Rebase when the pixel is nearer 0 than its reference, or when the point it reached is the
    // last of its orbit. Lanes that ended rebase too (their state is no longer read).
    auto rebase = static_cast<__mmask8>(_mm512_cmp_pd_mask(full2, z2, _CMP_LT_OQ) |
                                        _mm512_cmpeq_epi64_mask(prev, c.primary_last));
    if constexpr (two_orbits) {
        rebase = static_cast<__mmask8>(rebase | _mm512_cmpeq_epi64_mask(prev, c.rebase_last));
    }
    v.zr = _mm512_mask_mov_pd(nr, rebase, fr);
    v.zi = _mm512_mask_mov_pd(ni, rebase, fi);
    v.prev = _mm512_mask_mov_epi64(prev, rebase, c.rebase_prev);
    _mm512_store_si512(before, v.prev);
    // 2 Z_{m+1} + z as Z_{m+1} + (Z_{m+1} + z), the full iterate; 2 Z_0 + z = z after a rebase.
    const auto keep = static_cast<__mmask8>(~rebase);
    v.ar = _mm512_mask_add_pd(fr, keep, v.wr, fr);
    v.ai = _mm512_mask_add_pd(fi, keep, v.wi, fi);
    v.wr = _mm512_mask_mov_pd(xr, rebase, c.rebase_wr);
    v.wi = _mm512_mask_mov_pd(xi, rebase, c.rebase_wi);
    auto stop = done;
    if constexpr (leaves) {
        const __m512d z2_after = _mm512_mask_mov_pd(z2, rebase, full2);
        stop = static_cast<__mmask8>(
            stop | (_mm512_mask_cmp_pd_mask(v.active, z2_after, c.leave, _CMP_LT_OQ) & ~done));
    }
    if (stop != 0) {
        // The refill works on a copy, so that v itself stays in registers.
        Lanes w = v;
        refill(w, before, stop, escaped, interior, job, next);
        v = w;
    }
}

// Every pixel of the job through two vectors of lanes; false when the job's stop ends it.
template <bool two_orbits, bool leaves>
bool run(const LaneJob& job) {
    const int64_t rebase_at = 2 * job.rebase_base;
    const Constants c{job.z,
                      _mm512_set1_pd(job.th),
                      _mm512_set1_pd(job.leave_double),
                      _mm512_set1_pd(job.z[rebase_at + 2]),
                      _mm512_set1_pd(job.z[rebase_at + 3]),
                      _mm512_set1_epi64(1),
                      _mm512_set1_epi64(2),
                      _mm512_set1_epi64(job.last),
                      _mm512_set1_epi64(2 * (job.primary_size - 1) - 2),
                      _mm512_set1_epi64(rebase_at + 2 * (job.rebase_size - 1) - 2),
                      _mm512_set1_epi64(rebase_at - 2)};
    int64_t next = 0;
    // Two vectors in flight: enough to overlap their steps, few enough that every value of
    // both stays in a register.
    Lanes w0{}, w1{};
    alignas(64) int64_t before0[width], before1[width];
    refill(w0, before0, 0xFF, 0, 0, job, next);
    refill(w1, before1, 0xFF, 0, 0, job, next);
    Lanes v0 = w0, v1 = w1;
    int64_t until_stop = steps_between_stops;
    while ((v0.active | v1.active) != 0) {
        step<two_orbits, leaves>(v0, before0, c, job, next);
        step<two_orbits, leaves>(v1, before1, c, job, next);
        if (--until_stop == 0) {
            until_stop = steps_between_stops;
            if (job.stopped != nullptr && job.stopped(job.stop_context)) return false;
        }
    }
    return true;
}

}  // namespace

bool perturb_lanes_avx512(const LaneJob& job) {
    if (job.rebase_base > 0)
        return job.leave_double > 0.0 ? run<true, true>(job) : run<true, false>(job);
    return job.leave_double > 0.0 ? run<false, true>(job) : run<false, false>(job);
}
