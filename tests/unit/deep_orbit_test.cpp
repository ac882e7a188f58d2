// The reference orbits against MPFR at far more bits than they are computed with: each point
// (in exponent form, so that values near 0 are seen as they are) stays within a double's
// rounding of the true orbit, or within the view's precision of it near 0, for at least as
// many steps as an MPFR orbit of 16 bits fewer does; where that orbit stays close to its end,
// the lengths (the escaping step) agree too.
#include <gtest/gtest.h>

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "deep/decimal.h"
#include "deep/reference_orbit.h"
#include "support/mpfr_pixels.h"

namespace {

// The orbit of z^2 + c from z0 in MPFR at `bits`, the exact values kept.
class TrueOrbit {
public:
    TrueOrbit(int bits, const std::string& zr, const std::string& zi, const std::string& cr,
              const std::string& ci, double th, int64_t longest)
        : bits_(bits) {
        mpfr_t x, y, a, b, r2, i2, ri;
        for (mpfr_ptr v : {x, y, a, b, r2, i2, ri}) mpfr_init2(v, bits);
        set_decimal(x, zr);
        set_decimal(y, zi);
        set_decimal(a, cr);
        set_decimal(b, ci);
        for (int64_t k = 0;; ++k) {
            re_.emplace_back(bits, x);
            im_.emplace_back(bits, y);
            const double dr = mpfr_get_d(x, MPFR_RNDN), di = mpfr_get_d(y, MPFR_RNDN);
            if ((k >= 1 && dr * dr + di * di > th) || k + 1 >= longest) break;
            mpfr_orbit_step(x, y, a, b, r2, i2, ri);
        }
        for (mpfr_ptr v : {x, y, a, b, r2, i2, ri}) mpfr_clear(v);
    }

    int64_t size() const { return static_cast<int64_t>(re_.size()); }

    // Whether m 2^e is within a double's rounding of part k, or (near 0, where a difference
    // of two parts cancels) within 2^-(precision - 24) of it, far below the pixel spacing.
    bool close(int64_t k, bool imaginary, double m, int64_t e, int precision) const {
        const Value& truth = (imaginary ? im_ : re_)[static_cast<size_t>(k)];
        mpfr_t d, bound;
        mpfr_init2(d, bits_ + 64);
        mpfr_init2(bound, 64);
        mpfr_set_d(d, m, MPFR_RNDN);
        mpfr_mul_2si(d, d, static_cast<long>(e), MPFR_RNDN);
        mpfr_sub(d, d, truth.v, MPFR_RNDN);
        mpfr_abs(d, d, MPFR_RNDN);
        mpfr_mul_2si(bound, truth.v, -52, MPFR_RNDN);
        mpfr_abs(bound, bound, MPFR_RNDN);
        mpfr_t floor;
        mpfr_init2(floor, 64);
        mpfr_set_ui_2exp(floor, 1, -(precision - 24), MPFR_RNDN);
        mpfr_max(bound, bound, floor, MPFR_RNDN);
        const bool ok = mpfr_lessequal_p(d, bound) != 0;
        for (mpfr_ptr v : {d, bound, floor}) mpfr_clear(v);
        return ok;
    }

    // The first step at which `other` (at fewer bits) leaves this orbit, or its size.
    int64_t first_departure(const TrueOrbit& other, int precision) const {
        const int64_t n = std::min(size(), other.size());
        for (int64_t k = 0; k < n; ++k) {
            for (const bool imaginary : {false, true}) {
                const Value& v = (imaginary ? other.im_ : other.re_)[static_cast<size_t>(k)];
                long e = 0;
                const double m = mpfr_get_d_2exp(&e, v.v, MPFR_RNDN);
                if (!close(k, imaginary, m, e, precision)) return k;
            }
        }
        return n;
    }

private:
    struct Value {
        Value(int bits, mpfr_srcptr from) {
            mpfr_init2(v, bits);
            mpfr_set(v, from, MPFR_RNDN);
        }
        Value(const Value& o) {
            mpfr_init2(v, mpfr_get_prec(o.v));
            mpfr_set(v, o.v, MPFR_RNDN);
        }
        Value& operator=(const Value&) = delete;
        ~Value() { mpfr_clear(v); }
        mpfr_t v;
    };
    int bits_;
    std::vector<Value> re_, im_;
};

struct OrbitCase {
    const char* name;
    bool julia;
    double jre, jim;
    std::string cx, cy;  // the view's centre
    const char* width;
    int64_t last;
    double th;
};

// A Misiurewicz point of the upper bulbs, and the nucleus of period 3 (whose orbit returns near
// 0 every third step).
const std::pair<std::string, std::string>& misiurewicz() {
    static const auto p = misiurewicz_point(-0.1011, 0.9563, 4, 1, 340);
    return p;
}
const std::pair<std::string, std::string>& rabbit() {
    static const auto p = nucleus(-0.1226, 0.7449, 3, 80);
    return p;
}

TEST(DeepReferenceOrbit, StaysWithTheTrueOrbitAsLongAsMpfrDoes) {
    const OrbitCase cases[] = {
        {"Misiurewicz point at 1e-300", false, 0, 0, misiurewicz().first, misiurewicz().second,
         "1e-300", 9999, 4.0},
        {"beside the cusp, 100000 steps", false, 0, 0, "0.2500000012", "0", "1e-30", 99999, 4.0},
        {"period-3 nucleus at 1e-50", false, 0, 0, rabbit().first, rabbit().second, "1e-50", 2999,
         4.0},
        {"negative parts at 1.5e-300", false, 0, 0, "-1.7497591451303665e0",
         "-0.0000000000000000000000000000123", "1.5e-300", 4999, 4.0},
        {"Julia set", true, -0.8, 0.156, "0.3", "-0.4", "1e-100", 4999, 4.0},
        {"a large escape radius", false, 0, 0, "-0.12", "0.74", "1e-20", 4999, 1e6},
        {"a Julia set with a large escape radius", true, -0.12, 0.74, "0.1", "0.2", "1e-40", 2999,
         1e6},
    };
    for (const OrbitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The precision of a view of 32 columns.
        const double log2_centre = std::max(log2_of_decimal(c.cx), log2_of_decimal(c.cy));
        const int precision = reference_precision(log2_of_decimal(c.width) - 5.0, log2_centre);
        const DeepFormula formula{c.julia, c.jre, c.jim, c.th, c.last};
        const auto refs = compute_reference(formula, c.cx, c.cy, precision);
        struct Pair {
            const Orbit& orbit;
            std::string zr, zi, cr, ci;
        };
        std::vector<Pair> orbits;
        if (c.julia) {
            // The constant's exact decimal text.
            char re[128], im[128];
            std::snprintf(re, sizeof re, "%.80g", c.jre);
            std::snprintf(im, sizeof im, "%.80g", c.jim);
            orbits.push_back({refs->primary, c.cx, c.cy, re, im});
            orbits.push_back({refs->julia_rebase, "0", "0", re, im});
        } else {
            orbits.push_back({refs->primary, "0", "0", c.cx, c.cy});
        }
        for (const Pair& p : orbits) {
            const TrueOrbit truth(precision + 256, p.zr, p.zi, p.cr, p.ci, c.th, c.last + 2);
            const TrueOrbit fewer(precision - 16, p.zr, p.zi, p.cr, p.ci, c.th, c.last + 2);
            const int64_t fewer_stays = truth.first_departure(fewer, precision);
            int64_t stays = 0;
            const int64_t n = std::min(truth.size(), p.orbit.size());
            while (stays < n) {
                const FexpC& z = p.orbit.fz[static_cast<size_t>(stays)];
                if (!truth.close(stays, false, z.re, z.e, precision) ||
                    !truth.close(stays, true, z.im, z.e, precision))
                    break;
                ++stays;
            }
            EXPECT_GE(stays, fewer_stays) << "precision " << precision;
            EXPECT_GT(fewer_stays, 100);
            if (fewer_stays == truth.size() && fewer.size() == truth.size()) {
                EXPECT_EQ(p.orbit.size(), truth.size());
            }
        }
    }
}

}  // namespace
