// The per-pixel perturbation iteration of deep views, with its change between double and
// exponent form and its rebasing onto the critical orbit.
#include "deep/deep_image.h"

#include <mpfr.h>

#include <algorithm>
#include <cmath>

#include "deep/decimal.h"
#include "deep/perturb_lanes.h"
#include "platform/simd_level.h"

namespace {

// A delta moves from double to exponent form when |z|^2 falls below 1e-290 (so that z^2 and
// the products of the step stay normal doubles) and back once it exceeds 2^-900 (about 1e-271).
// While in double, the components of the constant's delta below 1e-290 are dropped: beside a
// delta of at least 1e-145 they are far below its last bit.
constexpr double leave_double = 1e-290;
constexpr FexpNorm enter_double{1.0, -900};
// A Mandelbrot pixel whose constant's delta is at least 2^-400 (half a spacing of 2^-399 or
// more) stays in double however small its delta gets, with an escape radius of at most 2^20
// (|Z_m| below it at every step): below 1e-145 a delta's share of the next step,
// (2 Z_m + z) z, is under 2^-60 of that constant's delta, beneath its last bit, so the step
// gives the constant's delta in either form.
constexpr int64_t keeps_double_spacing_e = -398;
constexpr double keeps_double_th = 0x1p40;
constexpr double smallest_kept = 1e-290;

double kept(double v) { return std::fabs(v) < smallest_kept ? 0.0 : v; }

// A pixel that has not ended yet.
constexpr int32_t still_running = INT32_MIN;
// What advance returns for a pixel whose iteration was stopped.
constexpr int32_t stopped_run = INT32_MIN + 1;

}  // namespace

double log2_spacing(const DeepGrid& grid) {
    return log2_of_decimal(grid.width) - std::log2(static_cast<double>(grid.columns));
}

DeepImage::DeepImage(std::shared_ptr<const ReferenceOrbits> refs, const DeepGrid& grid, bool bla)
    : refs_(std::move(refs)),
      half_columns_(static_cast<double>(grid.columns) / 2.0),
      half_rows_(static_cast<double>(grid.rows) / 2.0) {
    mpfr_t w;
    mpfr_init2(w, 64);
    set_decimal(w, grid.width);
    mpfr_div_si(w, w, static_cast<long>(grid.columns), MPFR_RNDN);
    long e = 0;
    spacing_m_ = mpfr_get_d_2exp(&e, w, MPFR_RNDN);
    spacing_e_ = e;
    mpfr_clear(w);
    for (const Orbit* orbit : {&refs_->primary, &refs_->julia_rebase}) {
        for (const OrbitPoint& z : orbit->z) {
            lane_z_.push_back(z.re);
            lane_z_.push_back(z.im);
        }
    }
    // The two points after the last, which the lanes load but never use.
    lane_z_.insert(lane_z_.end(), 4, 0.0);
    if (bla || refs_->formula.julia || spacing_e_ < keeps_double_spacing_e ||
        !(refs_->formula.th <= keeps_double_th)) {
        leave_below_ = leave_double;
    }
    if (bla) {
        // The largest delta of the constant: half the diagonal of the image, with a margin.
        const FexpNorm dc_max{2.0 * (half_columns_ * half_columns_ + half_rows_ * half_rows_) *
                                  spacing_m_ * spacing_m_,
                              2 * spacing_e_};
        const FexpNorm none{0.0, 0};
        const bool julia = refs_->formula.julia;
        primary_bla_ = std::make_unique<BlaTables>(refs_->primary, julia, julia ? none : dc_max);
        if (julia) rebase_bla_ = std::make_unique<BlaTables>(refs_->julia_rebase, true, none);
    }
}

FexpC DeepImage::offset(int64_t l, int64_t m) const {
    const double ox = (static_cast<double>(l) - half_columns_) * spacing_m_;
    const double oy = (half_rows_ - static_cast<double>(m)) * spacing_m_;
    return normalised(ox, oy, spacing_e_);
}

int32_t DeepImage::count(int64_t l, int64_t m) const {
    PixelRun p = start(offset(l, m));
    return advance(p, false);
}

int64_t DeepImage::row(int64_t m, int64_t l0, int64_t n, int32_t* counts,
                       const std::function<bool()>& stopped) const {
    const bool lanes = !primary_bla_ && simd_level() == SimdLevel::avx512;
    const int64_t group = lanes ? lane_group : 1;
    for (int64_t i = 0; i < n; i += group) {
        if (stopped && stopped()) return i;
        if (lanes) {
            if (!lane_row(m, l0 + i, std::min(group, n - i), counts + i, stopped)) return i;
        } else {
            PixelRun p = start(offset(l0 + i, m));
            const int32_t count = advance(p, false, &stopped);
            if (count == stopped_run) return i;
            counts[i] = count;
        }
    }
    return n;
}

bool DeepImage::lane_row(int64_t m, int64_t l0, int64_t n, int32_t* counts,
                         const std::function<bool()>& stopped) const {
    // Each pixel runs on its own until its delta is in double form, then in the lanes, then on
    // its own again if it leaves them before it ends. The runs on its own, in exponent form,
    // may be long: the stop is asked before each. A pixel that leaves the lanes starts again
    // from its offset, with the place and the delta where it left: without tables, nothing
    // else of its run is kept between steps.
    thread_local std::vector<LanePixel> lane_pixels;
    thread_local std::vector<int64_t> lane_of;
    lane_pixels.clear();
    lane_of.clear();
    const int64_t rebase_base = refs_->formula.julia ? refs_->primary.size() : 0;
    for (int64_t i = 0; i < n; ++i) {
        if (i > 0 && stopped && stopped()) return false;
        const FexpC off = offset(l0 + i, m);
        LanePixel q;
        if (!double_start(off, q)) {
            PixelRun p = start(off);
            counts[i] = advance(p, true, &stopped);
            if (counts[i] == stopped_run) return false;
            if (counts[i] != still_running) continue;
            const bool on_rebase = p.orbit != &refs_->primary;
            q = {p.zr,
                 p.zi,
                 p.dcr,
                 p.dci,
                 p.m + (on_rebase ? rebase_base : 0),
                 p.kn,
                 LaneEnd::left_double,
                 0};
        }
        lane_pixels.push_back(q);
        lane_of.push_back(i);
    }
    bool (*const ask)(const void*) = [](const void* f) {
        return (*static_cast<const std::function<bool()>*>(f))();
    };
    const LaneJob job{lane_z_.data(),
                      refs_->primary.size(),
                      rebase_base,
                      refs_->rebase().size(),
                      refs_->formula.th,
                      refs_->formula.last,
                      leave_below_,
                      lane_pixels.data(),
                      static_cast<int64_t>(lane_pixels.size()),
                      stopped ? ask : nullptr,
                      &stopped};
    if (!perturb_lanes_avx512(job)) return false;
    for (size_t k = 0; k < lane_pixels.size(); ++k) {
        const LanePixel& q = lane_pixels[k];
        const int64_t i = lane_of[k];
        if (q.end == LaneEnd::escaped) {
            counts[i] = q.count;
        } else if (q.end == LaneEnd::interior) {
            counts[i] = deep_interior;
        } else {
            if (stopped && stopped()) return false;
            // Where the one-pixel step would be after the same test: about to leave double.
            PixelRun p = start(offset(l0 + i, m));
            const bool on_rebase = rebase_base > 0 && q.at >= rebase_base;
            p.orbit = on_rebase ? &refs_->rebase() : &refs_->primary;
            p.m = on_rebase ? q.at - rebase_base : q.at;
            p.kn = q.kn;
            p.zf = fexp_from(q.zr, q.zi);
            p.in_double = false;
            counts[i] = advance(p, false, &stopped);
            if (counts[i] == stopped_run) return false;
        }
    }
    return true;
}

DeepImage::PixelRun DeepImage::start(const FexpC& offset) const {
    const DeepFormula& f = refs_->formula;
    PixelRun p;
    p.orbit = &refs_->primary;
    p.bla = primary_bla_.get();
    p.dcf = f.julia ? FexpC{} : offset;
    p.dcr = kept(real_part(p.dcf));
    p.dci = kept(imag_part(p.dcf));
    p.zf = f.julia ? offset : FexpC{};
    LanePixel q;
    if (double_start(offset, q)) enter_double_form(p, q.zr, q.zi);
    return p;
}

bool DeepImage::double_start(const FexpC& offset, LanePixel& q) const {
    // Without tables, a pixel whose offset is in the double range starts in double form: its
    // first step, from z = 0 or z = the offset, is then no longer the one in exponent form.
    if (primary_bla_ || norm_less(norm(offset), enter_double)) return false;
    const double re = real_part(offset), im = imag_part(offset);
    if (refs_->formula.julia) {
        q = {re, im, 0.0, 0.0, 0, 0, LaneEnd::left_double, 0};
    } else {
        q = {0.0, 0.0, kept(re), kept(im), 0, 0, LaneEnd::left_double, 0};
    }
    return true;
}

void DeepImage::enter_double_form(PixelRun& p, double zr, double zi) const {
    const OrbitPoint z = p.orbit->z[static_cast<size_t>(p.m)];
    p.zr = zr;
    p.zi = zi;
    p.z2 = zr * zr + zi * zi;
    p.ar = 2.0 * z.re + zr;
    p.ai = 2.0 * z.im + zi;
    p.in_double = true;
}

// The iterate of the pixel is Z_m + z, with Z the reference orbit `orbit` and z the delta. A
// step is z <- (2 Z_m + z) z + dc (dc the pixel's delta of the constant, 0 for a Julia set),
// then m <- m + 1, exactly z^2 + c of the pixel's own iterate. When |Z_m + z| < |z|, or when
// the orbit ends (escaped or at its longest), the pixel rebases: z <- Z_m + z on the critical
// orbit at m = 0, whose Z_0 is 0. A run of the BLA tables makes many steps at once; its
// intermediate iterates are within a rounding of the orbit's, which has not escaped there.
int32_t DeepImage::advance(PixelRun& p, bool stop_in_double,
                           const std::function<bool()>* stopped) const {
    const DeepFormula& f = refs_->formula;
    const double th = f.th;
    const int64_t last = f.last;
    auto rebase_onto_critical = [&] {
        p.m = 0;
        p.orbit = &refs_->rebase();
        p.bla = f.julia ? rebase_bla_.get() : primary_bla_.get();
        p.bla_wait = 0;
        p.bla_backoff = 1;
    };
    const bool stoppable = stopped != nullptr && *stopped;
    int64_t until_stop = steps_between_stops;
    for (;;) {
        if (stoppable && --until_stop == 0) {
            until_stop = steps_between_stops;
            if ((*stopped)()) return stopped_run;
        }
        // p.kn is the count of the next step; `made` that of the last step made.
        int64_t made = p.kn;
        const BlaRun* run = nullptr;
        int64_t skipped = 0;
        if (p.bla != nullptr && --p.bla_wait < 0) {
            const int64_t room = std::min(last - p.kn + 1, p.orbit->size() - 1 - p.m);
            // A run costs a few steps in exponent form: in double only long ones pay.
            const int shortest = p.in_double ? 4 : 1;
            run = p.bla->find(p.m, room, p.in_double ? p.z2 : 0.0,
                              p.in_double ? FexpNorm{} : norm(p.zf), shortest, skipped);
            if (run == nullptr) {
                // A run of 2^k steps starts where m - 1 is a multiple of 2^k: the next look-up
                // is at the next start of the shortest run worth taking, and after a failure
                // at such a start, at the first one at least the backoff's steps on.
                const int64_t align = int64_t{1} << shortest;
                const int64_t misaligned = (p.m - 1) & (align - 1);
                if (misaligned != 0) {
                    p.bla_wait = static_cast<int>(align - misaligned - 1);
                } else {
                    p.bla_wait = static_cast<int>(std::max<int64_t>(p.bla_backoff, align) - 1);
                    p.bla_backoff = std::min(p.bla_backoff * 2, 64);
                }
            } else {
                p.bla_backoff = 1;
            }
        }
        if (run != nullptr) {
            p.zf = run->a * (p.in_double ? fexp_from(p.zr, p.zi) : p.zf) + run->b * p.dcf;
            p.m += skipped;
            made = p.kn + skipped - 1;
            p.kn += skipped;
            p.in_double = false;
        } else if (p.in_double) {
            const double nr = p.ar * p.zr - p.ai * p.zi + p.dcr;
            const double ni = p.ar * p.zi + p.ai * p.zr + p.dci;
            p.zr = nr;
            p.zi = ni;
            ++p.m;
            ++p.kn;
            const OrbitPoint w = p.orbit->z[static_cast<size_t>(p.m)];
            const double fr = w.re + p.zr, fi = w.im + p.zi;
            const double full2 = fr * fr + fi * fi;
            if (full2 > th) return static_cast<int32_t>(made);
            if (made >= last) return deep_interior;
            p.z2 = p.zr * p.zr + p.zi * p.zi;
            if (full2 < p.z2 || p.m + 1 == p.orbit->size()) {
                p.zr = fr;
                p.zi = fi;
                p.z2 = full2;
                rebase_onto_critical();
                // 2 Z_0 + z, with Z_0 = 0.
                p.ar = fr;
                p.ai = fi;
            } else {
                // 2 Z_m + z as Z_m + (Z_m + z): the full iterate is at hand.
                p.ar = w.re + fr;
                p.ai = w.im + fi;
            }
            if (p.z2 < leave_below_) {
                p.zf = fexp_from(p.zr, p.zi);
                p.in_double = false;
            }
            continue;
        } else {
            const FexpC& z = p.orbit->fz[static_cast<size_t>(p.m)];
            const FexpC a = FexpC{z.re, z.im, z.e + 1} + p.zf;
            p.zf = a * p.zf + p.dcf;
            ++p.m;
            ++p.kn;
        }
        // The tests after a step in exponent form or a run.
        const FexpC full = p.orbit->fz[static_cast<size_t>(p.m)] + p.zf;
        const double fr = real_part(full), fi = imag_part(full);
        if (fr * fr + fi * fi > th) return static_cast<int32_t>(made);
        if (made >= last) return deep_interior;
        if (norm_less(norm(full), norm(p.zf)) || p.m + 1 == p.orbit->size()) {
            p.zf = full;
            rebase_onto_critical();
        }
        if (!norm_less(norm(p.zf), enter_double)) {
            enter_double_form(p, real_part(p.zf), imag_part(p.zf));
            if (stop_in_double) return still_running;
        }
    }
}
