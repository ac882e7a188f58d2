// The number types of the deep engine: complex values with their own exponent give the
// double results of the same operations, at any shift of scale, the reference orbit keeps
// MPFR's mantissas in them, and decimal texts are accepted as command lines give them.
#include <gtest/gtest.h>

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "deep/decimal.h"
#include "deep/floatexp.h"
#include "deep/reference_orbit.h"
#include "support/mpfr_pixels.h"

namespace {

// A value of ordinary size moved down by 2^shift, and back.
FexpC shifted(double re, double im, int64_t shift) {
    FexpC v = fexp_from(re, im);
    v.e -= shift;
    return v;
}

TEST(DeepFloatExp, SumsAndProductsAreTheDoubleOnesAtEveryScale) {
    const double values[][4] = {{0.75, -1.5, 3.25, 0.125},
                                {-2.0, 1e-3, 1e3, -7.0},
                                {1.0, 0.0, 0.0, 1.0},
                                {0.3, 0.7, -0.3, -0.7}};  // a sum that cancels exactly
    for (const int64_t shift : {int64_t{0}, int64_t{1000}, int64_t{40000}, int64_t{-500}}) {
        for (const auto& v : values) {
            const FexpC a = shifted(v[0], v[1], shift), b = shifted(v[2], v[3], shift);
            const FexpC sum = a + b;
            FexpC back = sum;
            back.e += shift;
            EXPECT_EQ(real_part(back), v[0] + v[2]) << shift;
            EXPECT_EQ(imag_part(back), v[1] + v[3]) << shift;
            FexpC product = a * b;
            product.e += 2 * shift;
            EXPECT_EQ(real_part(product), v[0] * v[2] - v[1] * v[3]) << shift;
            EXPECT_EQ(imag_part(product), v[0] * v[3] + v[1] * v[2]) << shift;
        }
    }
}

TEST(DeepFloatExp, ZeroAndFarSmallerTermsLeaveASumUnchanged) {
    const FexpC a = shifted(0.6, -0.2, 3000);
    const FexpC sum = a + FexpC{};
    EXPECT_EQ(sum.re, a.re);
    EXPECT_EQ(sum.e, a.e);
    const FexpC tiny = shifted(1.0, 1.0, 5000);
    EXPECT_EQ((a + tiny).re, a.re);
    EXPECT_EQ((tiny + a).im, a.im);
    EXPECT_EQ((a * FexpC{}).re, 0.0);
    EXPECT_EQ(real_part(shifted(1.0, 0.0, 2000)), 0.0);  // below the double range
}

TEST(DeepFloatExp, NormsCompareLikeTheirValues) {
    struct Case {
        FexpC a, b;
        bool less;
    };
    const Case cases[] = {
        {shifted(0.5, 0.0, 100), shifted(0.6, 0.0, 100), true},
        {shifted(0.6, 0.0, 100), shifted(0.5, 0.0, 100), false},
        {shifted(1.0, 0.0, 101), shifted(0.6, 0.0, 100), true},  // 2^-101 < 0.6 * 2^-100
        {shifted(1.0, 0.0, 99), shifted(0.6, 0.0, 100), false},  // 2^-99 > 0.6 * 2^-100
        {shifted(0.9, 0.9, 100), shifted(1.0, 0.0, 99), true},   // 1.27 * 2^-100 < 2^-99
        {FexpC{}, shifted(1.0, 0.0, 9000), true},
        {shifted(1.0, 0.0, 9000), FexpC{}, false},
        {shifted(1.0, 0.0, 9000), shifted(1.0, 0.0, 8000), true},
    };
    for (const Case& c : cases) EXPECT_EQ(norm_less(norm(c.a), norm(c.b)), c.less);
}

// The cheap paths of scaling and normalising: the same doubles as std::ldexp and std::frexp,
// at the edges of the double range too.
TEST(DeepFloatExp, ScalingAndExponentsAreThoseOfTheLibrary) {
    const struct {
        double v;
        int64_t k;
    } scalings[] = {
        {0.75, -1},
        {-0.75, 1023},
        {1.5, 1023},  // overflows
        {0.75, -1022},
        {1.2345678901234567e-5, -1020},  // a subnormal result, rounded once
        {-0.7500000000000001, -1030},
        {0.5, -1074},
        {0.75, -1075},
        {4.9e-324, 1000},  // a subnormal value
        {-3e-320, 1022},
        {0.75, -4000},
        {0.75, 5000},
        {0.0, -1022},
        {-0.0, 100},
    };
    for (const auto& c : scalings) {
        const double want = std::ldexp(c.v, static_cast<int>(c.k));
        EXPECT_EQ(scale_by_power_of_two(c.v, c.k), want) << c.v << " 2^" << c.k;
        EXPECT_EQ(std::signbit(scale_by_power_of_two(c.v, c.k)), std::signbit(want));
    }
    for (const double v : {1.0, 0.5, 0.75, 1e300, 1.7976931348623157e308, 2.2250738585072014e-308,
                           2.225073858507201e-308, 4.9e-324, 1e-310}) {
        int want = 0;
        std::frexp(v, &want);
        EXPECT_EQ(frexp_exponent(v), want) << v;
    }
}

// The orbit's points in exponent form hold MPFR's own 53-bit mantissas, the smaller part
// rounded once to the larger one's exponent, also where a part lies below the double range:
// c = -1.5 + 1e-310 i, whose imaginary parts start far below it and grow into it (a part
// that fixed point would keep with fewer bits than a double, so the orbit is MPFR's).
TEST(DeepReferenceOrbit, ExponentFormHoldsTheMpfrMantissas) {
    const DeepFormula formula{false, 0.0, 0.0, 4.0, 3000};
    const int precision = 160;
    const auto refs = compute_reference(formula, "-1.5", "1e-310", precision);
    mpfr_t zr, zi, cr, ci, r2, i2, ri;
    for (mpfr_ptr v : {zr, zi, cr, ci, r2, i2, ri}) mpfr_init2(v, precision);
    set_decimal(cr, "-1.5");
    set_decimal(ci, "1e-310");
    mpfr_set_zero(zr, 1);
    mpfr_set_zero(zi, 1);
    int below_double = 0;
    for (const FexpC& got : refs->primary.fz) {
        long er = 0, ei = 0;
        const double mr = mpfr_get_d_2exp(&er, zr, MPFR_RNDN);
        const double mi = mpfr_get_d_2exp(&ei, zi, MPFR_RNDN);
        if (mr == 0.0 && mi == 0.0) {
            EXPECT_EQ(got.re, 0.0);
            EXPECT_EQ(got.im, 0.0);
        } else {
            const long e = mr == 0.0 ? ei : mi == 0.0 ? er : std::max(er, ei);
            EXPECT_EQ(got.e, e);
            EXPECT_EQ(got.re, std::ldexp(mr, static_cast<int>(er - e)));
            EXPECT_EQ(got.im, std::ldexp(mi, static_cast<int>(ei - e)));
        }
        below_double += mi != 0.0 && ei < -1022;
        // The orbit's own step, z^2 + c.
        mpfr_orbit_step(zr, zi, cr, ci, r2, i2, ri);
    }
    EXPECT_GT(below_double, 2);
    EXPECT_GT(refs->primary.size(), 100);
    for (mpfr_ptr v : {zr, zi, cr, ci, r2, i2, ri}) mpfr_clear(v);
}

TEST(DeepDecimal, AcceptsDecimalNumbersOnly) {
    for (const char* good : {"1", "-1.7497591451303665e0", ".5", "5.", "+0.000000000123",
                             "1.5e-300", "1E-10000", "-0.0000000000000000000000000000123"})
        EXPECT_TRUE(is_decimal(good)) << good;
    for (const char* bad : {"", "-", ".", "e5", "1e", "1e+", "1.2.3", "0x1p3", "inf", "nan", "1 ",
                            " 1", "1,5", "1e1000000000000000000"})
        EXPECT_FALSE(is_decimal(bad)) << bad;
}

TEST(DeepDecimal, Log2OfTextsOfAnyExponent) {
    EXPECT_NEAR(log2_of_decimal("1e-10000"), -10000 * std::log2(10.0), 1e-6);
    EXPECT_NEAR(log2_of_decimal("-0.00025"), std::log2(0.00025), 1e-9);
    EXPECT_NEAR(log2_of_decimal("123456789012345678901234567890"), std::log2(1.2345678901234568e29),
                1e-9);
    EXPECT_NEAR(log2_of_decimal("4.0e3"), std::log2(4000.0), 1e-12);
    EXPECT_EQ(log2_of_decimal("0.000"), -INFINITY);
}

}  // namespace
