// Intersections of two compiled functions: crosp in one step, the two-pass search over the
// range into Xcrs, and the snapping of the cursor to a listed intersection (findrt).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "formula/compiler.h"
#include "formula/params.h"
#include "fpfault/errflags.h"
#include "graph/crossings.h"
#include "services/state.h"

namespace {

constexpr double near_zero = 1.1920928955078125e-07;  // 2^-23
constexpr double pi = 3.141592653589793;

void compile(const char* y1, const char* y2) {
    FRACTAL = 0;
    FUNCERR = ERR = DENOMIERR = OVER_flow = HADANERR = 0;
    adjfunc(y1, Func1);
    F1sp = repoland(Func1, F1pol, 0);
    adjfunc(y2, Func2);
    F2sp = repoland(Func2, F2pol, 0);
    ASSERT_EQ(FUNCERR, 0) << y1 << " / " << y2;
}

// The listed x values, in order.
std::vector<double> listed() {
    std::vector<double> xs;
    for (int i = 1; i < 30 && Xcrs[i] != 1000.0; ++i) xs.push_back(Xcrs[i]);
    return xs;
}

std::string shown(int i) {
    char text[40];
    std::snprintf(text, sizeof text, "x%02d=%7.4f", i, Xcrs[i]);
    return text;
}

void search(const char* y1, const char* y2, int a, int b) {
    compile(y1, y2);
    lmt1 = a;
    lmt2 = b;
    ASSERT_TRUE(search_crossings());
}

TEST(GraphCrossings, CubicHasExactlyItsThreeRoots) {
    search("x^3-5*x^2+2*x+8", "0", -10, 10);
    EXPECT_EQ(Xcrs[0], 0.0);
    ASSERT_EQ(listed().size(), 3u);
    EXPECT_EQ(shown(1), "x01=-1.0000");
    EXPECT_EQ(shown(2), "x02= 2.0000");
    EXPECT_EQ(shown(3), "x03= 4.0000");
    for (int i = 4; i < 30; ++i) EXPECT_EQ(Xcrs[i], 1000.0);
}

TEST(GraphCrossings, LineThroughTheOrigin) {
    search("x", "0", -1, 1);
    const auto xs = listed();
    ASSERT_EQ(xs.size(), 1u);
    EXPECT_LT(std::fabs(xs[0]), near_zero);
}

TEST(GraphCrossings, EmptyListsAreMarked) {
    struct Case {
        const char *y1, *y2;
        int a, b;
    } cases[] = {
        {"x", "0", 0, 1},           // on the lower end: both passes start on a zero
        {"100*100*x", "0", -1, 1},  // the difference jumps by 200 within one step
        {"x^2+1", "0", -10, 10},    // never crosses
        {"1/x", "0", -1, 1},        // a pole is a break, not a crossing
    };
    for (const Case& c : cases) {
        search(c.y1, c.y2, c.a, c.b);
        EXPECT_EQ(Xcrs[0], 1.0) << c.y1;
        EXPECT_TRUE(listed().empty()) << c.y1 << " lists " << Xcrs[1];
    }
}

TEST(GraphCrossings, TangentCrossesOnlyAtItsZerosNotAtItsPoles) {
    search("tan(x)", "0", -10, 10);
    const auto xs = listed();
    ASSERT_EQ(xs.size(), 7u);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        EXPECT_NEAR(xs[i], (static_cast<double>(i) - 3.0) * pi, 1e-6);
    }
}

TEST(GraphCrossings, TheListHoldsTheFirst29InScanOrder) {
    search("sin(10*x)", "0", -10, 10);
    ASSERT_NE(Xcrs[29], 1000.0);
    const auto xs = listed();
    ASSERT_EQ(xs.size(), 29u);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        EXPECT_NEAR(xs[i], (static_cast<double>(i) - 31.0) * pi / 10.0, 1e-5) << i;
    }
}

TEST(GraphCrossings, ThePassWithMoreCrossingsWins) {
    // Roots 0.01 and 0.025 fall into separate steps of 0.02 but into one step of 0.03.
    search("(x-0.01)*(x-0.025)", "0", 0, 1);
    auto xs = listed();
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_NEAR(xs[0], 0.01, 1e-4);
    EXPECT_NEAR(xs[1], 0.025, 1e-4);
    // Roots 0.085 and 0.095 share the step 0.08..0.10 but not the steps of 0.03.
    search("(x-0.085)*(x-0.095)", "0", 0, 1);
    xs = listed();
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_NEAR(xs[0], 0.085, 1e-4);
    EXPECT_NEAR(xs[1], 0.095, 1e-4);
}

TEST(GraphCrossings, CrospInOneStep) {
    compile("x", "0");
    EXPECT_LT(std::fabs(crosp(-0.01, 0.02)), near_zero);
    EXPECT_EQ(ERR, 0);
    EXPECT_EQ(crosp(0.0, 0.02), 1000.0);  // an end exactly on zero is no change of sign
    EXPECT_EQ(ERR, 1);
    EXPECT_EQ(crosp(0.5, 0.02), 1000.0);
    EXPECT_EQ(ERR, 1);
    EXPECT_EQ(HADANERR, 0);

    compile("100*100*x", "0");
    EXPECT_EQ(crosp(-0.01, 0.02), 1000.0);
    EXPECT_EQ(HADANERR, 1);

    compile("tan(x)", "0");
    EXPECT_EQ(crosp(pi / 2 - 0.01, 0.02), 1000.0);
    EXPECT_EQ(HADANERR, 1);
    EXPECT_NEAR(crosp(pi - 0.013, 0.02), pi, 2e-7);
    EXPECT_EQ(HADANERR, 0);

    compile("sqrt(x)-0.5", "0");
    EXPECT_EQ(crosp(-0.01, 0.02), 1000.0);
    EXPECT_EQ(ERR, 1);
    EXPECT_NEAR(crosp(0.24, 0.02), 0.25, 2e-7);

    compile("x^2", "1");  // y_2 - y_1 = 1 - x^2: both roots, either side
    EXPECT_NEAR(crosp(0.99, 0.02), 1.0, 2e-7);
    EXPECT_NEAR(crosp(-1.013, 0.03), -1.0, 2e-7);
}

class GraphFindrt : public ::testing::Test {
protected:
    void SetUp() override { set({}); }
    static void set(const std::vector<double>& xs) {
        for (double& e : Xcrs) e = 1000.0;
        Xcrs[0] = xs.empty() ? 1.0 : 0.0;
        for (std::size_t i = 0; i < xs.size(); ++i) Xcrs[i + 1] = xs[i];
    }
};

TEST_F(GraphFindrt, SnapsWithinGrowingTolerances) {
    set({1.5});
    const struct {
        double x0, result;
    } cases[] = {
        {1.5, 1.5},  {1.49, 1.5},    {1.51, 1.5},    {1.46, 1.5},
        {1.54, 1.5}, {1.56, 1000.0}, {1.44, 1000.0}, {-1.5, 1000.0},
    };
    for (const auto& c : cases) EXPECT_EQ(findrt(c.x0), c.result) << c.x0;
}

TEST_F(GraphFindrt, TheSmallestToleranceDecidesBeforeTheListOrder) {
    set({1.0, 1.03});
    EXPECT_EQ(findrt(1.025), 1.03);
    EXPECT_EQ(findrt(1.012), 1.0);
}

TEST_F(GraphFindrt, EmptyAndFullLists) {
    EXPECT_EQ(findrt(0.0), 1000.0);
    std::vector<double> full;
    for (int i = 0; i < 29; ++i) full.push_back(i * 0.5);
    set(full);
    EXPECT_EQ(findrt(14.0), 14.0);
    EXPECT_EQ(findrt(14.07), 14.07);  // beyond the last listed one the list says nothing
    EXPECT_EQ(findrt(14.015), 14.0);
    EXPECT_EQ(findrt(3.04), 3.0);
    EXPECT_EQ(findrt(3.2), 1000.0);
}

}  // namespace
