// Function graph mode end to end: the curves on the home view, the panel with the list of
// crossings, pieces of a curve between poles, and the function formulas of the history.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "graph/geometry.h"
#include "graph_support.h"
#include "services/history.h"
#include "support/e2e.h"

namespace {

using graph_e2e::Area;
using graph_e2e::enter;
using graph_e2e::finish;
using graph_e2e::shows_at;

// Home view rows of a curve given by its value per column, 10000 where it has no point.
int home_row(double y) { return chany(300, 40, y); }
double home_x(int column) { return (column - 200) / 40.0; }
bool drawable(int row) { return row != 10000 && row >= 0 && row <= 399; }

TEST(GraphPlot, CubicAgainstZeroShowsBothCurvesAndTheThreeRoots) {
    const auto dir = e2e::fresh_dir("cubic");
    const auto run = e2e::run_fplot(
        dir, enter("x^3-5*x^2+2*x+8", "0") + "mouse 600 470\nshot s.png\ndump d.txt\n" + finish);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const Area area(dir + "/s.png");
    ASSERT_TRUE(area.valid());

    // y_2 = 0 lies on the x axis in colour 14, drawn over it.
    EXPECT_EQ(area.count(14, 0, 300, 638, 300), 639);
    EXPECT_EQ(area.count(14, 0, 0, 639, 299) + area.count(14, 0, 301, 639, 399), 0);
    // y_1 in colour 12 through its roots on the axis.
    for (int root_column : {160, 280, 360}) {
        EXPECT_GT(area.count(12, root_column - 1, 297, root_column + 1, 303), 0) << root_column;
    }
    // Exactly three entries in colour 15 at the top left of the drawing area.
    EXPECT_TRUE(area.text_at(2, 0, "x01=-1.0000", 15));
    EXPECT_TRUE(area.text_at(2, 20, "x02= 2.0000", 15));
    EXPECT_TRUE(area.text_at(2, 40, "x03= 4.0000", 15));
    EXPECT_EQ(area.count(15, 0, 50, 120, 120), 0);

    const auto band = e2e::read_dump(dir + "/d.txt");
    ASSERT_EQ(band.size(), 5u);
    EXPECT_EQ(band[0], " y_1=x^3-5*x^2+2*x+8");
    EXPECT_EQ(band[1], " y_2=0");
    EXPECT_TRUE(shows_at(band, 3, 3, "(-10<x<10)")) << band[2];
    EXPECT_TRUE(shows_at(band, 3, 40, "Scale:*1 ")) << band[2];
    EXPECT_TRUE(shows_at(band, 3, 60, "y/x=1.00")) << band[2];
    EXPECT_TRUE(shows_at(band, 3, 70, "'H':help")) << band[2];
}

TEST(GraphPlot, ParabolaLiesOnTheRowsOfEveryColumn) {
    const auto dir = e2e::fresh_dir("parabola");
    const auto run = e2e::run_fplot(dir, enter("x^2") + "mouse 620 470\nshot s.png\n" + finish);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const Area area(dir + "/s.png");
    ASSERT_TRUE(area.valid());
    int drawn = 0;
    for (int c = 0; c <= 638; ++c) {
        const double x = home_x(c);
        const int row = home_row(x * x);
        if (drawable(row)) {
            ++drawn;
            EXPECT_EQ(area.at(c, row), 12) << "column " << c << " row " << row;
        } else {
            EXPECT_EQ(area.count(12, c, 0, c, 399), 0) << "column " << c;
        }
    }
    EXPECT_GT(drawn, 200);
    EXPECT_EQ(area.count(12, 639, 0, 639, 399), 0) << "column 639 is never used";
}

TEST(GraphPlot, PolesSplitTheCurveIntoPieces) {
    const auto dir = e2e::fresh_dir("poles");
    const auto run = e2e::run_fplot(
        dir, enter("1/((x+1)*(x-1/2)*(x-3))") + "mouse 620 470\nshot s.png\n" + finish);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const Area area(dir + "/s.png");
    ASSERT_TRUE(area.valid());
    auto f = [](double x) { return 1 / ((x + 1) * (x - 0.5) * (x - 3)); };
    // Columns whose value is off the area or undefined (the poles at columns 160, 220, 320)
    // hold nothing: the pen was lifted there instead of joining the pieces.
    for (int c : {159, 160, 219, 220, 221, 319, 320}) {
        const double x = home_x(c);
        const bool pole = c == 160 || c == 220 || c == 320;
        if (!pole) {
            ASSERT_FALSE(drawable(home_row(f(x)))) << c;
        }
        EXPECT_EQ(area.count(12, c, 0, c, 399), 0) << "column " << c;
    }
    // Each of the four pieces is there.
    for (auto [left, right] : {std::pair{0, 150}, {165, 215}, {225, 315}, {325, 638}}) {
        EXPECT_GT(area.count(12, left, 0, right, 399), 0) << left << ".." << right;
    }
}

// The list texts of the panel for the given crossings.
std::string entry(int i, double x) {
    char text[40];
    std::snprintf(text, sizeof text, "x%02d=%7.4f", i, x);
    return text;
}

TEST(GraphPlot, TangentListsItsZerosPageByPageAndNoPoles) {
    const auto dir = e2e::fresh_dir("tangent");
    const auto run = e2e::run_fplot(dir, enter("tan(x)", "0") +
                                             "mouse 620 470\nshot p1.png\nkey n\nshot p2.png\n"
                                             "key n\nshot p3.png\n" +
                                             finish);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const Area page1(dir + "/p1.png"), page2(dir + "/p2.png"), page3(dir + "/p3.png");
    const double pi = 3.141592653589793;
    for (int i = 1; i <= 5; ++i) {
        const double x = (i - 4) * pi;
        const std::string text = entry(i, x);
        const std::string negative_zero = i == 4 ? "x04=-0.0000" : text;
        EXPECT_TRUE(page1.text_at(2, 20 * (i - 1), text, 15) ||
                    page1.text_at(2, 20 * (i - 1), negative_zero, 15))
            << text;
    }
    EXPECT_TRUE(page2.text_at(2, 0, entry(6, 2 * pi), 15));
    EXPECT_TRUE(page2.text_at(2, 20, entry(7, 3 * pi), 15));
    EXPECT_EQ(page2.count(15, 0, 30, 120, 120), 0) << "only two crossings on the second page";
    EXPECT_TRUE(page3.text_at(2, 0, entry(1, -3 * pi), 15)) << "N returns to the first page";
}

TEST(GraphPlot, MoreThanTwentyCrossingsEndWithTooMany) {
    const auto dir = e2e::fresh_dir("too_many");
    std::string script = enter("sin(10*x)", "0") + "mouse 620 470\n";
    for (int page = 1; page <= 6; ++page) {
        script += "shot p" + std::to_string(page) + ".png\nkey n\n";
    }
    const auto run = e2e::run_fplot(dir, script + finish);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const double pi = 3.141592653589793;
    for (int page = 1; page <= 4; ++page) {
        const Area area(dir + "/p" + std::to_string(page) + ".png");
        for (int k = 0; k < 5; ++k) {
            const int i = 5 * (page - 1) + 1 + k;
            EXPECT_TRUE(area.text_at(2, 20 * k, entry(i, (i - 32) * pi / 10), 15)) << i;
        }
    }
    const Area fifth(dir + "/p5.png");
    EXPECT_TRUE(fifth.text_at(2, 0, "Too many!!", 15));
    EXPECT_EQ(fifth.count(15, 0, 12, 120, 120), 0);
    EXPECT_TRUE(Area(dir + "/p6.png").text_at(2, 0, entry(1, -31 * pi / 10), 15));
}

TEST(GraphPlot, HistoryFunctionsPlotWithoutAMessage) {
    for (int slot = 34; slot <= 47; ++slot) {
        const std::string formula = builtin_formulas[slot];
        const auto dir = e2e::fresh_dir("history_" + std::to_string(slot));
        const auto run = e2e::run_fplot(dir, enter(formula) +
                                                 "mouse 620 470\nshot s.png\n"
                                                 "dump d.txt\n" +
                                                 finish);
        ASSERT_EQ(run.exit_code, 0) << formula << run.output;
        const auto band = e2e::read_dump(dir + "/d.txt");
        ASSERT_EQ(band.size(), 5u) << formula;
        EXPECT_EQ(band[0], " y_1=" + formula.substr(0, 66) + (formula.size() > 66 ? "..." : ""));
        EXPECT_EQ(band[1], "") << formula;
        const Area area(dir + "/s.png");
        EXPECT_GT(area.count(12, 0, 0, 639, 399), 100) << formula;
    }
}

TEST(GraphPlot, SineSeriesHasNoGapWhereItsPartialSumsStayInRange) {
    const auto dir = e2e::fresh_dir("sine_series");
    const auto run =
        e2e::run_fplot(dir, enter(builtin_formulas[40]) + "mouse 620 470\nshot s.png\n" + finish);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const Area area(dir + "/s.png");
    for (int c = 40; c <= 360; ++c) {
        const int row = home_row(std::sin(home_x(c)));
        EXPECT_GT(area.count(12, c, row - 1, c, row + 1), 0) << "column " << c;
    }
}

TEST(GraphPlot, AFormulaThatCannotBeEvaluatedGoesBackToTheInputScreenOnce) {
    // Once in the crossing search, once in the curve computation: one message, one key. A
    // series inside a series stops the outer one at its first term.
    const struct {
        std::string formula, message;
    } cases[] = {
        {"{(5)(3)(k)}", "Item N1 is larger than N2.Push any key!!"},
        {"{(0)(999)({(1)(3)(k*x)})}", "Abnormal. Push any key!!"},
    };
    for (const auto& c : cases) {
        for (const std::string& script : {enter(c.formula, "0"), enter(c.formula)}) {
            SCOPED_TRACE(script);
            const auto dir = e2e::fresh_dir("funcerr");
            const auto run = e2e::run_fplot(dir, script +
                                                     "dump message.txt\nkey Space\n"
                                                     "dump input.txt\nkey Esc\nkey y\n");
            ASSERT_EQ(run.exit_code, 0) << run.output;
            EXPECT_TRUE(shows_at(e2e::read_dump(dir + "/message.txt"), 2, 30, c.message));
            const auto input = e2e::read_dump(dir + "/input.txt");
            ASSERT_EQ(input.size(), 25u);
            EXPECT_EQ(input[0], "Input again.");
        }
    }
}

}  // namespace
