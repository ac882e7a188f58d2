// Per-pixel MPFR iteration of deep views for the engine's tests and benchmarks.
#include "support/mpfr_pixels.h"

#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "render/colour.h"

namespace {

// The MPFR numbers of one pixel's iteration.
struct Work {
    explicit Work(int bits) {
        for (mpfr_ptr v : {x, y, zr, zi, r2, i2, t, s, pr, pi}) mpfr_init2(v, bits);
    }
    ~Work() {
        for (mpfr_ptr v : {x, y, zr, zi, r2, i2, t, s, pr, pi}) mpfr_clear(v);
    }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
    mpfr_t x, y, zr, zi, r2, i2, t, s, pr, pi;
};

// z <- power_sign z^power + addend_sign a, z^power by power - 1 products with z.
void power_step(const GroundView& v, mpfr_srcptr ar, mpfr_srcptr ai, Work& w) {
    mpfr_set(w.pr, w.zr, MPFR_RNDN);
    mpfr_set(w.pi, w.zi, MPFR_RNDN);
    for (int k = 1; k < v.power; ++k) {
        mpfr_mul(w.r2, w.pr, w.zr, MPFR_RNDN);
        mpfr_mul(w.i2, w.pi, w.zi, MPFR_RNDN);
        mpfr_mul(w.t, w.pr, w.zi, MPFR_RNDN);
        mpfr_mul(w.s, w.pi, w.zr, MPFR_RNDN);
        mpfr_sub(w.pr, w.r2, w.i2, MPFR_RNDN);
        mpfr_add(w.pi, w.t, w.s, MPFR_RNDN);
    }
    mpfr_mul_si(w.pr, w.pr, v.power_sign, MPFR_RNDN);
    mpfr_mul_si(w.pi, w.pi, v.power_sign, MPFR_RNDN);
    mpfr_mul_si(w.r2, ar, v.addend_sign, MPFR_RNDN);
    mpfr_mul_si(w.i2, ai, v.addend_sign, MPFR_RNDN);
    mpfr_add(w.zr, w.pr, w.r2, MPFR_RNDN);
    mpfr_add(w.zi, w.pi, w.i2, MPFR_RNDN);
}

int32_t pixel_count(const GroundView& v, mpfr_srcptr cx, mpfr_srcptr cy, mpfr_srcptr spacing,
                    int64_t l, int64_t m, double ox, double oy, Work& w) {
    const double dx = static_cast<double>(l) - static_cast<double>(v.columns) / 2.0 + ox;
    const double dy = static_cast<double>(v.rows) / 2.0 - static_cast<double>(m) - oy;
    mpfr_mul_d(w.t, spacing, dx, MPFR_RNDN);
    mpfr_add(w.x, cx, w.t, MPFR_RNDN);
    mpfr_mul_d(w.t, spacing, dy, MPFR_RNDN);
    mpfr_add(w.y, cy, w.t, MPFR_RNDN);
    mpfr_ptr ar = w.x, ai = w.y;  // the constant
    if (v.julia) {
        mpfr_set(w.zr, w.x, MPFR_RNDN);
        mpfr_set(w.zi, w.y, MPFR_RNDN);
        mpfr_set_d(w.x, v.jre, MPFR_RNDN);
        mpfr_set_d(w.y, v.jim, MPFR_RNDN);
    } else {
        mpfr_set_zero(w.zr, 1);
        mpfr_set_zero(w.zi, 1);
    }
    const bool quadratic = v.power == 2 && v.power_sign == 1 && v.addend_sign == 1;
    for (int64_t kn = 0;; ++kn) {
        if (quadratic) {
            mpfr_orbit_step(w.zr, w.zi, ar, ai, w.r2, w.i2, w.t);
        } else {
            power_step(v, ar, ai, w);
        }
        mpfr_sqr(w.r2, w.zr, MPFR_RNDN);
        mpfr_sqr(w.i2, w.zi, MPFR_RNDN);
        mpfr_add(w.s, w.r2, w.i2, MPFR_RNDN);
        if (mpfr_cmp_d(w.s, v.th) > 0) return static_cast<int32_t>(kn);
        if (kn >= v.last) return -1;
    }
}

}  // namespace

int ground_colour(int32_t count) { return count < 0 ? 0 : k_col(count, 16, 1); }

namespace {

// The centre and spacing of a view in MPFR, with the bits of the spacing and 80 more: far
// finer than the offsets of 0.001 spacing.
struct Frame {
    explicit Frame(const GroundView& v) {
        mpfr_t width;
        mpfr_init2(width, 64);
        mpfr_set_str(width, v.width.c_str(), 10, MPFR_RNDN);
        bits = std::max<long>(
            64, 80 + 4 - mpfr_get_exp(width) + static_cast<long>(std::log2(v.columns)));
        mpfr_clear(width);
        for (mpfr_ptr p : {cx, cy, spacing}) mpfr_init2(p, bits);
        mpfr_set_str(cx, v.cx.c_str(), 10, MPFR_RNDN);
        mpfr_set_str(cy, v.cy.c_str(), 10, MPFR_RNDN);
        mpfr_set_str(spacing, v.width.c_str(), 10, MPFR_RNDN);
        mpfr_div_si(spacing, spacing, static_cast<long>(v.columns), MPFR_RNDN);
    }
    ~Frame() {
        for (mpfr_ptr p : {cx, cy, spacing}) mpfr_clear(p);
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    long bits = 0;
    mpfr_t cx, cy, spacing;
};

}  // namespace

std::vector<int32_t> mpfr_counts(const GroundView& v) {
    const Frame f(v);
    Work w(static_cast<int>(f.bits));
    std::vector<int32_t> counts;
    for (int64_t m = 0; m < v.rows; ++m)
        for (int64_t l = 0; l < v.columns; ++l)
            counts.push_back(pixel_count(v, f.cx, f.cy, f.spacing, l, m, 0.0, 0.0, w));
    return counts;
}

GroundImage ground_truth(const GroundView& v) {
    const Frame f(v);
    const long bits = f.bits;
    mpfr_srcptr cx = f.cx, cy = f.cy, spacing = f.spacing;

    const auto n = static_cast<size_t>(v.columns * v.rows);
    GroundImage image{std::vector<int32_t>(n), std::vector<bool>(n)};
    std::vector<char> robust(n);
    std::atomic<int64_t> next{0};
    auto work = [&] {
        Work w(static_cast<int>(bits));
        for (int64_t i; (i = next++) < static_cast<int64_t>(n);) {
            const int64_t l = i % v.columns, m = i / v.columns;
            const int32_t c = pixel_count(v, cx, cy, spacing, l, m, 0.0, 0.0, w);
            image.centre[static_cast<size_t>(i)] = c;
            bool same = true;
            for (const auto& [ox, oy] :
                 {std::pair{-0.001, 0.0}, {0.001, 0.0}, {0.0, -0.001}, {0.0, 0.001}}) {
                if (ground_colour(pixel_count(v, cx, cy, spacing, l, m, ox, oy, w)) !=
                    ground_colour(c)) {
                    same = false;
                    break;
                }
            }
            robust[static_cast<size_t>(i)] = same;
        }
    };
    std::vector<std::thread> threads;
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < count; ++t) threads.emplace_back(work);
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < n; ++i) image.robust[i] = robust[i] != 0;
    return image;
}

namespace {
std::string decimal(mpfr_srcptr v, int digits) {
    mpfr_exp_t e = 0;
    char* text = mpfr_get_str(nullptr, &e, 10, static_cast<size_t>(digits), v, MPFR_RNDN);
    std::string s = text;
    mpfr_free_str(text);
    const bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    return (negative ? "-0." : "0.") + s + "e" + std::to_string(e);
}
}  // namespace

std::pair<std::string, std::string> julia_fixed_point(double cre, double cim, int digits) {
    const auto bits = static_cast<mpfr_prec_t>(digits * 3.33 + 64);
    mpfr_t a, b, r, x, y;
    for (mpfr_ptr p : {a, b, r, x, y}) mpfr_init2(p, bits);
    // w = 1 - 4c = a + ib; sqrt(w) = x + iy with x = sqrt((|w| + a) / 2), y = b / (2x).
    mpfr_set_d(a, cre, MPFR_RNDN);
    mpfr_mul_si(a, a, -4, MPFR_RNDN);
    mpfr_add_ui(a, a, 1, MPFR_RNDN);
    mpfr_set_d(b, cim, MPFR_RNDN);
    mpfr_mul_si(b, b, -4, MPFR_RNDN);
    mpfr_hypot(r, a, b, MPFR_RNDN);
    mpfr_add(x, r, a, MPFR_RNDN);
    mpfr_div_2ui(x, x, 1, MPFR_RNDN);
    mpfr_sqrt(x, x, MPFR_RNDN);
    mpfr_div(y, b, x, MPFR_RNDN);
    mpfr_div_2ui(y, y, 1, MPFR_RNDN);
    mpfr_add_ui(x, x, 1, MPFR_RNDN);
    mpfr_div_2ui(x, x, 1, MPFR_RNDN);
    mpfr_div_2ui(y, y, 1, MPFR_RNDN);
    auto point = std::pair{decimal(x, digits), decimal(y, digits)};
    for (mpfr_ptr p : {a, b, r, x, y}) mpfr_clear(p);
    return point;
}

namespace {
// A complex MPFR number for the Newton iteration.
struct Cx {
    explicit Cx(mpfr_prec_t bits) {
        mpfr_init2(re, bits);
        mpfr_init2(im, bits);
        mpfr_set_zero(re, 1);
        mpfr_set_zero(im, 1);
    }
    ~Cx() {
        mpfr_clear(re);
        mpfr_clear(im);
    }
    Cx(const Cx&) = delete;
    Cx& operator=(const Cx&) = delete;
    mpfr_t re, im;
};

// out = a * b (out may be a or b), with t1, t2 scratch.
void cx_mul(Cx& out, const Cx& a, const Cx& b, mpfr_t t1, mpfr_t t2) {
    mpfr_mul(t1, a.re, b.re, MPFR_RNDN);
    mpfr_mul(t2, a.im, b.im, MPFR_RNDN);
    mpfr_sub(t1, t1, t2, MPFR_RNDN);
    mpfr_mul(t2, a.re, b.im, MPFR_RNDN);
    mpfr_fma(t2, a.im, b.re, t2, MPFR_RNDN);
    mpfr_set(out.re, t1, MPFR_RNDN);
    mpfr_set(out.im, t2, MPFR_RNDN);
}
// One step of the critical orbit with its derivative by c: dz <- 2 z dz + 1, z <- z^2 + c.
void critical_step(Cx& z, Cx& dz, const Cx& c, mpfr_t t1, mpfr_t t2) {
    cx_mul(dz, z, dz, t1, t2);
    mpfr_mul_2ui(dz.re, dz.re, 1, MPFR_RNDN);
    mpfr_mul_2ui(dz.im, dz.im, 1, MPFR_RNDN);
    mpfr_add_ui(dz.re, dz.re, 1, MPFR_RNDN);
    cx_mul(z, z, z, t1, t2);
    mpfr_add(z.re, z.re, c.re, MPFR_RNDN);
    mpfr_add(z.im, z.im, c.im, MPFR_RNDN);
}
// The same of z^n + c: dz <- n z^(n-1) dz + 1, z <- z^n + c, with p scratch.
void critical_power_step(Cx& z, Cx& dz, const Cx& c, int n, Cx& p, mpfr_t t1, mpfr_t t2) {
    mpfr_set_ui(p.re, 1, MPFR_RNDN);
    mpfr_set_zero(p.im, 1);
    for (int k = 1; k < n; ++k) cx_mul(p, p, z, t1, t2);
    cx_mul(dz, p, dz, t1, t2);
    mpfr_mul_si(dz.re, dz.re, n, MPFR_RNDN);
    mpfr_mul_si(dz.im, dz.im, n, MPFR_RNDN);
    mpfr_add_ui(dz.re, dz.re, 1, MPFR_RNDN);
    cx_mul(z, p, z, t1, t2);
    mpfr_add(z.re, z.re, c.re, MPFR_RNDN);
    mpfr_add(z.im, z.im, c.im, MPFR_RNDN);
}
// One step of Newton's method: x <- x - g / dg (g and dg changed), with t1, t2, den scratch.
void newton_update(Cx& x, Cx& g, Cx& dg, mpfr_t t1, mpfr_t t2, mpfr_t den) {
    // g / dg = g conj(dg) / |dg|^2
    mpfr_sqr(den, dg.re, MPFR_RNDN);
    mpfr_fma(den, dg.im, dg.im, den, MPFR_RNDN);
    mpfr_neg(dg.im, dg.im, MPFR_RNDN);
    cx_mul(g, g, dg, t1, t2);
    mpfr_div(g.re, g.re, den, MPFR_RNDN);
    mpfr_div(g.im, g.im, den, MPFR_RNDN);
    mpfr_sub(x.re, x.re, g.re, MPFR_RNDN);
    mpfr_sub(x.im, x.im, g.im, MPFR_RNDN);
}
}  // namespace

// With preperiod 0, z_0 = 0 and dz_0 = 0 stand for z_k: Newton's method on z_period(c).
std::pair<std::string, std::string> misiurewicz_point(double seed_re, double seed_im, int preperiod,
                                                      int period, int digits, int power) {
    const auto bits = static_cast<mpfr_prec_t>(digits * 3.33 + 64);
    Cx c(bits), z(bits), dz(bits), zk(bits), dzk(bits), g(bits), dg(bits), zn(bits);
    mpfr_t t1, t2, den;
    for (mpfr_ptr p : {t1, t2, den}) mpfr_init2(p, bits);
    mpfr_set_d(c.re, seed_re, MPFR_RNDN);
    mpfr_set_d(c.im, seed_im, MPFR_RNDN);
    // Newton doubles the correct digits at each step: enough steps for `digits` of them.
    const int steps = 12 + static_cast<int>(std::log2(digits));
    for (int step = 0; step < steps; ++step) {
        for (mpfr_ptr v : {zk.re, zk.im, dzk.re, dzk.im}) mpfr_set_zero(v, 1);
        mpfr_set_zero(z.re, 1);
        mpfr_set_zero(z.im, 1);
        mpfr_set_zero(dz.re, 1);
        mpfr_set_zero(dz.im, 1);
        for (int n = 1; n <= preperiod + period; ++n) {
            if (power == 2)
                critical_step(z, dz, c, t1, t2);
            else
                critical_power_step(z, dz, c, power, zn, t1, t2);
            if (n == preperiod) {
                mpfr_set(zk.re, z.re, MPFR_RNDN);
                mpfr_set(zk.im, z.im, MPFR_RNDN);
                mpfr_set(dzk.re, dz.re, MPFR_RNDN);
                mpfr_set(dzk.im, dz.im, MPFR_RNDN);
            }
        }
        mpfr_sub(g.re, z.re, zk.re, MPFR_RNDN);
        mpfr_sub(g.im, z.im, zk.im, MPFR_RNDN);
        mpfr_sub(dg.re, dz.re, dzk.re, MPFR_RNDN);
        mpfr_sub(dg.im, dz.im, dzk.im, MPFR_RNDN);
        newton_update(c, g, dg, t1, t2, den);
    }
    auto point = std::pair{decimal(c.re, digits), decimal(c.im, digits)};
    for (mpfr_ptr p : {t1, t2, den}) mpfr_clear(p);
    return point;
}

FixedPoint power_fixed_point(double are, double aim, int power, double seed_re, double seed_im,
                             int digits) {
    const auto bits = static_cast<mpfr_prec_t>(digits * 3.33 + 64);
    Cx z(bits), p(bits), g(bits), dg(bits);
    mpfr_t t1, t2, den;
    for (mpfr_ptr v : {t1, t2, den}) mpfr_init2(v, bits);
    mpfr_set_d(z.re, seed_re, MPFR_RNDN);
    mpfr_set_d(z.im, seed_im, MPFR_RNDN);
    const int steps = 40 + static_cast<int>(std::log2(digits));
    for (int step = 0; step < steps; ++step) {
        // g = z^n + a - z, dg = n z^(n-1) - 1; z <- z - g / dg.
        mpfr_set_ui(p.re, 1, MPFR_RNDN);
        mpfr_set_zero(p.im, 1);
        for (int k = 1; k < power; ++k) cx_mul(p, p, z, t1, t2);
        mpfr_mul_si(dg.re, p.re, power, MPFR_RNDN);
        mpfr_mul_si(dg.im, p.im, power, MPFR_RNDN);
        mpfr_sub_ui(dg.re, dg.re, 1, MPFR_RNDN);
        cx_mul(g, p, z, t1, t2);
        mpfr_add_d(g.re, g.re, are, MPFR_RNDN);
        mpfr_add_d(g.im, g.im, aim, MPFR_RNDN);
        mpfr_sub(g.re, g.re, z.re, MPFR_RNDN);
        mpfr_sub(g.im, g.im, z.im, MPFR_RNDN);
        newton_update(z, g, dg, t1, t2, den);
    }
    // The multiplier n z^(n-1).
    mpfr_set_ui(p.re, 1, MPFR_RNDN);
    mpfr_set_zero(p.im, 1);
    for (int k = 1; k < power; ++k) cx_mul(p, p, z, t1, t2);
    mpfr_hypot(t1, p.re, p.im, MPFR_RNDN);
    FixedPoint found{decimal(z.re, digits), decimal(z.im, digits),
                     power * mpfr_get_d(t1, MPFR_RNDN)};
    for (mpfr_ptr v : {t1, t2, den}) mpfr_clear(v);
    return found;
}

std::pair<std::string, std::string> nucleus(double seed_re, double seed_im, int period,
                                            int digits) {
    return misiurewicz_point(seed_re, seed_im, 0, period, digits);
}

namespace {
// out = 1 / a, with t1, t2 scratch.
void cx_inverse(Cx& out, const Cx& a, mpfr_t t1, mpfr_t t2) {
    mpfr_sqr(t1, a.re, MPFR_RNDN);
    mpfr_fma(t1, a.im, a.im, t1, MPFR_RNDN);
    mpfr_div(t2, a.re, t1, MPFR_RNDN);
    mpfr_div(out.im, a.im, t1, MPFR_RNDN);
    mpfr_neg(out.im, out.im, MPFR_RNDN);
    mpfr_set(out.re, t2, MPFR_RNDN);
}

// |a|^2 into out.
void cx_norm(mpfr_t out, const Cx& a) {
    mpfr_sqr(out, a.re, MPFR_RNDN);
    mpfr_fma(out, a.im, a.im, out, MPFR_RNDN);
}
}  // namespace

NucleusNear nucleus_near(const std::string& x, const std::string& y, const std::string& radius,
                         int max_period, int digits, int power) {
    const auto bits = static_cast<mpfr_prec_t>(digits * 3.33 + 64);
    Cx c(bits), z(bits), dz(bits), step(bits), lambda(bits), beta(bits), inv(bits), zn(bits);
    mpfr_t t1, t2, r2, a, b;
    for (mpfr_ptr p : {t1, t2, r2, a, b}) mpfr_init2(p, bits);
    mpfr_set_str(c.re, x.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(c.im, y.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(r2, radius.c_str(), 10, MPFR_RNDN);
    mpfr_sqr(r2, r2, MPFR_RNDN);
    // The disk of the radius about c maps to one of radius |dz_n| r about z_n, to first order:
    // the first n at which that disk holds 0 is the period of a nucleus in it.
    const auto critical = [&] {
        if (power == 2)
            critical_step(z, dz, c, t1, t2);
        else
            critical_power_step(z, dz, c, power, zn, t1, t2);
    };
    NucleusNear found;
    for (int n = 1; n <= max_period; ++n) {
        critical();
        cx_norm(a, z);
        cx_norm(b, dz);
        mpfr_mul(b, b, r2, MPFR_RNDN);
        if (mpfr_cmp(a, b) < 0) {
            found.period = n;
            break;
        }
        if (mpfr_cmp_ui(a, 16) > 0) break;
    }
    if (found.period > 0) {
        // Newton's method on z_period(c) = 0 from the centre of the disk.
        const int steps = 16 + static_cast<int>(std::log2(digits));
        for (int s = 0; s < steps; ++s) {
            for (mpfr_ptr v : {z.re, z.im, dz.re, dz.im}) mpfr_set_zero(v, 1);
            for (int n = 1; n <= found.period; ++n) critical();
            cx_inverse(inv, dz, t1, t2);
            cx_mul(step, z, inv, t1, t2);
            mpfr_sub(c.re, c.re, step.re, MPFR_RNDN);
            mpfr_sub(c.im, c.im, step.im, MPFR_RNDN);
        }
        // The size of the minibrot: 1 / |beta lambda^2|, lambda the product of 2 z_j and beta
        // the sum of the reciprocals of its partial products, over j = 1 .. period - 1.
        for (mpfr_ptr v : {z.re, z.im, beta.im, lambda.im}) mpfr_set_zero(v, 1);
        mpfr_set_ui(lambda.re, 1, MPFR_RNDN);
        mpfr_set_ui(beta.re, 1, MPFR_RNDN);
        for (int n = 1; n < found.period; ++n) {
            cx_mul(z, z, z, t1, t2);
            mpfr_add(z.re, z.re, c.re, MPFR_RNDN);
            mpfr_add(z.im, z.im, c.im, MPFR_RNDN);
            cx_mul(lambda, lambda, z, t1, t2);
            mpfr_mul_2ui(lambda.re, lambda.re, 1, MPFR_RNDN);
            mpfr_mul_2ui(lambda.im, lambda.im, 1, MPFR_RNDN);
            cx_inverse(inv, lambda, t1, t2);
            mpfr_add(beta.re, beta.re, inv.re, MPFR_RNDN);
            mpfr_add(beta.im, beta.im, inv.im, MPFR_RNDN);
        }
        cx_mul(lambda, lambda, lambda, t1, t2);
        cx_mul(beta, beta, lambda, t1, t2);
        cx_norm(a, beta);
        long e = 0;
        const double m = mpfr_get_d_2exp(&e, a, MPFR_RNDN);
        found.log10_size = -0.5 * (std::log10(m) + static_cast<double>(e) * std::log10(2.0));
        found.x = decimal(c.re, digits);
        found.y = decimal(c.im, digits);
    }
    for (mpfr_ptr p : {t1, t2, r2, a, b}) mpfr_clear(p);
    return found;
}

JuliaPullback julia_pullback(double cre, double cim, const std::string& x, const std::string& y,
                             int steps, int digits) {
    const auto bits = static_cast<mpfr_prec_t>(digits * 3.33 + 64);
    Cx c(bits), w(bits), q(bits), d(bits), root(bits), other(bits);
    mpfr_t t1, t2, r;
    for (mpfr_ptr p : {t1, t2, r}) mpfr_init2(p, bits);
    mpfr_set_d(c.re, cre, MPFR_RNDN);
    mpfr_set_d(c.im, cim, MPFR_RNDN);
    mpfr_set_str(w.re, x.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(w.im, y.c_str(), 10, MPFR_RNDN);
    const auto fixed = julia_fixed_point(cre, cim, digits);
    mpfr_set_str(q.re, fixed.first.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(q.im, fixed.second.c_str(), 10, MPFR_RNDN);
    // log10 of the product of |1 / (2 w)| over the preimages: the scale of the last one.
    double log10_scale = 0.0;
    for (int s = 0; s < steps; ++s) {
        // root = sqrt(w - c): x = sqrt((|v| + a) / 2), y = b / (2x), for v = a + ib.
        mpfr_sub(d.re, w.re, c.re, MPFR_RNDN);
        mpfr_sub(d.im, w.im, c.im, MPFR_RNDN);
        mpfr_hypot(r, d.re, d.im, MPFR_RNDN);
        mpfr_add(root.re, r, d.re, MPFR_RNDN);
        if (mpfr_sgn(root.re) <= 0) {
            // v on the negative real axis: the root is imaginary.
            mpfr_neg(root.im, d.re, MPFR_RNDN);
            mpfr_sqrt(root.im, root.im, MPFR_RNDN);
            mpfr_set_zero(root.re, 1);
        } else {
            mpfr_div_2ui(root.re, root.re, 1, MPFR_RNDN);
            mpfr_sqrt(root.re, root.re, MPFR_RNDN);
            mpfr_div(root.im, d.im, root.re, MPFR_RNDN);
            mpfr_div_2ui(root.im, root.im, 1, MPFR_RNDN);
        }
        // Of the two roots, the one nearer the fixed point.
        mpfr_neg(other.re, root.re, MPFR_RNDN);
        mpfr_neg(other.im, root.im, MPFR_RNDN);
        mpfr_sub(t1, root.re, q.re, MPFR_RNDN);
        mpfr_sub(t2, root.im, q.im, MPFR_RNDN);
        mpfr_hypot(t1, t1, t2, MPFR_RNDN);
        mpfr_sub(t2, other.re, q.re, MPFR_RNDN);
        mpfr_sub(r, other.im, q.im, MPFR_RNDN);
        mpfr_hypot(t2, t2, r, MPFR_RNDN);
        const Cx& next = mpfr_cmp(t2, t1) < 0 ? other : root;
        mpfr_set(w.re, next.re, MPFR_RNDN);
        mpfr_set(w.im, next.im, MPFR_RNDN);
        mpfr_hypot(r, w.re, w.im, MPFR_RNDN);
        log10_scale -= std::log10(2.0 * mpfr_get_d(r, MPFR_RNDN));
    }
    JuliaPullback found{decimal(w.re, digits), decimal(w.im, digits), log10_scale};
    for (mpfr_ptr p : {t1, t2, r}) mpfr_clear(p);
    return found;
}

std::string decimal_plus(const std::string& a, double k, const std::string& b, int digits) {
    const auto bits = static_cast<mpfr_prec_t>(digits * 3.33 + 64);
    mpfr_t x, y;
    mpfr_init2(x, bits);
    mpfr_init2(y, bits);
    mpfr_set_str(x, a.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(y, b.c_str(), 10, MPFR_RNDN);
    mpfr_mul_d(y, y, k, MPFR_RNDN);
    mpfr_add(x, x, y, MPFR_RNDN);
    std::string sum = decimal(x, digits);
    mpfr_clear(x);
    mpfr_clear(y);
    return sum;
}

void mpfr_orbit_step(mpfr_ptr zr, mpfr_ptr zi, mpfr_srcptr cr, mpfr_srcptr ci, mpfr_ptr r2,
                     mpfr_ptr i2, mpfr_ptr ri) {
    mpfr_sqr(r2, zr, MPFR_RNDN);
    mpfr_sqr(i2, zi, MPFR_RNDN);
    mpfr_mul(ri, zr, zi, MPFR_RNDN);
    mpfr_sub(zr, r2, i2, MPFR_RNDN);
    mpfr_add(zr, zr, cr, MPFR_RNDN);
    mpfr_mul_2ui(zi, ri, 1, MPFR_RNDN);
    mpfr_add(zi, zi, ci, MPFR_RNDN);
}
