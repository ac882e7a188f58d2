// The curve cursor end to end: the readout, pulling the pointer onto a curve, locking and
// unlocking it with clicks, the crossing marker, and the click zoom of the fractal mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph_support.h"
#include "services/services.h"
#include "support/e2e.h"

namespace {

using graph_e2e::Area;
using graph_e2e::enter;
using graph_e2e::finish;
using graph_e2e::from_column;
using graph_e2e::shows_at;

// y = x^2 at x = 1.5 (column 260) is 2.25, drawing-area row 210, screen row 290.
constexpr int curve_x = 260, curve_y = 290;

TEST(GraphCursor, ReadsThePointerAndPullsItOntoATouchedCurve) {
    const auto dir = e2e::fresh_dir("cursor_pull");
    const auto run = e2e::run_fplot(dir, enter("x^2") +
                                             "mouse 400 200\nshot free.png\ndump free.txt\n"
                                             "mouse 260 292\nshot pulled.png\ndump pulled.txt\n" +
                                             finish);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const auto free = e2e::read_dump(dir + "/free.txt");
    EXPECT_EQ(from_column(free, 4, 48), "  (5.00,4.50)");
    EXPECT_TRUE(Area(dir + "/free.png").pointer_at(400, 200, gc_Mouse_Image));

    const auto pulled = e2e::read_dump(dir + "/pulled.txt");
    EXPECT_EQ(from_column(pulled, 4, 48), "  (1.50,2.25)");
    const Area area(dir + "/pulled.png");
    EXPECT_TRUE(area.pointer_at(curve_x, curve_y, gc_Mouse_cursor));
    EXPECT_FALSE(area.pointer_at(curve_x, curve_y + 2, gc_Mouse_cursor));
}

TEST(GraphCursor, AClickLocksAndTheNextClickReleases) {
    const auto dir = e2e::fresh_dir("cursor_lock");
    const auto run = e2e::run_fplot(dir, enter("x^2") +
                                             "mouse 260 291\nmouse 260 290 1\nmouse 260 290 0\n"
                                             "mouse 330 350\nshot locked.png\ndump locked.txt\n"
                                             "mouse 330 350 1\nshot released.png\nmouse 330 350 0\n"
                                             "mouse 400 200\nshot free.png\n" +
                                             finish);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // Locked: the pointer is held at the lock point and shows the lock image.
    EXPECT_TRUE(Area(dir + "/locked.png").pointer_at(curve_x, curve_y, stpf));
    EXPECT_EQ(from_column(e2e::read_dump(dir + "/locked.txt"), 4, 50), "(1.50,2.25)");
    // Released: 30 pixels right of the lock point and 0 to 37 pixels above it.
    const Area released(dir + "/released.png");
    int found = 0;
    for (int y = curve_y - 37; y <= curve_y; ++y) {
        found += released.pointer_at(curve_x + 30, y, gc_Mouse_Image);
    }
    EXPECT_EQ(found, 1);
    // Free again: the pointer follows the mouse.
    EXPECT_TRUE(Area(dir + "/free.png").pointer_at(400, 200, gc_Mouse_Image));
}

TEST(GraphCursor, ACrossingShowsItsMarkAndTheListedX) {
    const auto dir = e2e::fresh_dir("cursor_crossing");
    const auto run = e2e::run_fplot(dir, enter("x^3-5*x^2+2*x+8", "0") +
                                             "mouse 281 380\ndump crossing.txt\n"
                                             "mouse 300 380\ndump beside.txt\n" +
                                             finish);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const auto crossing = e2e::read_dump(dir + "/crossing.txt");
    EXPECT_TRUE(shows_at(crossing, 4, 48, "**(2.00,")) << crossing[3];
    // Beside the crossing only y_2 is touched: its own value, no mark.
    const auto beside = e2e::read_dump(dir + "/beside.txt");
    EXPECT_EQ(from_column(beside, 4, 48), "  (2.50,0.00)");
}

TEST(GraphCursor, PointerInColumnZeroFindsNoCurve) {
    const auto dir = e2e::fresh_dir("cursor_edge");
    const auto run = e2e::run_fplot(dir, enter("0") + "mouse 0 380\ndump d.txt\n" + finish);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(from_column(e2e::read_dump(dir + "/d.txt"), 4, 48), "  (-5.00,0.00)");
}

TEST(GraphCursor, FractalClickZoomShowsTheAxesOfTheNewView) {
    const auto dir = e2e::fresh_dir("click_zoom");
    const auto run = e2e::run_fplot(
        dir, std::string("key Space\ntext :M+rp(20)\nkey Enter\n") +
                 "mouse 400 280 1\nmouse 400 280 0\n"
                 "mouse 636 476\nshot zoomed.png\ndump zoomed.txt\nkey b\nmouse 636 476\n"
                 "shot back.png\ndump back.txt\nkey m\nmouse 636 476\nshot image.png\n" +
                 finish);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // The clicked drawing-area pixel (400, 200) comes to the centre: zx = 320 - 240 - 160,
    // zy = 200 + 120; only axes, grid and frame are drawn.
    const Area zoomed(dir + "/zoomed.png");
    EXPECT_EQ(zoomed.x_axis_rows(), std::vector<int>{320});
    EXPECT_TRUE(zoomed.y_axis_columns().empty());
    const int drawn = zoomed.count(0, 0, 0, 639, 399) + zoomed.count(2, 0, 0, 639, 399) +
                      zoomed.count(3, 0, 0, 639, 399);
    EXPECT_GT(drawn, 640 * 400 - 300) << "nothing but axes (and the pointer)";
    const auto band = e2e::read_dump(dir + "/zoomed.txt");
    EXPECT_TRUE(shows_at(band, 3, 40, "Scale:*2 ")) << band[2];
    EXPECT_TRUE(shows_at(band, 4, 2, "Display coordinate only")) << band[3];
    // B returns to the fractal start view, still showing only the axes.
    const Area back(dir + "/back.png");
    EXPECT_EQ(back.x_axis_rows(), std::vector<int>{260});
    EXPECT_EQ(back.y_axis_columns(), std::vector<int>{200});
    EXPECT_TRUE(shows_at(e2e::read_dump(dir + "/back.txt"), 3, 40, "Scale:*1 "));
    // M renders the image of the view.
    const Area image(dir + "/image.png");
    EXPECT_GT(image.count(1, 0, 0, 639, 399) + image.count(4, 0, 0, 639, 399) +
                  image.count(5, 0, 0, 639, 399),
              1000);
}

}  // namespace
