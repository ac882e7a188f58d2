// End-to-end checks of the fractal mode in a session: the interruption of a render, the
// zoom by mouse click, a formula that cannot be evaluated, and the replay of stored images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/fractal_support.h"

using namespace fractal_e2e;

namespace {

// Expected colour index for the formula ":M+rp(80)+k(8)" in the start view. The limit 80 and the 8
// colours have to match the script of the test that uses it.
int mandel8(int l, int m) { return cyclic_colour(mandel_count(l, m, 80), 8); }

// Looks for the text within single rows, so a text that runs over a row end isn't found. An empty
// dump gives false.
bool dump_has(const std::vector<std::string>& rows, const std::string& text) {
    for (const std::string& row : rows)
        if (row.find(text) != std::string::npos) return true;
    return false;
}

// Answers the question once with y and once with n, so one run shows both that the render resumes
// and that it stops.
TEST(FractalSession, AKeyDuringARenderAsksAndNStopsIt) {
    const std::string dir = e2e::fresh_dir("interrupt_n");
    // The first press stops the render before row 3, the second before row 6.
    const std::string script =
        enter_formula(":M+rp(80)+k(8)") +
        "press x\ndump question.txt\nkey y\npress x\nkey n\nshot stopped.png\n";
    const e2e::Run run = e2e::run_fplot(dir, script);
    ASSERT_EQ(run.exit_code, 0) << run.output;

    const std::vector<std::string> question = e2e::read_dump(dir + "/question.txt");
    // Guards the access to question[1] below.
    ASSERT_GE(question.size(), 2u);
    EXPECT_EQ(question[1].rfind(" Continue ? (y/n)", 0), 0u) << question[1];

    const e2e::Image shot = e2e::read_png(dir + "/stopped.png");
    // Counts the pixels that already have their final colour in one row between the two
    // interruptions and in one after the second. Columns 0 and 639 are left out, so a complete row
    // gives 638.
    int row3 = 0, row6 = 0;
    for (int l = 1; l < 639; ++l) {
        row3 += area_pixel(shot, l, 3) == default_colours[static_cast<size_t>(mandel8(l, 3))];
        row6 += area_pixel(shot, l, 6) == default_colours[static_cast<size_t>(mandel8(l, 6))];
    }
    EXPECT_EQ(row3, 638) << "row 3 was drawn before the stop";
    // Some pixels of an undrawn row may happen to have the expected colour already, hence a limit
    // instead of 0.
    EXPECT_LT(row6, 100) << "row 6 comes after the stop";
}

// Capital Y stands for the keys other than n. Comparing the whole picture also shows that the row
// at which the render paused was neither skipped nor left overwritten by the question.
TEST(FractalSession, AnyOtherKeyContinuesToTheCompletePicture) {
    const std::string dir = e2e::fresh_dir("interrupt_y");
    const e2e::Run run =
        e2e::run_fplot(dir, enter_formula(":M+rp(80)+k(8)") + "press x\nkey Y\nshot whole.png\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    expect_default_picture(e2e::read_png(dir + "/whole.png"), mandel8);
}

// The mouse works in screen rows, so row 245 of the drawing area is clicked at 245 + 80 = 325. The
// clicked point moves to the centre (320, 200): at 120 pixels per unit the origin lands at column
// 320 - 0.5 * 120 = 260 and row 200 + 0.25 * 120 = 230.
TEST(FractalSession, AClickShowsTheDoubledViewAtOnceAndMRendersIt) {
    const std::string dir = e2e::fresh_dir("click_zoom");
    // Drawing-area pixel (230, 245) is the point (0.5, 0.25); doubled about it the view
    // becomes (260, 230) with 120 pixels per unit.
    const std::string script = enter_formula(":M+rp(80)+k(8)") +
                               "mouse 230 325 1\nmouse 230 325 0\nshot axes.png\ndump axes.txt\n"
                               "key m\nshot zoomed.png\n";
    const e2e::Run run = e2e::run_fplot(dir, script);
    ASSERT_EQ(run.exit_code, 0) << run.output;

    EXPECT_TRUE(dump_has(e2e::read_dump(dir + "/axes.txt"), "Scale:*2"));
    const e2e::Image axes = e2e::read_png(dir + "/axes.png");
    // The axes are recognised by colour 2 of the default palette.
    const uint32_t green = default_colours[2];
    int y_axis = 0, x_axis = 0, old_y_axis = 0;
    for (int m = 1; m < 399; ++m) y_axis += area_pixel(axes, 260, m) == green;
    for (int m = 1; m < 399; ++m) old_y_axis += area_pixel(axes, 200, m) == green;
    for (int l = 1; l < 639; ++l) x_axis += area_pixel(axes, l, 230) == green;
    // Of the 398 pixels counted in the column, up to 18 may be covered by something else; the row
    // below has the same allowance out of 638.
    EXPECT_GE(y_axis, 380) << "the y axis of the new view is at column 260";
    EXPECT_GE(x_axis, 620) << "the x axis of the new view is at row 230";
    // Not 0, because the new x axis crosses the old column at row 230.
    EXPECT_LT(old_y_axis, 100) << "no axis at the old column";

    // Origin column and row, then pixels per unit in x and y.
    const View zoomed{260, 230, 120, 120};
    expect_default_picture(e2e::read_png(dir + "/zoomed.png"), [&](int l, int m) {
        return cyclic_colour(mandel_count(l, m, 80, zoomed), 8);
    });
}

// The formula gets as far as the render and fails there. A single Space must then lead to the
// input screen, so a message repeated for further pixels or rows would show up in the second dump.
TEST(FractalSession, AFormulaTheEvaluatorCannotRunIsReportedOnce) {
    const std::string dir = e2e::fresh_dir("abnormal");
    const e2e::Run run = e2e::run_fplot(
        dir, enter_formula(":MD[z*x]") + "dump message.txt\nkey Space\ndump input.txt\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(dump_has(e2e::read_dump(dir + "/message.txt"), "Abnormal. Push any key!!"));
    const std::vector<std::string> input = e2e::read_dump(dir + "/input.txt");
    ASSERT_EQ(input.size(), 25u) << "back on the text screen";
    EXPECT_EQ(input[0].find("Input again."), 0u) << input[0];
}

// After a first image the user goes back with L and enters a second formula; a `press` then
// meets the render's first key test, so "Continue ? (y/n)" shows that the image was computed
// again, while a replay makes no key test and the press reaches the view loop as a command.
struct ReplayCase {
    const char* name;
    std::string first, second;
    // Command line arguments for the program; with "d" even a mere change of colours is computed
    // again.
    std::vector<std::string> args;
    bool replays;
};

TEST(FractalSession, OnlyAnUnchangedImageIsReplayed) {
    const std::vector<ReplayCase> cases = {
        {"colours only", ":M+rp(80)+k(8)", ":M+rp(80)+l(16,2)", {}, true},
        {"another limit", ":M+rp(80)+k(8)", ":M+rp(81)+k(8)", {}, false},
        {"started with d", ":M+rp(80)+k(8)", ":M+rp(80)+l(16,2)", {"d"}, false},
        {"same Julia set",
         ":J+rp(100)+k(16)+JA(-0.75+0.2*i)",
         ":J+rp(100)+k(8)+JA(-0.75+0.2*i)",
         {},
         true},
        {"another Julia constant",
         ":J+rp(100)+k(16)+JA(-0.75+0.2*i)",
         ":J+rp(100)+k(16)+JA(-0.7+0.2*i)",
         {},
         false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const ReplayCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string dir = e2e::fresh_dir("replay_" + std::to_string(i));
        // The trailing y answers the question if the image is being computed, so the render
        // finishes before the shot. After a replay both x and y go to the view loop and must leave
        // the picture as it is.
        const std::string script = enter_formula(c.first) + "key l\n" + retype(c.first, c.second) +
                                   "press x\ndump second.txt\nkey y\nshot second.png\n";
        const e2e::Run run = e2e::run_fplot(dir, script, c.args);
        ASSERT_EQ(run.exit_code, 0) << run.output;
        // The question appears exactly when the image is computed, hence the negation.
        EXPECT_EQ(dump_has(e2e::read_dump(dir + "/second.txt"), "Continue ?"), !c.replays);
        // Only the first case compares pixels. Its image was computed under k(8) and is replayed
        // under l(16,2), so the replay must apply the new colouring instead of showing the old
        // one.
        if (i == 0) {
            expect_default_picture(e2e::read_png(dir + "/second.png"), [](int l, int m) {
                return linear_colour(mandel_count(l, m, 80), 16, 80, 2);
            });
        }
    }
}

// A render ended by n leaves an incomplete image, which must not be replayed as if it were whole.
// The question in again.txt shows that the later render computes, and the final shot that it fills
// in the rows the stopped one never reached.
TEST(FractalSession, AStoppedRenderIsComputedAgain) {
    const std::string dir = e2e::fresh_dir("stopped_again");
    const std::string script = enter_formula(":M+rp(80)+k(8)") +
                               "press x\nkey y\npress x\nkey n\nkey m\nkey m\n"
                               "press x\ndump again.txt\nkey y\nshot again.png\n";
    const e2e::Run run = e2e::run_fplot(dir, script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(dump_has(e2e::read_dump(dir + "/again.txt"), "Continue ?"));
    expect_default_picture(e2e::read_png(dir + "/again.png"), mandel8);
}

}  // namespace
