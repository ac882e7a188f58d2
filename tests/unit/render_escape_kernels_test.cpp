// Tests of the row kernels: at every instruction-set level the processor has, each record of a
// row equals the one-pixel function's, with the same status flags raised; and a whole render
// draws and stores the same picture at every level.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "render/escape_interior.h"
#include "render/escape_kernels.h"
#include "render/imagefile.h"
#include "render/pixel_kernels.h"
#include "render/renderers.h"
#include "render/schedule.h"
#include "support/in_process.h"
#include "unit/render_fixture.h"

// Test names and messages show a level by its name.
void PrintTo(SimdLevel level, std::ostream* out) { *out << simd_level_name(level); }

namespace {

std::vector<SimdLevel> supported_levels() {
    std::vector<SimdLevel> levels;
    for (const SimdLevel level :
         {SimdLevel::scalar, SimdLevel::simd128, SimdLevel::avx2, SimdLevel::avx512})
        if (simd_level_supported(level)) levels.push_back(level);
    return levels;
}

// Sets a level for the scope of a test and restores the one chosen at start-up.
class LevelScope {
public:
    explicit LevelScope(SimdLevel level) : saved_(simd_level()) { set_simd_level(level); }
    ~LevelScope() { set_simd_level(saved_); }
    LevelScope(const LevelScope&) = delete;
    LevelScope& operator=(const LevelScope&) = delete;

private:
    SimdLevel saved_;
};

struct View {
    int32_t origin_x, origin_y, width_x, width_y;
};
constexpr View start_view = {200, 260, 60, 60};
constexpr View opening_view = {100, 80, 40, 40};
// 2^20 times the start view's scale, about a point of the boundary near (-0.7436, 0.1318).
constexpr View deep_view = {46786585, 8293965, 62914560, 62914560};

// A row of points: count columns from first of row m of the view.
struct RowCase {
    const char* name;
    View view;
    int m, first, count;
    int rplimit;
    double sikit;
};

// clang-format off
const RowCase row_cases[] = {
    // name                                   view          m    first count rp    sikit
    {"real axis through -2, 0.25 and 1",      start_view,   260,   1, 638, 1000,  2.0},
    {"upper bulbs",                           start_view,   222,   1, 638, 1000,  2.0},
    {"below the set",                         start_view,   300,   1, 638,   80,  2.0},
    {"one interior point",                    start_view,   260, 200,   1, 1000,  2.0},
    {"seven points across the cusp",          start_view,   260, 211,   7,   80,  2.0},
    {"seven points at the top of the set",    start_view,   194, 186,   7, 1000,  2.0},
    {"short limit",                           start_view,   250,   1, 638,   10,  2.0},
    {"one step at most",                      start_view,   250,   1, 638,    1,  2.0},
    {"nine points, limit 50",                 start_view,   255, 206,   9,   50,  2.0},
    {"thirty-three points, limit 50",         start_view,   262, 195,  33,   50,  2.0},
    {"limit 255",                             start_view,   222,   1, 638,  255,  2.0},
    {"radius not a number",                   start_view,   240,   1, 638,   80,  std::numeric_limits<double>::quiet_NaN()},
    {"radius infinite",                       start_view,   240,   1, 638,   80,  std::numeric_limits<double>::infinity()},
    {"no count left",                         start_view,   250,   1, 638,    0,  2.0},
    {"radius 0",                              start_view,   260,   1, 638,   80,  0.0},
    {"radius -2",                             start_view,   240,   1, 638,   80, -2.0},
    {"squared radius overflows",              start_view,   240,   1, 638,   80,  1e200},
    {"squared radius near the top",           start_view,   280,   1, 638,   80,  1e150},
    {"deep zoom",                             deep_view,    200,   1, 638, 1000,  2.0},
    {"deep zoom, seven points",               deep_view,    150, 300,   7, 1000,  2.0},
    {"opening area",                          opening_view,  80,   1, 198,   50,  2.0},
};
// clang-format on

std::vector<double> row_xs(const RowCase& c) {
    std::vector<double> xs;
    for (int l = c.first; l < c.first + c.count; ++l)
        xs.push_back(plane_x(l, c.view.origin_x, c.view.width_x));
    return xs;
}

// Runs the one-pixel function pixel(x, y, th, rplimit) over the points of c and the row kernel
// row(xs, n, y, th, rplimit, records) over the same row, each from clear status flags, and
// expects the same records and the same flags.
template <class Pixel, class Row>
void expect_row_equals_pixels(const RowCase& c, Pixel pixel, Row row) {
    const std::vector<double> xs = row_xs(c);
    const int n = static_cast<int>(xs.size());
    const double y = plane_y(c.m, c.view.origin_y, c.view.width_y);
    const double th = c.sikit * c.sikit;
    std::vector<uint16_t> expected(xs.size()), actual(xs.size(), 0x1234);
    std::feclearexcept(FE_ALL_EXCEPT);
    for (int i = 0; i < n; ++i) expected[static_cast<size_t>(i)] = pixel(xs[i], y, th, c.rplimit);
    const int expected_flags = std::fetestexcept(FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
    row(xs.data(), n, y, th, c.rplimit, actual.data());
    const int actual_flags = std::fetestexcept(FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actual_flags, expected_flags);
}

class RowKernels : public ::testing::TestWithParam<SimdLevel> {};

TEST_P(RowKernels, MandelbrotRowsEqualTheOnePixelCount) {
    const LevelScope scope(GetParam());
    ASSERT_EQ(simd_level(), GetParam());
    for (const RowCase& c : row_cases) {
        SCOPED_TRACE(c.name);
        expect_row_equals_pixels(c, mandel_count, mandel_row);
    }
}

TEST_P(RowKernels, JuliaRowsEqualTheOnePixelCount) {
    const LevelScope scope(GetParam());
    const double constants[][2] = {{-0.75, 0.2}, {-0.123, 0.745}, {0.285, 0.01}};
    for (const RowCase& c : row_cases) {
        for (const auto& k : constants) {
            SCOPED_TRACE(std::string(c.name) + ", constant " + std::to_string(k[0]));
            expect_row_equals_pixels(
                c,
                [&](double x, double y, double th, int rplimit) {
                    return julia_count(x, y, k[0], k[1], th, rplimit);
                },
                [&](const double* xs, int n, double y, double th, int rplimit, uint16_t* records) {
                    julia_row(xs, n, y, k[0], k[1], th, rplimit, records);
                });
        }
    }
}

// Points whose counts are known: the real axis at the default radius.
TEST_P(RowKernels, KnownPointsOfTheRealAxis) {
    const LevelScope scope(GetParam());
    const double xs[] = {1.0, -2.0, 0.0, 0.25, -0.75, 2.0, 0.26, -1.0, 3.0};
    uint16_t records[9] = {};
    mandel_row(xs, 9, 0.0, 4.0, 100, records);
    // 1: iterates 1, 2, 5; -2: |z|^2 stays 4; 2: iterates 2, 6; 3: |z_1|^2 = 9 > 4.
    const uint16_t expected[9] = {2,
                                  REC_INTERIOR,
                                  REC_INTERIOR,
                                  REC_INTERIOR,
                                  REC_INTERIOR,
                                  1,
                                  mandel_count(0.26, 0.0, 4.0, 100),
                                  REC_INTERIOR,
                                  0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(records[i], expected[i]) << "x = " << xs[i];
    EXPECT_GT(expected[6], 10);  // a slow escape just outside the cusp
    EXPECT_LT(expected[6], 100);
}

// Points that finish at the same step, at the first step and at the limit, repeated across
// many vectors: the same records and flags as the one-pixel function.
TEST_P(RowKernels, PointsFinishingTogether) {
    const LevelScope scope(GetParam());
    const double kinds[] = {1.0, 3.0, -2.0, 0.26, 0.0, 2.0};
    for (const int rplimit : {1, 2, 3, 50, 300}) {
        for (const int copies : {1, 8, 40}) {
            std::vector<double> xs;
            for (const double x : kinds)
                for (int k = 0; k < copies; ++k) xs.push_back(x);
            const int n = static_cast<int>(xs.size());
            std::vector<uint16_t> expected(xs.size()), actual(xs.size(), 0x1234);
            std::feclearexcept(FE_ALL_EXCEPT);
            for (int i = 0; i < n; ++i)
                expected[static_cast<size_t>(i)] =
                    mandel_count(xs[static_cast<size_t>(i)], 0.0, 4.0, rplimit);
            const int expected_flags = std::fetestexcept(FE_ALL_EXCEPT);
            std::feclearexcept(FE_ALL_EXCEPT);
            mandel_row(xs.data(), n, 0.0, 4.0, rplimit, actual.data());
            const int actual_flags = std::fetestexcept(FE_ALL_EXCEPT);
            EXPECT_EQ(actual, expected) << "limit " << rplimit << ", " << copies << " copies";
            EXPECT_EQ(actual_flags, expected_flags) << "limit " << rplimit << ", " << copies;
        }
    }
}

// Rows whose first points have orbits exact in binary fractions (no inexact flag), followed
// sooner or later by one whose orbit is not: the vector rows, which compute steps past a
// point's end, must raise inexact exactly when the one-pixel loop does, whether they find it
// among the first points they try or must compute the row again.
TEST_P(RowKernels, ExactOrbitsBeforeAnInexactOne) {
    const LevelScope scope(GetParam());
    for (const int exact_first : {0, 1, 7, 8, 9, 40}) {
        for (const double last : {0.26, 1.0}) {
            std::vector<double> xs(static_cast<size_t>(exact_first), 1.0);
            xs.push_back(-2.0);
            xs.push_back(last);
            const int n = static_cast<int>(xs.size());
            std::vector<uint16_t> expected(xs.size()), actual(xs.size(), 0x1234);
            std::feclearexcept(FE_ALL_EXCEPT);
            for (int i = 0; i < n; ++i)
                expected[static_cast<size_t>(i)] =
                    mandel_count(xs[static_cast<size_t>(i)], 0.0, 4.0, 50);
            const int expected_flags = std::fetestexcept(FE_ALL_EXCEPT);
            std::feclearexcept(FE_ALL_EXCEPT);
            mandel_row(xs.data(), n, 0.0, 4.0, 50, actual.data());
            const int actual_flags = std::fetestexcept(FE_ALL_EXCEPT);
            std::feclearexcept(FE_ALL_EXCEPT);
            EXPECT_EQ(actual, expected) << exact_first << " exact points, then " << last;
            EXPECT_EQ(actual_flags, expected_flags)
                << exact_first << " exact points, then " << last;
#if defined(FE_INEXACT)
            // The fixture itself: the orbit of 0.26 is inexact, those of 1 and -2 are not
            // (WebAssembly keeps no inexact flag).
            EXPECT_EQ(expected_flags != 0, last == 0.26);
#endif
        }
    }
}

// Flags raised before a row stay raised, whatever the row raises itself (where the machine has
// status flags: WebAssembly has none).
#if defined(FE_DIVBYZERO) && defined(FE_UNDERFLOW)
TEST_P(RowKernels, EarlierFlagsAreKept) {
    const LevelScope scope(GetParam());
    const double xs[] = {0.1, 0.2, 0.3};
    uint16_t records[3] = {};
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_DIVBYZERO | FE_UNDERFLOW);
    mandel_row(xs, 3, 0.0, 4.0, 50, records);
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_UNDERFLOW), FE_DIVBYZERO | FE_UNDERFLOW);
    std::feclearexcept(FE_ALL_EXCEPT);
}
#endif

// An empty row touches nothing.
TEST_P(RowKernels, EmptyRowWritesNothing) {
    const LevelScope scope(GetParam());
    uint16_t record = 0x4321;
    const double x = 5.0;
    mandel_row(&x, 0, 0.0, 4.0, 100, &record);
    julia_row(&x, 0, 0.0, -0.75, 0.2, 4.0, 100, &record);
    EXPECT_EQ(record, 0x4321);
}

// The vector Mandelbrot rows leave out points of the main cardioid and of the period-2 disc
// that they prove never to escape. Rows across both shapes, their margins, the axes and tiny
// components, at short limits (group engine) and long ones (lane engine): each record and the
// row's flags must be those of the one-pixel loop.
std::vector<double> spread(double from, double to, int count) {
    std::vector<double> xs;
    for (int k = 0; k < count; ++k) xs.push_back(from + (to - from) * k / (count - 1));
    return xs;
}

// count points spaced by step about x.
std::vector<double> around(double x, double step, int count) {
    std::vector<double> xs;
    for (int k = -count / 2; k <= count / 2; ++k) xs.push_back(x + step * k);
    return xs;
}

// |mu| of the point c of the main cardioid, c = mu/2 - mu^2/4 (beyond 1 outside it).
long double cardioid_multiplier(long double x, long double y) {
    const std::complex<long double> c(x, y);
    return std::abs(1.0L - std::sqrt(1.0L - 4.0L * c));
}

// The x between inside and outside where row y crosses the cardioid's curve |mu| = r.
double cardioid_crossing(double y, double inside, double outside, long double r) {
    long double in = inside, out = outside;
    for (int k = 0; k < 100; ++k) {
        const long double mid = (in + out) / 2;
        (cardioid_multiplier(mid, y) <= r ? in : out) = mid;
    }
    return static_cast<double>(in);
}

struct InteriorRow {
    std::string name;
    double y;
    std::vector<double> xs;
    double th;
    std::vector<int> rplimits;
};

std::vector<InteriorRow> interior_rows() {
    const std::vector<int> limits = {1, 3, 9, 50, 256, 257, 2000};
    const double subnormal = std::numeric_limits<double>::denorm_min() * 3;
    std::vector<InteriorRow> rows = {
        {"real axis from -2 to 0.5", 0.0, spread(-2.0, 0.5, 1001), 4.0, limits},
        {"imaginary axis and tiny x",
         0.3,
         {0.0, -0.0, 0x1p-401, -0x1p-401, 0x1p-400, 0x1p-399, subnormal, 1e-200, 0.1},
         4.0,
         limits},
        {"tiny x on the real axis",
         0.0,
         {0x1p-401, -0x1p-401, 0x1p-399, subnormal, -subnormal, 1e-310, 0x1p-1000, 0.0, -0.0},
         4.0,
         limits},
        // Exact orbits: 0 and -1 (skipped) and 1 and 3 (escaping) raise no inexact; -0.5
        // raises it only after its seventh step.
        {"exact orbits only", 0.0, {0.0, -1.0, 1.0, 3.0, -1.0, 0.0}, 4.0, limits},
        {"an orbit exact for seven steps",
         0.0,
         {-1.0, -0.5, 1.0, 0.0, 3.0},
         4.0,
         {1, 3, 7, 8, 9, 10, 50, 300}},
        {"points far out",
         0.1,
         {1e300, -1e300, 1e200, -3.0, 3.0, 1.9999, -1.9999, -0.2},
         4.0,
         limits},
    };
    for (const double y : {0.05, 0.2, 0.4, 0.6, 0.64, -0.25})
        rows.push_back(
            {"row across the set at " + std::to_string(y), y, spread(-1.5, 0.5, 640), 4.0, limits});
    // Components near 2^-400, the bound of the underflow proof, and a subnormal one: rows of
    // interior points only, where the one-pixel loop may raise underflow.
    for (const double y : {0x1p-401, -0x1p-401, 0x1p-400, 0x1p-399, subnormal, 1e-310})
        rows.push_back({"interior points at a tiny y", y, spread(-0.7, 0.2, 64), 4.0, limits});
    // Radii below 2, where points of the disc and the cardioid escape.
    for (const double th : {1.0, 2.25, 3.99, std::numeric_limits<double>::infinity()})
        rows.push_back({"radius^2 " + std::to_string(th), 0.1, spread(-1.3, 0.3, 200), th, limits});
    // The margins themselves at the longest limits: points a few units of 2^-30 about where
    // the rows cross the cardioid's curves |mu| = 0.98 and 1 and the disc's circles
    // |c + 1| = 0.245 and 1/4.
    const std::vector<int> long_limits = {255, 10000, 60000};
    for (const double y : {0.0, 0.1, 0.2, 0.5}) {
        for (const long double r : {0.98L, 1.0L}) {
            rows.push_back({"cardioid's left curve at " + std::to_string(y), y,
                            around(cardioid_crossing(y, -0.3, -1.0, r), 0x1p-30, 33), 4.0,
                            long_limits});
            rows.push_back({"cardioid's right curve at " + std::to_string(y), y,
                            around(cardioid_crossing(y, -0.3, 0.5, r), 0x1p-30, 33), 4.0,
                            long_limits});
        }
    }
    for (const double y : {0.0, 0.1, 0.2}) {
        for (const double radius : {0.245, 0.25}) {
            const double half = std::sqrt(radius * radius - y * y);
            for (const double x : {-1.0 - half, -1.0 + half})
                rows.push_back({"disc's circle at " + std::to_string(y), y, around(x, 0x1p-30, 33),
                                4.0, long_limits});
        }
    }
    return rows;
}

TEST_P(RowKernels, InteriorPointsLeftOutGiveTheOnePixelRecordsAndFlags) {
    const LevelScope scope(GetParam());
    for (const InteriorRow& row : interior_rows()) {
        for (const int rplimit : row.rplimits) {
            SCOPED_TRACE(row.name + ", limit " + std::to_string(rplimit));
            const int n = static_cast<int>(row.xs.size());
            std::vector<uint16_t> expected(row.xs.size()), actual(row.xs.size(), 0x1234);
            std::feclearexcept(FE_ALL_EXCEPT);
            for (int i = 0; i < n; ++i)
                expected[static_cast<size_t>(i)] =
                    mandel_count(row.xs[static_cast<size_t>(i)], row.y, row.th, rplimit);
            const int expected_flags = std::fetestexcept(FE_ALL_EXCEPT);
            std::feclearexcept(FE_ALL_EXCEPT);
            mandel_row(row.xs.data(), n, row.y, row.th, rplimit, actual.data());
            const int actual_flags = std::fetestexcept(FE_ALL_EXCEPT);
            std::feclearexcept(FE_ALL_EXCEPT);
            EXPECT_EQ(actual, expected);
            EXPECT_EQ(actual_flags, expected_flags);
        }
    }
}

// The vector levels give the interior test only the columns that the shapes reach at the
// row's height, and rows beyond that height none: they must take out exactly the points that
// the test of every point (the scalar level's) takes, on dense rows near the ends of the reach
// in height, across it in x, and about the margins' curves, where the points taken lie
// closest to those ends. Beyond the height the test takes no point at all.
TEST_P(RowKernels, TheShapesReachHoldsEveryPointTheTestTakes) {
    struct Split {
        int rest;
        std::vector<uint16_t> records;
        std::vector<double> xs;
        std::vector<int32_t> index;
    };
    const auto split = [](const std::vector<double>& xs, double y, SimdLevel level) {
        const LevelScope scope(level);
        const int n = static_cast<int>(xs.size());
        Split out{0, std::vector<uint16_t>(xs.size(), 0x1234), std::vector<double>(xs.size() + 16),
                  std::vector<int32_t>(xs.size() + 16)};
        out.rest = split_interior(xs.data(), n, y, REC_INTERIOR, out.records.data(), out.xs.data(),
                                  out.index.data());
        out.xs.resize(static_cast<size_t>(out.rest));
        out.index.resize(static_cast<size_t>(out.rest));
        return out;
    };
    std::vector<std::pair<double, std::vector<double>>> rows;
    for (const double y : {0.0, 1e-3, 0.1, 0.2, 0.244, 0.245, 0.2499, 0.25, 0.2501, 0.3, 0.5, 0.6,
                           0.62, 0.63, 0.64, 0.6495, 0.65, -0.2, -0.63})
        rows.push_back({y, spread(-1.3, 0.45, 3501)});
    for (const double y : {0.0, 0.1, 0.2, 0.5}) {
        for (const double from : {-1.0, 0.5})
            rows.push_back({y, around(cardioid_crossing(y, -0.3, from, 0.98L), 0x1p-30, 33)});
    }
    for (const double y : {0.0, 0.1, 0.2, 0.24}) {
        const double half = std::sqrt(0.245 * 0.245 - y * y);
        for (const double x : {-1.0 - half, -1.0 + half})
            rows.push_back({y, around(x, 0x1p-30, 33)});
    }
    for (const double y : {0.6501, 0.66, 0.7, 0.9, -0.651})
        rows.push_back({y, spread(-1.3, 0.45, 3501)});
    int taken = 0;
    for (const auto& [y, xs] : rows) {
        SCOPED_TRACE("y " + std::to_string(y) + " from x " + std::to_string(xs.front()));
        const Split every = split(xs, y, SimdLevel::scalar), level = split(xs, y, GetParam());
        taken += every.rest < static_cast<int>(xs.size());
        if (!interior_skip_allowed(4.0, y)) {
            EXPECT_EQ(every.rest, static_cast<int>(xs.size())) << "a row that skips the test";
            continue;
        }
        EXPECT_EQ(level.rest, every.rest);
        EXPECT_EQ(level.index, every.index);
        EXPECT_EQ(level.xs, every.xs);
        EXPECT_EQ(level.records, every.records);
    }
    // Most rows hold points the test takes, so the comparison is not between empty sets.
    EXPECT_GT(taken, static_cast<int>(rows.size()) / 2);
}

// The fixture: the rows hold points the interior test takes (whole rows of interior points)
// and flags it must not lose: inexact alone in some rows, none in others, underflow in some.
TEST(InteriorRows, TheFixtureHoldsEveryKindOfFlags) {
    bool none = false, interior = false;
    [[maybe_unused]] bool underflow = false;  // WebAssembly keeps no underflow flag
    for (const InteriorRow& row : interior_rows()) {
        std::feclearexcept(FE_ALL_EXCEPT);
        bool all_interior = true;
        for (const double x : row.xs)
            all_interior &= mandel_count(x, row.y, row.th, 50) == REC_INTERIOR;
        const int flags = std::fetestexcept(FE_ALL_EXCEPT);
        std::feclearexcept(FE_ALL_EXCEPT);
        none |= flags == 0;
        interior |= all_interior && row.xs.size() > 32;
#if defined(FE_UNDERFLOW)
        underflow |= all_interior && (flags & FE_UNDERFLOW) != 0;
#endif
    }
    EXPECT_TRUE(none);
#if defined(FE_UNDERFLOW)
    EXPECT_TRUE(underflow);
#endif
    EXPECT_TRUE(interior);
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, RowKernels, ::testing::ValuesIn(supported_levels()),
                         [](const ::testing::TestParamInfo<SimdLevel>& level_info) {
                             return std::string(simd_level_name(level_info.param));
                         });

TEST(SimdLevels, ScalarIsAlwaysThereAndAnUnsupportedLevelIsRefused) {
    EXPECT_TRUE(simd_level_supported(SimdLevel::scalar));
    EXPECT_TRUE(simd_level_supported(simd_level()));
    const SimdLevel before = simd_level();
    for (const SimdLevel level : {SimdLevel::avx2, SimdLevel::avx512}) {
        set_simd_level(level);
        EXPECT_EQ(simd_level(), simd_level_supported(level) ? level : before);
        set_simd_level(before);
    }
    EXPECT_STREQ(simd_level_name(SimdLevel::avx512), "avx512");
    EXPECT_STREQ(simd_level_name(SimdLevel::avx2), "avx2");
    EXPECT_STREQ(simd_level_name(SimdLevel::scalar), "scalar");
}

// A whole render at each level: the same framebuffer and the same image file.
class LevelRenders : public render_test::RenderArea {
protected:
    struct Picture {
        std::vector<int> pixels;
        std::vector<uint8_t> file;
    };

    static Picture render(SimdLevel level, void (*renderer)(int32_t, int32_t, int32_t, int32_t)) {
        const LevelScope scope(level);
        fill_area(render_test::kUntouched);
        renderer(start_view.origin_x, start_view.origin_y, start_view.width_x, start_view.width_y);
        Picture p;
        for (int m = 0; m < Tate; ++m)
            for (int l = 0; l < Yoko; ++l) p.pixels.push_back(getpixel(l, m));
        std::fflush(Fdt);
        std::fseek(Fdt, 0, SEEK_END);
        p.file.resize(static_cast<size_t>(std::ftell(Fdt)));
        std::rewind(Fdt);
        EXPECT_EQ(std::fread(p.file.data(), 1, p.file.size(), Fdt), p.file.size());
        return p;
    }
};

TEST_F(LevelRenders, WholeRendersAreTheSameAtEveryLevel) {
    ASSERT_TRUE(in_process::open_headless_display());
    for (const char* formula : {":M+rp(200)", ":J+rp(200)+k(12)"}) {
        SCOPED_TRACE(formula);
        ASSERT_TRUE(in_process::compile_y1(formula));
        openflg = 0;
        auto* renderer = FRACTAL == 1 ? dr_mandel : dr_julia;
        const Picture scalar = render(SimdLevel::scalar, renderer);
        ASSERT_EQ(scalar.file.size(), 16u * 32000u);
        ASSERT_TRUE(last_render_complete());
        for (const SimdLevel level : supported_levels()) {
            SCOPED_TRACE(simd_level_name(level));
            const Picture p = render(level, renderer);
            EXPECT_TRUE(last_render_complete());
            EXPECT_TRUE(p.pixels == scalar.pixels);
            EXPECT_TRUE(p.file == scalar.file);
        }
    }
}

}  // namespace
