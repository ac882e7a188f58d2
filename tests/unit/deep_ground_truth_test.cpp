// The deep engine against a ground truth that iterates every pixel on its own in MPFR: on the
// pixels whose MPFR colour is the same at four sub-pixel offsets (the robust ones) the
// engine's colour must equal MPFR's at 99.5 % or more, with and without the BLA tables, at
// widths from 1e-20 to 1e-1000 about points of the Mandelbrot boundary and of Julia sets;
// and the engine's picture has no flat patch or shifted histogram that MPFR's lacks.
// At shallow views the engine is also compared with the double path on the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "deep/deep_image.h"
#include "render/pixel_kernels.h"
#include "support/deep_counts.h"
#include "support/evaluator_fixture.h"
#include "support/mpfr_pixels.h"

namespace {

struct DepthCase {
    const char* name;
    GroundView view;
};

struct Agreement {
    int robust = 0, robust_equal = 0, all_equal = 0, pixels = 0;
    std::string where;      // the differing robust pixels: (l,m) engine/reference counts
    std::string elsewhere;  // the differing pixels that are not robust: (l,m)
};

Agreement compare(const GroundView& v, const GroundImage& truth,
                  const std::vector<int32_t>& counts) {
    Agreement a;
    a.pixels = static_cast<int>(counts.size());
    for (size_t i = 0; i < counts.size(); ++i) {
        const bool equal = ground_colour(counts[i]) == ground_colour(truth.centre[i]);
        a.all_equal += equal;
        if (!truth.robust[i]) {
            if (!equal)
                a.elsewhere += " (" + std::to_string(static_cast<int64_t>(i) % v.columns) + "," +
                               std::to_string(static_cast<int64_t>(i) / v.columns) + ")";
            continue;
        }
        ++a.robust;
        a.robust_equal += equal;
        if (!equal)
            a.where += " (" + std::to_string(static_cast<int64_t>(i) % v.columns) + "," +
                       std::to_string(static_cast<int64_t>(i) / v.columns) + ") " +
                       std::to_string(counts[i]) + "/" + std::to_string(truth.centre[i]);
    }
    return a;
}

// Pixels of the largest 4-connected region of one count: a glitch shows as a flat patch.
int largest_uniform_region(const std::vector<int32_t>& counts, int64_t columns) {
    const auto n = static_cast<int64_t>(counts.size());
    std::vector<char> seen(counts.size());
    int largest = 0;
    std::vector<int64_t> stack;
    for (int64_t start = 0; start < n; ++start) {
        if (seen[static_cast<size_t>(start)]) continue;
        int size = 0;
        stack.assign(1, start);
        seen[static_cast<size_t>(start)] = 1;
        while (!stack.empty()) {
            const int64_t i = stack.back();
            stack.pop_back();
            ++size;
            const int64_t l = i % columns;
            for (const int64_t j :
                 {i - columns, i + columns, l > 0 ? i - 1 : -1, l + 1 < columns ? i + 1 : -1}) {
                if (j < 0 || j >= n || seen[static_cast<size_t>(j)] ||
                    counts[static_cast<size_t>(j)] != counts[static_cast<size_t>(i)])
                    continue;
                seen[static_cast<size_t>(j)] = 1;
                stack.push_back(j);
            }
        }
        largest = std::max(largest, size);
    }
    return largest;
}

// Pixels whose count the two histograms do not share.
int histogram_difference(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    std::map<int32_t, int> h;
    for (int32_t v : a) ++h[v];
    for (int32_t v : b) --h[v];
    int differ = 0;
    for (const auto& [count, d] : h) differ += std::abs(d);
    return differ / 2;
}

void report(const char* name, const char* what, const Agreement& a) {
    std::printf("%-24s %-8s robust %d/%d equal (%.2f %%), all %d/%d (%.2f %%)%s%s\n", name, what,
                a.robust_equal, a.robust, 100.0 * a.robust_equal / a.robust, a.all_equal, a.pixels,
                100.0 * a.all_equal / a.pixels,
                a.where.empty() ? "" : "; differ:", a.where.c_str());
    if (!a.elsewhere.empty())
        std::printf("%-24s %-8s non-robust pixels that differ:%s\n", name, what,
                    a.elsewhere.c_str());
}

// A view of `columns` x `rows` at width 10^-depth about the point.
GroundView about(bool julia, const std::pair<std::string, std::string>& point, int depth,
                 int64_t last, int64_t columns = 64, int64_t rows = 40) {
    GroundView v;
    v.julia = julia;
    if (julia) {
        v.jre = -0.75;
        v.jim = 0.2;
    }
    v.cx = point.first;
    v.cy = point.second;
    v.width = "1e-" + std::to_string(depth);
    v.columns = columns;
    v.rows = rows;
    v.last = last;
    return v;
}

const std::pair<std::string, std::string>& misiurewicz_4_1() {
    static const auto p = misiurewicz_point(-0.1011, 0.9563, 4, 1, 1100);
    return p;
}
const std::pair<std::string, std::string>& julia_point() {
    static const auto p = julia_fixed_point(-0.75, 0.2, 1100);
    return p;
}
const std::pair<std::string, std::string> point_i{"0", "1"};
// The nucleus of the period-3 bulb: its orbit returns to exactly 0, where pixels that follow
// it lose their precision unless they rebase.
const std::pair<std::string, std::string>& rabbit_nucleus() {
    static const auto p = nucleus(-0.1226, 0.7449, 3, 40);
    return p;
}

// The whole period-3 bulb about its nucleus.
GroundView rabbit_view() {
    GroundView v = about(false, rabbit_nucleus(), 0, 999);
    v.width = "0.5";
    return v;
}

class DeepGroundTruth : public testing::TestWithParam<DepthCase> {};
class DeepGroundTruthLong : public testing::TestWithParam<DepthCase> {
protected:
    void SetUp() override {
        const char* long_tests = std::getenv("FPLOT_LONG_TESTS");
        if (long_tests == nullptr || std::string(long_tests) != "1")
            GTEST_SKIP() << "a long test: set FPLOT_LONG_TESTS=1";
    }
};

// Whether the reference shows structure at its depth: a view of few colours would prove little.
bool shows_structure(const DepthCase& c, const GroundImage& truth) {
    const std::set<int32_t> distinct(truth.centre.begin(), truth.centre.end());
    std::printf("%-24s reference: %zu distinct counts, %d .. %d\n", c.name, distinct.size(),
                *distinct.begin(), *distinct.rbegin());
    return distinct.size() >= 12u;
}

// The engine's counts `what` of a case against its reference: no glitch (no flat patch larger
// than the reference's, the same counts as often) and the robust pixels' colours.
void check_counts(const DepthCase& c, const GroundImage& truth, const std::vector<int32_t>& counts,
                  const char* what) {
    const Agreement a = compare(c.view, truth, counts);
    report(c.name, what, a);
    const int reference_flat = largest_uniform_region(truth.centre, c.view.columns);
    const int flat = largest_uniform_region(counts, c.view.columns);
    const int moved = histogram_difference(counts, truth.centre);
    std::printf("%-24s largest uniform region %d (reference %d), histogram differs at %d\n", c.name,
                flat, reference_flat, moved);
    EXPECT_LE(flat, reference_flat + a.pixels / 200) << c.name;
    EXPECT_LE(moved, a.pixels / 200) << c.name;
    ASSERT_GT(a.robust, a.pixels / 2) << "too few robust pixels to judge";
    EXPECT_GE(a.robust_equal, 0.995 * a.robust) << c.name << " " << what << a.where;
}

void check_against_ground_truth(const DepthCase& c) {
    const GroundImage truth = ground_truth(c.view);
    ASSERT_TRUE(shows_structure(c, truth));
    for (const bool bla : {false, true})
        check_counts(c, truth, engine_counts(c.view, bla), bla ? "BLA" : "no BLA");
}

TEST_P(DeepGroundTruth, RobustPixelsHaveTheReferenceColourWithAndWithoutBla) {
    check_against_ground_truth(GetParam());
}

// Counts of the view's pixels by count(x, y) at the plane points fplot-render's
// --center/--width mapping gives them in double.
template <class Count>
std::vector<int32_t> at_double_points(const GroundView& v, Count count) {
    const double width = std::stod(v.width), cx = std::stod(v.cx), cy = std::stod(v.cy);
    const double unit = static_cast<double>(v.columns) / width;
    const double zx = static_cast<double>(v.columns) / 2.0 - cx * unit;
    const double zy = static_cast<double>(v.rows) / 2.0 + cy * unit;
    std::vector<int32_t> counts;
    for (int64_t m = 0; m < v.rows; ++m) {
        for (int64_t l = 0; l < v.columns; ++l) {
            const uint16_t r =
                count((static_cast<double>(l) - zx) / unit, (zy - static_cast<double>(m)) / unit);
            counts.push_back(r == REC_INTERIOR ? -1 : r);
        }
    }
    return counts;
}

// The double path's counts of the same pixels.
std::vector<int32_t> double_path_counts(const GroundView& v) {
    return at_double_points(v, [&](double x, double y) {
        return mandel_count(x, y, v.th, static_cast<int>(v.last + 1));
    });
}

// Where doubles still resolve the pixels but long orbits near the boundary are chaotic, the
// engine is no less exact than the double path: on the robust pixels and over all of them.
TEST(DeepGroundTruthShallow, NoLessExactThanTheDoublePath) {
    for (const char* width : {"5e-5", "5e-7"}) {
        GroundView v;
        v.cx = "-0.7436438870371587";
        v.cy = "0.1318259042053120";
        v.width = width;
        v.last = 9999;
        const GroundImage truth = ground_truth(v);
        const Agreement engine = compare(v, truth, engine_counts(v, true));
        const Agreement doubles = compare(v, truth, double_path_counts(v));
        report(width, "engine", engine);
        report(width, "double", doubles);
        EXPECT_GE(engine.robust_equal, doubles.robust_equal) << width;
        EXPECT_GE(engine.all_equal, doubles.all_equal) << width;
    }
}

// The name of a case as a test name.
std::string test_name(const testing::TestParamInfo<DepthCase>& param) {
    std::string name;
    for (const char* p = param.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// The deepest cases are smaller, so that the whole suite costs about a minute of two cores.
INSTANTIATE_TEST_SUITE_P(
    Depths, DeepGroundTruth,
    testing::Values(DepthCase{"M i 1e-20", about(false, point_i, 20, 999)},
                    DepthCase{"M i 1e-50", about(false, point_i, 50, 999)},
                    DepthCase{"M i 1e-100", about(false, point_i, 100, 1999)},
                    DepthCase{"M i 1e-300", about(false, point_i, 300, 9999, 48, 30)},
                    DepthCase{"M i 1e-1000", about(false, point_i, 1000, 9999, 20, 12)},
                    DepthCase{"M M4,1 1e-20", about(false, misiurewicz_4_1(), 20, 999)},
                    DepthCase{"M M4,1 1e-50", about(false, misiurewicz_4_1(), 50, 999)},
                    DepthCase{"M M4,1 1e-100", about(false, misiurewicz_4_1(), 100, 1999, 32, 20)},
                    DepthCase{"M rabbit", rabbit_view()},
                    DepthCase{"J fixed 1e-20", about(true, julia_point(), 20, 999)},
                    DepthCase{"J fixed 1e-50", about(true, julia_point(), 50, 999)},
                    DepthCase{"J fixed 1e-100", about(true, julia_point(), 100, 1999)},
                    DepthCase{"J fixed 1e-300", about(true, julia_point(), 300, 9999, 48, 30)},
                    DepthCase{"J fixed 1e-1000", about(true, julia_point(), 1000, 9999, 20, 12)}),
    test_name);

// Views in which the orbits of many pixels pass far closer to 0 than the reference's does, so
// that their deltas cancel the reference nearly to the last bit: a pixel that did not rebase
// onto the critical orbit there would carry on with a value that has lost its precision.
// For the Mandelbrot set, a minibrot near i of the period that puts it at the depth, found by
// Newton's method, lies inside the image off its centre (0.3 and 0.2 of the width from it);
// pixels about it return near 0 once every period. For a Julia set, the constant lies on the
// edge of the period-18 minibrot near i, so that 0 is the centre of a little Julia set of
// about 1e-6 in which orbits return near 0 every 18 steps; pulled back towards the repelling
// fixed point, copies of it lie at any depth, and the image holds one off its centre.
// At 1e-300 the deltas are in exponent form where the pixels pass near 0, so that view checks
// the rebase after exponent-form steps and the validity radii of BLA runs there.
GroundView off_nucleus(const NucleusNear& n, int depth) {
    GroundView v;
    v.width = "1e-" + std::to_string(depth);
    v.cx = decimal_plus(n.x, -0.3, v.width, depth + 40);
    v.cy = decimal_plus(n.y, -0.2, v.width, depth + 40);
    v.columns = 32;
    v.rows = 20;
    v.last = 9999;
    return v;
}

GroundView off_minibrot(int depth) {
    return off_nucleus(nucleus_near("0", "1", "1e-" + std::to_string(depth / 2), 1000, depth + 40),
                       depth);
}

constexpr double little_julia_re = -6.0719212682419949e-07, little_julia_im = 0.99999949928540122;

GroundView off_little_julia_set(int pullbacks) {
    const double little = 1e-6;
    const JuliaPullback p =
        julia_pullback(little_julia_re, little_julia_im, "3e-7", "2e-7", pullbacks, 60 + pullbacks);
    GroundView v;
    v.julia = true;
    v.jre = little_julia_re;
    v.jim = little_julia_im;
    v.cx = p.x;
    v.cy = p.y;
    char width[32];
    std::snprintf(width, sizeof width, "%.6e", little * std::pow(10.0, p.log10_scale));
    v.width = width;
    v.columns = 32;
    v.rows = 20;
    v.last = 9999;
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    NearZeroOffTheReference, DeepGroundTruth,
    testing::Values(DepthCase{"M off minibrot 1e-20", off_minibrot(20)},
                    DepthCase{"M off minibrot 1e-50", off_minibrot(50)},
                    DepthCase{"M off minibrot 1e-100", off_minibrot(100)},
                    DepthCase{"M off minibrot 1e-300", off_minibrot(300)},
                    DepthCase{"J off little Julia 2e-20", off_little_julia_set(30)},
                    DepthCase{"J off little Julia 8e-50", off_little_julia_set(94)},
                    DepthCase{"J off little Julia 1e-98", off_little_julia_set(200)}),
    test_name);

// Many minutes of CPU: run with FPLOT_LONG_TESTS=1. The slow orbits near a Misiurewicz point
// whose cycle repels weakly (8000 iterations at 1e-1000), and 100 000 iterations near the cusp
// of the main cardioid, where escape is slow.
TEST_P(DeepGroundTruthLong, RobustPixelsHaveTheReferenceColourWithAndWithoutBla) {
    check_against_ground_truth(GetParam());
}

GroundView near_cusp() {
    GroundView v;
    v.cx = "0.2500000012";
    v.cy = "0";
    v.width = "3e-11";
    v.columns = 32;
    v.rows = 20;
    v.last = 99999;
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Long, DeepGroundTruthLong,
    testing::Values(DepthCase{"M M4,1 1e-300", about(false, misiurewicz_4_1(), 300, 9999, 48, 30)},
                    DepthCase{"M M4,1 1e-1000",
                              about(false, misiurewicz_4_1(), 1000, 9999, 32, 20)},
                    DepthCase{"M i 1e-1000 64x40", about(false, point_i, 1000, 9999)},
                    DepthCase{"M cusp 100000", near_cusp()}),
    test_name);

// Power sums of the formula-driven sets (:MD and :JD of z^n + a, z^n - a, a - z^n) by the
// power engine, against the same MPFR iteration of each pixel. The places: Misiurewicz points
// of z^n + c (the critical orbit lands on a repelling fixed point after 3 steps), found by
// Newton's method, and for a Julia set of z^3 + a the repelling fixed point. The joins with
// a minus sign are conjugate to z^3 + c: c - z^3 = w^3 - i c with z = i w, z^3 - c at -c.
// Off a nucleus of z^3 + c near the Misiurewicz point at 1e-300 (as off_minibrot for z^2),
// orbits pass far closer to 0 than the reference's, with deltas in exponent form.
class DeepPowerGroundTruth : public testing::TestWithParam<DepthCase> {};

TEST_P(DeepPowerGroundTruth, RobustPixelsHaveTheReferenceColour) {
    const DepthCase& c = GetParam();
    const GroundImage truth = ground_truth(c.view);
    ASSERT_TRUE(shows_structure(c, truth));
    check_counts(c, truth, power_engine_counts(c.view), "power");
}

std::string negated(const std::string& x) { return x[0] == '-' ? x.substr(1) : "-" + x; }

// Misiurewicz point of z^3 + c with preperiod 3, whose fixed point repels by 1.76 (-0.2203,
// 1.1863), of z^4 + c by 3.45 (0.7265, 0.4842) and of z^5 + c by 2.06 (-0.8472, 0.7492).
const std::pair<std::string, std::string>& cubic_misiurewicz() {
    static const auto p = misiurewicz_point(-0.2203, 1.1863, 3, 1, 360, 3);
    return p;
}

GroundView power_view(int power, const std::pair<std::string, std::string>& point, int depth,
                      int64_t last) {
    GroundView v = about(false, point, depth, last, 32, 20);
    v.power = power;
    return v;
}

GroundView cubic_view(int depth, int64_t last) {
    return power_view(3, cubic_misiurewicz(), depth, last);
}

// c - z^3 about i c0 and z^3 - c about -c0, c0 the Misiurewicz point of z^3 + c.
GroundView cubic_joined(bool from, int depth) {
    const auto& [x, y] = cubic_misiurewicz();
    GroundView v = power_view(
        3, from ? std::pair{negated(y), x} : std::pair{negated(x), negated(y)}, depth, 999);
    (from ? v.power_sign : v.addend_sign) = -1;
    return v;
}

// The cubic Julia set of a = 0.4 + 0.55 i about its repelling fixed point near (-1.19, -0.17)
// (a fat set: the fixed point lies between an interior and the escaping points).
GroundView cubic_julia(int depth) {
    static const FixedPoint p = power_fixed_point(0.4, 0.55, 3, -0.8, -0.4, 360);
    GroundView v = about(true, {p.x, p.y}, depth, 1999, 32, 20);
    v.jre = 0.4;
    v.jim = 0.55;
    v.power = 3;
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    PowerSums, DeepPowerGroundTruth,
    testing::Values(
        DepthCase{"MD z^3 1e-20", cubic_view(20, 999)},
        DepthCase{"MD z^3 1e-50", cubic_view(50, 999)},
        DepthCase{"MD z^3 1e-300", cubic_view(300, 9999)},
        DepthCase{"MD u-z^3 1e-20", cubic_joined(true, 20)},
        DepthCase{"MD z^3-u 1e-50", cubic_joined(false, 50)},
        DepthCase{"MD z^4 1e-30",
                  power_view(4, misiurewicz_point(0.7265, 0.4842, 3, 1, 80, 4), 30, 999)},
        DepthCase{"MD z^5 1e-20",
                  power_view(5, misiurewicz_point(-0.8472, 0.7492, 3, 1, 80, 5), 20, 999)},
        DepthCase{"MD z^2 i 1e-50", power_view(2, point_i, 50, 999)},
        DepthCase{"MD z^2 off minibrot 1e-20",
                  [] {
                      GroundView v = off_minibrot(20);
                      v.power = 2;
                      return v;
                  }()},
        DepthCase{"MD z^3 off minibrot 1e-300",
                  [] {
                      const auto& [x, y] = cubic_misiurewicz();
                      GroundView v = off_nucleus(nucleus_near(x, y, "1e-225", 1000, 340, 3), 300);
                      v.power = 3;
                      v.last = 1999;
                      return v;
                  }()},
        DepthCase{"JD z^3 fixed 1e-20", cubic_julia(20)},
        DepthCase{"JD z^3 fixed 1e-50", cubic_julia(50)}),
    test_name);

// The double path of a power sum: formula_count of the compiled formula.
std::vector<int32_t> double_path_formula_counts(const GroundView& v, const char* formula) {
    evaluator_test::Code code;
    EXPECT_TRUE(evaluator_test::compile(formula, code)) << formula;
    const FormulaIteration it{code.pol.data(), code.n, 1, v.th, 1e-14, static_cast<int>(v.last)};
    return at_double_points(v, [&](double x, double y) {
        return formula_count(it, {0.0, 0.0}, {x, y}).record;
    });
}

// In the valley where the cubic set's period-2 bulb meets its main component (at 0.7698 i),
// whose orbits are long and chaotic, the power engine is no less exact than the double path.
TEST(DeepPowerGroundTruthShallow, NoLessExactThanTheDoublePath) {
    for (const char* width : {"5e-5", "5e-7"}) {
        GroundView v;
        v.cx = "0.02025";
        v.cy = "0.76965";
        v.width = width;
        v.columns = 48;
        v.rows = 30;
        v.last = 2999;
        v.power = 3;
        const GroundImage truth = ground_truth(v);
        const Agreement engine = compare(v, truth, power_engine_counts(v));
        const Agreement doubles = compare(v, truth, double_path_formula_counts(v, ":MD[z*z*z+u]"));
        report(width, "engine", engine);
        report(width, "double", doubles);
        EXPECT_GE(engine.robust_equal, doubles.robust_equal) << width;
        EXPECT_GE(engine.all_equal, doubles.all_equal) << width;
    }
}

}  // namespace
