// The per-pixel perturbation iteration of power sums, with its change between double and
// exponent form and its rebasing onto the critical orbit.
#include "deep/power_pixels.h"

#include <cmath>
#include <utility>

#include "deep/perturb_lanes.h"

namespace {

// A delta moves from double to exponent form when |z|^2 falls below 1e-290 and back once it
// exceeds 2^-900, as the z^2 + c deltas do. While in double, the components of the addend's
// delta below 1e-290 are dropped.
constexpr double leave_double = 1e-290;
constexpr FexpNorm enter_double{1.0, -900};
constexpr double smallest_kept = 1e-290;

// The terms of a step in double that fall below the double range (z^n of a delta of 1e-100 is
// one) are lost, by at most a few units of 2^-1074 times the powers of the largest terms. A
// result of at least 2^-500 keeps them far below its last bit; a smaller one is taken again
// in exponent form.
constexpr double smallest_double_result = 0x1p-1000;  // of |result|^2

double kept(double v) { return std::fabs(v) < smallest_kept ? 0.0 : v; }

// What advance returns for a pixel whose iteration was stopped.
constexpr int32_t stopped_run = INT32_MIN + 1;

FexpC scaled(const FexpC& v, double c) { return normalised(v.re * c, v.im * c, v.e); }

}  // namespace

PowerImage::PowerImage(std::shared_ptr<const PowerOrbits> refs, const DeepGrid& grid)
    : refs_(std::move(refs)), grid_(grid.width, grid.columns, grid.rows) {
    const int n = refs_->formula.power;
    binomial_.assign(static_cast<size_t>(n) + 1, 1.0);
    for (int k = 1; k <= n; ++k)
        binomial_[static_cast<size_t>(k)] = binomial_[static_cast<size_t>(k) - 1] * (n - k + 1) / k;
}

int64_t PowerImage::iteration_limit() const {
    const PowerFormula& f = refs_->formula;
    return f.julia ? f.last : f.last + 1;
}

int32_t PowerImage::count(int64_t l, int64_t m) const {
    PixelRun p = start(grid_.offset(l, m));
    return advance(p, {});
}

int64_t PowerImage::row(int64_t m, int64_t l0, int64_t n, int32_t* counts,
                        const std::function<bool()>& stopped) const {
    for (int64_t i = 0; i < n; ++i) {
        if (stopped && stopped()) return i;
        PixelRun p = start(grid_.offset(l0 + i, m));
        const int32_t count = advance(p, stopped);
        if (count == stopped_run) return i;
        counts[i] = count;
    }
    return n;
}

PowerImage::PixelRun PowerImage::start(const FexpC& offset) const {
    const PowerFormula& f = refs_->formula;
    PixelRun p;
    p.orbit = &refs_->primary;
    if (f.pixel_addend()) p.dcf = scaled(offset, f.addend_sign());
    p.dcr = kept(real_part(p.dcf));
    p.dci = kept(imag_part(p.dcf));
    if (f.julia) p.zf = offset;
    return p;
}

// (Z + d)^n - Z^n = sum_{k=1..n} C(n,k) Z^(n-k) d^k, by Horner's rule in d: every term has
// the factor d, so a small delta loses nothing to the cancellation of Z^n. The coefficients
// from k = n - 1 down take the powers Z, Z^2 ... in turn.
OrbitPoint PowerImage::difference(const OrbitPoint& z, double dr, double di) const {
    const int n = refs_->formula.power;
    double pr = 1.0, pi = 0.0;  // Z^(n-k)
    double hr = 1.0, hi = 0.0;  // C(n, n)
    for (int k = n - 1; k >= 1; --k) {
        const double qr = pr * z.re - pi * z.im;
        pi = pr * z.im + pi * z.re;
        pr = qr;
        const double c = binomial_[static_cast<size_t>(k)];
        const double tr = hr * dr - hi * di, ti = hr * di + hi * dr;
        hr = tr + c * pr;
        hi = ti + c * pi;
    }
    return {hr * dr - hi * di, hr * di + hi * dr};
}

FexpC PowerImage::difference(const OrbitPoint& zd, const FexpC& z, const FexpC& d) const {
    const int n = refs_->formula.power;
    // Where |d| is below 2^-60 |Z|, the terms in d^2 and above lie below the last bit of
    // n Z^(n-1) d, which is then the whole step: in double where n Z^(n-1) is a normal one.
    const FexpNorm z2 = norm(z);
    if (norm_less(norm(d), FexpNorm{z2.m, z2.e - 120})) {
        double pr = zd.re, pi = zd.im;
        for (int j = 2; j < n; ++j) {
            const double tr = pr * zd.re - pi * zd.im;
            pi = pr * zd.im + pi * zd.re;
            pr = tr;
        }
        const double lr = n * pr, li = n * pi;
        if (lr * lr + li * li >= 0x1p-1000) return d * fexp_from(lr, li);
    }
    FexpC power = fexp_from(1.0, 0.0);  // Z^(n-k)
    FexpC h = power;                    // C(n, n)
    for (int k = n - 1; k >= 1; --k) {
        power = power * z;
        h = h * d + scaled(power, binomial_[static_cast<size_t>(k)]);
    }
    return h * d;
}

// The iterate of the pixel is Z_m + z, with Z the reference orbit `orbit` and z the delta. A
// step is z <- sz ((Z_m + z)^n - Z_m^n) + sa da (da the pixel's delta of the addend, 0 unless
// the addend is the pixel's point), then m <- m + 1: exactly the pixel's own step. When
// |Z_m + z| < |z|, or when the orbit ends (escaped or at its longest), the pixel rebases:
// z <- Z_m + z on the critical orbit at m = 0, whose Z_0 is 0.
int32_t PowerImage::advance(PixelRun& p, const std::function<bool()>& stopped) const {
    const PowerFormula& f = refs_->formula;
    const double th = f.th;
    const int64_t last = f.last;
    const double sz = f.power_sign();
    const bool stoppable = static_cast<bool>(stopped);
    int64_t until_stop = steps_between_stops;
    for (;;) {
        if (stoppable && --until_stop == 0) {
            until_stop = steps_between_stops;
            if (stopped()) return stopped_run;
        }
        // p.kn is the count of the next step; `made` that of the step made.
        const int64_t made = p.kn;
        if (p.in_double) {
            const OrbitPoint d = difference(p.orbit->z[static_cast<size_t>(p.m)], p.zr, p.zi);
            const double nr = sz * d.re + p.dcr, ni = sz * d.im + p.dci;
            if (nr * nr + ni * ni >= smallest_double_result) {
                p.zr = nr;
                p.zi = ni;
                ++p.m;
                ++p.kn;
                const OrbitPoint z = p.orbit->z[static_cast<size_t>(p.m)];
                const double fr = z.re + p.zr, fi = z.im + p.zi;
                const double full2 = fr * fr + fi * fi;
                if (full2 > th) return static_cast<int32_t>(made);
                if (made >= last) return deep_interior;
                double z2 = p.zr * p.zr + p.zi * p.zi;
                if (full2 < z2 || p.m + 1 == p.orbit->size()) {
                    p.zr = fr;
                    p.zi = fi;
                    z2 = full2;
                    p.m = 0;
                    p.orbit = &refs_->rebase();
                }
                if (z2 < leave_double) {
                    p.zf = fexp_from(p.zr, p.zi);
                    p.in_double = false;
                }
                continue;
            }
            // Too small a result for double: the same step in exponent form.
            p.zf = fexp_from(p.zr, p.zi);
            p.in_double = false;
        }
        const FexpC d = difference(p.orbit->z[static_cast<size_t>(p.m)],
                                   p.orbit->fz[static_cast<size_t>(p.m)], p.zf);
        p.zf = (sz < 0.0 ? FexpC{-d.re, -d.im, d.e} : d) + p.dcf;
        ++p.m;
        ++p.kn;
        const FexpC full = p.orbit->fz[static_cast<size_t>(p.m)] + p.zf;
        const double fr = real_part(full), fi = imag_part(full);
        if (fr * fr + fi * fi > th) return static_cast<int32_t>(made);
        if (made >= last) return deep_interior;
        if (norm_less(norm(full), norm(p.zf)) || p.m + 1 == p.orbit->size()) {
            p.zf = full;
            p.m = 0;
            p.orbit = &refs_->rebase();
        }
        if (!norm_less(norm(p.zf), enter_double)) {
            p.zr = real_part(p.zf);
            p.zi = imag_part(p.zf);
            p.in_double = true;
        }
    }
}
