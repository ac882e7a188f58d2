// The view loop's key commands end to end, judged by what the screen shows: grid steps, axis
// positions, the scale and ratio labels, the band texts and the drawing area itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "graph_support.h"
#include "services/history.h"
#include "support/e2e.h"

namespace {

using graph_e2e::Area;
using graph_e2e::enter;
using graph_e2e::finish;
using graph_e2e::repeat;
using graph_e2e::shows_at;

// A function that has no point on the area, so that only grid and axes are drawn.
constexpr const char* invisible = "x^2+101";
// Parks the pointer in the bottom right corner, away from curves, grid checks and labels.
constexpr const char* park = "mouse 636 476\n";

// A shot with the pointer parked first: every redraw moves it into the drawing area.
std::string snap(const std::string& name) { return std::string(park) + "shot " + name + ".png\n"; }

// A shot name with a number appended.
std::string numbered(const char* prefix, std::size_t i) {
    std::string name(prefix);
    // The tests that use this open the shot again as prefix, index and ".png", so the loop writing
    // the script and the loop reading the shots must count alike.
    name += std::to_string(i);
    return name;
}

// Grid positions origin + k * step inside the frame (1..last - 1), the origin itself left
// out: the axis and the frame are drawn over the grid.
std::set<int> grid(int origin, int step, int last) {
    // The start is the smallest position at or above 0 that is congruent to the origin, so the
    // origin must not be negative and the step must be positive. grid(200, 41, 639) begins at 200
    // % 41 = 36, goes on with 77, 118 and 159, leaves out 200 and ends at 610. A step of 10 from
    // 200 begins at 0, which belongs to the frame and is dropped.
    std::set<int> s;
    for (int l = origin % step; l < last; l += step) {
        if (l != origin && l != 0) s.insert(l);
    }
    return s;
}

// Runs one script that enters the function, parks the pointer, sends the keys and finishes. The
// directory comes back through dir, because the shots and dumps the script names are read from
// there after the run. It is assigned before the run, so it can also be used when the exit code is
// wrong.
e2e::Run run_keys(const std::string& name, const std::string& function, const std::string& keys,
                  std::string& dir) {
    dir = e2e::fresh_dir(name);
    return e2e::run_fplot(dir, enter(function) + park + keys + finish);
}

// One scale key, followed from the starting width of 40 pixels per unit to its limit. Each press
// changes one width by 1 pixel, and the three shots are taken one press before the limit, at it
// and one press beyond it, so the last two steps are equal.
struct WidthCase {
    const char* name;
    const char* key;
    bool vertical;      // widthy (grid rows) rather than widthx (grid columns)
    int presses[3];     // cumulative presses before each shot
    int steps[3];       // the grid step each shot shows
    const char* ratio;  // the y/x label after the last shot
};

// The widths stop at 290 and 10 pixels per unit: 40 + 250 = 290 and 40 - 30 = 10. The other width
// stays 40, which gives the labels 290/40 = 7.25, 10/40 = 0.25, 40/290 = 0.14 and 40/10 = 4.00.
TEST(GraphKeys, ScaleKeysStopAtTheirLimits) {
    const WidthCase cases[] = {
        {"w", "w", true, {249, 250, 251}, {289, 290, 290}, "y/x=7.25"},
        {"s", "s", true, {29, 30, 31}, {11, 10, 10}, "y/x=0.25"},
        {"d", "d", false, {249, 250, 251}, {289, 290, 290}, "y/x=0.14"},
        {"a", "a", false, {29, 30, 31}, {11, 10, 10}, "y/x=4.00"},
    };
    for (const WidthCase& c : cases) {
        std::string keys;
        int done = 0;
        for (int i = 0; i < 3; ++i) {
            // The table holds totals, so only the difference is typed: for W that is 249 presses,
            // then 1, then 1. A new limit therefore needs all three totals changed together.
            keys += repeat(std::string("key ") + c.key, c.presses[i] - done);
            done = c.presses[i];
            keys += snap(numbered("s", i));
        }
        keys += "dump d.txt\n";
        std::string dir;
        const auto run = run_keys(c.name, invisible, keys, dir);
        ASSERT_EQ(run.exit_code, 0) << run.output;
        for (int i = 0; i < 3; ++i) {
            const Area area(dir + "/s" + std::to_string(i) + ".png");
            if (c.vertical) {
                // The origin of the start view is column 200, row 300, and the scale keys leave it
                // in place, so only the step varies. For 11 pixels the rows start at 300 % 11 = 3.
                EXPECT_EQ(area.grid_rows(210, 230), grid(300, c.steps[i], 399)) << c.name << i;
            } else {
                EXPECT_EQ(area.grid_columns(101, 139), grid(200, c.steps[i], 639)) << c.name << i;
            }
        }
        const auto band = e2e::read_dump(dir + "/d.txt");
        EXPECT_TRUE(shows_at(band, 3, 60, c.ratio)) << c.name << ": " << band[2];
    }
}

// One press takes off as many pixels as the magnification, here 16, so the fixed lower limit of 10
// cannot be what stops the key. A is pressed to its limit before S, and each limit is checked by
// comparing the shot after one more press with the one before it.
TEST(GraphKeys, ShrinkingAboveMagnificationTenKeepsOnePixelPerUnit) {
    // At magnification 16 the widths are 640: 39 steps of 16 leave 16, one more would leave 0.
    std::string dir;
    const auto run = run_keys("shrink_magnified", invisible,
                              repeat("key CtrlU", 4) + repeat("key a", 39) + snap("a39") +
                                  "key a\n" + snap("a40") + repeat("key s", 39) + snap("s39") +
                                  "key s\n" + snap("s40") + "dump d.txt\n",
                              dir);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const Area a39(dir + "/a39.png"), a40(dir + "/a40.png");
    EXPECT_TRUE(a40.same_area(a39));
    EXPECT_TRUE(Area(dir + "/s40.png").same_area(Area(dir + "/s39.png")));
    // The inner columns 1 to 638 make 638 lines. No axis takes one of them away, because four
    // doublings about the centre column 320 move the origin column from 200 to 80, -160, -640 and
    // -1600, off the area.
    EXPECT_EQ(a39.grid_columns(101, 119).size(), 638u) << "a grid line at every pixel";
    // Both widths have come down to 16, so the ratio is 16/16.
    EXPECT_TRUE(shows_at(e2e::read_dump(dir + "/d.txt"), 3, 60, "y/x=1.00"));
}

// W up to its limit and A down to its limit give 290/10 = 29. The blank at the end of the expected
// label matters: without it "29.00" would pass too.
TEST(GraphKeys, LargeRatiosShowOneDecimal) {
    std::string dir;
    const auto run = run_keys("ratio", invisible,
                              repeat("key w", 250) + repeat("key a", 30) + "dump d.txt\n", dir);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(shows_at(e2e::read_dump(dir + "/d.txt"), 3, 60, "y/x=29.0 "));
}

// U adds 1 pixel per unit, from 40 to 41. B goes back to the start view before the J presses, so
// 20 of them lead from 40 to exactly 20; from 41 they would end at 21 and the limit would not be
// reached.
TEST(GraphKeys, MagnifyAndReduceByOneStep) {
    std::string dir;
    const auto run = run_keys("u_j", invisible,
                              "key u\n" + snap("u") + "key b\n" + repeat("key j", 20) +
                                  snap("j20") + "key j\n" + snap("j21"),
                              dir);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const Area u(dir + "/u.png"), j20(dir + "/j20.png"), j21(dir + "/j21.png");
    // The range 101 to 119 fits between the horizontal grid lines: at 20 pixels per unit these lie
    // at rows 100 and 120, at 41 at rows 95 and 136.
    EXPECT_EQ(u.grid_columns(101, 119), grid(200, 41, 639));
    EXPECT_EQ(j20.grid_columns(101, 119), grid(200, 20, 639));
    EXPECT_TRUE(j21.same_area(j20)) << "J stops at 20 pixels per unit";
}

// Zooming doubles or halves the distance of the origin from the centre (320, 200). Going in,
// column 200 becomes 320 - 2 * 120 = 80 and row 300 becomes 400; going out, both halve without a
// remainder, so the picture must match the first one pixel for pixel.
TEST(GraphKeys, CtrlUThenCtrlJReturnsExactly) {
    std::string dir;
    const auto run =
        run_keys("zoom", "x^2",
                 snap("home") + "key CtrlJ\n" + snap("refused") +
                     "dump refused.txt\n"
                     "key CtrlU\n" +
                     snap("in") + "dump in.txt\nkey CtrlJ\n" + snap("out") + "dump out.txt\n",
                 dir);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const Area home(dir + "/home.png"), refused(dir + "/refused.png"), in(dir + "/in.png"),
        out(dir + "/out.png");
    // The shot alone could not tell a refused zoom from a changed label, so the scale text is
    // checked as well.
    EXPECT_TRUE(refused.same_area(home)) << "Ctrl+J at magnification 1 does nothing";
    EXPECT_TRUE(shows_at(e2e::read_dump(dir + "/refused.txt"), 3, 40, "Scale:*1 "));
    EXPECT_EQ(in.y_axis_columns(), std::vector<int>{80});
    // A unit is now 80 pixels wide, so the lines stand half a unit apart.
    EXPECT_EQ(in.grid_columns(101, 119), grid(80, 40, 639)) << "the grid step stays 40 pixels";
    EXPECT_TRUE(shows_at(e2e::read_dump(dir + "/in.txt"), 3, 40, "Scale:*2 "));
    EXPECT_TRUE(out.same_area(home));
    EXPECT_TRUE(shows_at(e2e::read_dump(dir + "/out.txt"), 3, 40, "Scale:*1 "));
}

// The labels follow powers of two: 2^13 = 8192 is written out, 2^14 = 16384 becomes 1.64e+04 and
// 2^20 = 1048576 becomes 1.05e+06. The 21st press must change nothing, and B must lead back to the
// first picture from there.
TEST(GraphKeys, ScaleLabelFormsAndTheZoomLimit) {
    std::string dir;
    const auto run = run_keys("scale", "x^2",
                              snap("home") + repeat("key CtrlU", 13) + "dump m13.txt\n" +
                                  "key CtrlU\ndump m14.txt\n" + repeat("key CtrlU", 6) +
                                  "dump m20.txt\nkey CtrlU\ndump m21.txt\n" + snap("m21") +
                                  "key b\ndump back.txt\n" + snap("back"),
                              dir);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // Takes the 16 columns from column 40 on, blanks included. That way the short label after B
    // also shows that nothing is left of the longer one before it.
    auto scale = [&](const char* file) {
        return graph_e2e::from_column(e2e::read_dump(dir + "/" + file), 3, 40).substr(0, 16);
    };
    EXPECT_EQ(scale("m13.txt"), "Scale:*8192     ");
    EXPECT_EQ(scale("m14.txt"), "Scale:*1.64e+04 ");
    EXPECT_EQ(scale("m20.txt"), "Scale:*1.05e+06 ");
    // The limit concerns the width before the zoom: 40 * 2^19 = 20971520 may still be doubled,
    // 41943040 may not. Had the press been carried out, the label would be 2.10e+06.
    EXPECT_EQ(scale("m21.txt"), "Scale:*1.05e+06 ") << "no zoom beyond 40000000 pixels per unit";
    EXPECT_EQ(scale("back.txt"), "Scale:*1        ");
    EXPECT_TRUE(Area(dir + "/back.png").same_area(Area(dir + "/home.png")));
    // The zoom closes in on the centre of the start view, x = 120/40 = 3 and y = 100/40 = 2.5. The
    // curve has the value 9 there, so none of its colour, index 12, may be left.
    EXPECT_EQ(Area(dir + "/m21.png").count(12, 0, 0, 639, 399), 0);
}

// One key press and its result. The positions are cumulative, so changing or inserting a row
// shifts the expected origin of the rows after it.
struct Move {
    const char* key;
    int zx, zy;  // the origin the shot after the key shows
};

// The origin moves against the arrow: Down takes it from row 300 to 280, Left from column 200 to
// 220. At magnification 1 a plain arrow moves it 20 pixels and a Ctrl arrow 100.
TEST(GraphKeys, ArrowsMoveTheOrigin) {
    const Move at_scale_1[] = {
        {"Down", 200, 280},     {"CtrlUp", 200, 380}, {"CtrlDown", 200, 280},
        {"Up", 200, 300},       {"Left", 220, 300},   {"CtrlRight", 120, 300},
        {"CtrlLeft", 220, 300}, {"Right", 200, 300},  {"KpLeft", 220, 300},
        {"KpRight", 200, 300},  {"KpDown", 200, 280}, {"KpUp", 200, 300},
        {"CtrlLeft", 300, 300}, {"Left", 320, 300},   {"CtrlDown", 320, 200},
    };
    // At magnification 2 (80 pixels per unit) steps of 1 and 10; at 32 (1280) of 1 and 12.
    const Move magnified[] = {
        {"CtrlU", 320, 200},    {"Left", 321, 200},  {"CtrlLeft", 331, 200},  {"Down", 331, 199},
        {"CtrlUp", 331, 209},   {"Right", 330, 209}, {"CtrlRight", 320, 209}, {"CtrlU", 320, 218},
        {"CtrlU", 320, 236},    {"CtrlU", 320, 272}, {"CtrlU", 320, 344},     {"Left", 321, 344},
        {"CtrlLeft", 333, 344}, {"Up", 333, 345},    {"CtrlDown", 333, 333},
    };
    // Both tables form one script, since the second starts where the first ends. That is (320,
    // 200), the centre, which the first Ctrl+U leaves in place. Later, row 209 is 9 below the
    // centre and each further Ctrl+U doubles this: 218, 236, 272, 344.
    std::vector<Move> moves(std::begin(at_scale_1), std::end(at_scale_1));
    moves.insert(moves.end(), std::begin(magnified), std::end(magnified));
    std::string keys;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        keys += std::string("key ") + moves[i].key + "\n" + snap(numbered("m", i));
    }
    std::string dir;
    const auto run = run_keys("arrows", invisible, keys, dir);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const Area area(dir + "/m" + std::to_string(i) + ".png");
        // Comparing with a list of one element also requires that exactly one axis is found, so a
        // leftover of the old axis fails the test.
        EXPECT_EQ(area.y_axis_columns(), std::vector<int>{moves[i].zx}) << i << moves[i].key;
        EXPECT_EQ(area.x_axis_rows(), std::vector<int>{moves[i].zy}) << i << moves[i].key;
    }
}

TEST(GraphKeys, MovesAndZoomsStopWhereTheOriginLeaves32Bits) {
    // The centre column 320 is brought to x = 51 (zx -1720) or 52 (zx -1760) at magnification
    // 1, then magnified. At 2^20 (41943040 pixels per unit) zx is -2139094720 and 20 steps of
    // Ctrl+Right (419430 each) take it to -2147483320; a 21st would leave 32 bits. At 2^19 with
    // zx -1090518720 a further Ctrl+U would put zx below -2^31. The pointer at column 600 reads
    // the world x there (600 - zx exceeds 2^31 - 1 in the first case), which a wrapped origin
    // or a wrapped difference would turn to about -51.
    const struct {
        // The keys in to_edge bring the view to the last allowed state, and those in refused must
        // then have no effect. In the first case one more step would give -2147483320 - 419430 =
        // -2147902750, in the second 320 - 2080 * 2^20 = -2181037760; both are below -2^31.
        const char* name;
        std::string to_edge, refused, scale, x;
    } cases[] = {
        {"move",
         repeat("key CtrlRight", 19) + "key Right\n" + repeat("key CtrlU", 20) +
             repeat("key CtrlRight", 20),
         repeat("key CtrlRight", 2), "Scale:*1.05e+06", "(51.20,"},
        {"zoom", repeat("key CtrlRight", 19) + repeat("key Right", 3) + repeat("key CtrlU", 19),
         "key CtrlU\n", "Scale:*5.24e+05", "(52.00,"},
    };
    // Each snap parks the pointer at column 636, so it has to be set to column 600 again before
    // each dump.
    constexpr const char* pointer = "mouse 600 280\n";
    for (const auto& c : cases) {
        std::string dir;
        const auto run = run_keys(std::string("edge_") + c.name, invisible,
                                  c.to_edge + snap("edge") + pointer + "dump edge.txt\n" +
                                      c.refused + snap("refused") + pointer + "dump refused.txt\n",
                                  dir);
        ASSERT_EQ(run.exit_code, 0) << run.output;
        EXPECT_TRUE(Area(dir + "/refused.png").same_area(Area(dir + "/edge.png"))) << c.name;
        // The same texts are expected before and after the refused keys. A step is 419430/41943040
        // = 0.01 units, so two steps carried out would read 51.22; a zoom carried out would show
        // up in the scale label.
        for (const char* file : {"/edge.txt", "/refused.txt"}) {
            const auto band = e2e::read_dump(dir + file);
            EXPECT_TRUE(shows_at(band, 3, 40, c.scale)) << c.name << file << ": " << band[2];
            EXPECT_TRUE(shows_at(band, 4, 50, c.x)) << c.name << file << ": " << band[3];
        }
    }
}

// Guards against curve rows kept from the old view: the move happens while the curves are hidden,
// and the second M has to show them at the new origin.
TEST(GraphKeys, CurvesAreComputedAgainAfterMovingWithoutThem) {
    // N in the coordinates-only mode, a move, then back: the curve is that of the new view.
    std::string dir;
    const auto run =
        run_keys("stale_rows", "x^2", "key m\nkey n\nkey Left\nkey m\n" + snap("moved"), dir);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const Area moved(dir + "/moved.png");
    EXPECT_EQ(moved.y_axis_columns(), std::vector<int>{220});
    // Column 220 + 1.5 * 40 = 280, row 300 - 2.25 * 40 = 210.
    EXPECT_EQ(moved.at(280, 210), 12) << "x = 1.5 now lies at column 280";
    // The point was at column 200 + 60 = 260 before the move. The moved curve passes column 260
    // with x = 1 at row 260, well outside this box, so anything found here would be old.
    EXPECT_EQ(moved.count(12, 259, 205, 261, 215), 0) << "nothing left at the old column";
}

// The help is run once per language, chosen through LANG. H shows the text and a second H brings
// the panel back; back_row is the 1-based row that ends with the hint for leaving, which differs
// between the languages.
TEST(GraphKeys, HelpReplacesThePanelWithoutRedrawing) {
    const struct {
        const char* name;
        const char* lang;
        std::vector<std::string> lines;
        int back_row;
    } cases[] = {
        {"help_en",
         "C",
         {"'W':Magnify Y scale. 'S':Reduce Y scale. 'D':Magnify X. 'A':Reduce X.",
          "'(Ctrl+)U':Magnify '(Ctrl+)J':Reduce '(Ctrl+)Arrow':Move origin.",
          "'L':Amend a functional formula 'N':Next X value 'Esc':Finish",
          "'M':Shift to (Display coordinate only). And back."},
         3},
        {"help_ja",
         "ja_JP.UTF-8",
         {"・'W':Y方向拡大　'S':Y方向縮小  'D':X方向拡大  'A':X方向縮小",
          "・'(Ctrl+)U':拡大　'(Ctrl+)J':縮小　'(Ctrl+)矢印ｷｰ':原点を移動",
          "・'L':関数式の修正　'N':ｘ座標値更新  'C':FUNC.KRV 保存",
          "・'M'：座標軸高速移動ﾓｰﾄﾞ移行,解除　'Esc':END"},
         1},
    };
    for (const auto& c : cases) {
        const auto dir = e2e::fresh_dir(c.name);
        const auto run = e2e::run_fplot(dir,
                                        enter("x^2") + snap("before") + "key h\n" + snap("help") +
                                            "dump help.txt\nkey h\ndump panel.txt\n" + finish,
                                        {}, {std::string("LANG=") + c.lang});
        ASSERT_EQ(run.exit_code, 0) << run.output;
        const auto help = e2e::read_dump(dir + "/help.txt");
        // A dump of the graphics screen has 5 text rows, one of the input screen 25. The assertion
        // also protects the indexing below.
        ASSERT_EQ(help.size(), 5u);
        for (int row = 1; row <= 3; ++row) {
            EXPECT_TRUE(shows_at(help, row, 1, c.lines[row - 1])) << c.name << " " << help[row - 1];
        }
        // The cursor readout from column 48 of row 4 is written after the help on every pass.
        const std::string line4 = c.lines[3];
        // Only the 47 columns before the readout can be compared. The English line has 49
        // characters and loses its last two. The length counts bytes, so a line with multibyte
        // characters is cut at an earlier column.
        const std::size_t kept = line4.size() > 47 ? 47 : line4.size();
        EXPECT_TRUE(shows_at(help, 4, 1, line4.substr(0, kept))) << c.name << " " << help[3];
        // The length is tested first because size() is unsigned: on a shorter row size() - 8 would
        // wrap to a huge position and substr would throw.
        EXPECT_TRUE(help[c.back_row - 1].size() >= 8 &&
                    help[c.back_row - 1].substr(help[c.back_row - 1].size() - 8) == "'H':back")
            << help[c.back_row - 1];
        EXPECT_TRUE(Area(dir + "/help.png").same_area(Area(dir + "/before.png")));
        const auto panel = e2e::read_dump(dir + "/panel.txt");
        EXPECT_EQ(panel[0], " y_1=x^2");
        EXPECT_TRUE(shows_at(panel, 3, 70, "'H':help")) << panel[2];
    }
}

// M works as a switch: the first press removes the curve and keeps the axes, the second draws it
// again.
TEST(GraphKeys, DisplayCoordinatesOnlyHidesTheCurves) {
    std::string dir;
    const auto run =
        run_keys("coordinates_only", "x^2",
                 "key m\n" + snap("only") + "dump only.txt\nkey m\n" + snap("back"), dir);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const Area only(dir + "/only.png"), back(dir + "/back.png");
    EXPECT_EQ(only.count(12, 0, 0, 639, 399), 0);
    EXPECT_EQ(only.y_axis_columns(), std::vector<int>{200});
    EXPECT_GT(back.count(12, 0, 0, 639, 399), 200);
    EXPECT_TRUE(shows_at(e2e::read_dump(dir + "/only.txt"), 4, 2, "Display coordinate only"));
}

// Each P adds one term to the sum, and the band counts the presses as n2+1 and n2+2. The function
// is drawn anew without passing through the input screen.
TEST(GraphKeys, SeriesTermsAreAddedWithGraphicsKept) {
    std::string dir;
    const auto run = run_keys(
        "series", "{(0)(1)(x^k)}",
        snap("p0") + "key p\n" + snap("p1") + "dump p1.txt\nkey p\n" + snap("p2") + "dump p2.txt\n",
        dir);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // At x = 1 (column 240): 1 + x = 2 at row 220, + x^2 = 3 at row 180, + x^3 = 4 at row 140.
    const int rows[] = {220, 180, 140};
    // Each shot is tested at all three rows: the sum it shows must be there, and the other two
    // must not. This catches both an old curve left standing and a term added too early. The 3 x 3
    // box allows for a rounding of one pixel.
    for (int i = 0; i < 3; ++i) {
        const Area area(dir + "/p" + std::to_string(i) + ".png");
        for (int j = 0; j < 3; ++j) {
            const int n = area.count(12, 239, rows[j] - 1, 241, rows[j] + 1);
            if (i == j) {
                EXPECT_GT(n, 0) << "terms " << i << " row " << rows[j];
            } else {
                EXPECT_EQ(n, 0) << "terms " << i << " row " << rows[j];
            }
        }
    }
    const auto p1 = e2e::read_dump(dir + "/p1.txt"), p2 = e2e::read_dump(dir + "/p2.txt");
    ASSERT_EQ(p1.size(), 5u) << "the graphics screen is kept";
    EXPECT_TRUE(shows_at(p1, 5, 66, "n2+1")) << p1[4];
    EXPECT_TRUE(shows_at(p2, 5, 66, "n2+2")) << p2[4];
}

// With 0 as the second function the crossings are the roots of the sum. 1 + x has the root -1; 1 +
// x + x^2 has the discriminant 1 - 4 = -3 and none. Both texts are expected at the same place, so
// the new result must replace the old one.
TEST(GraphKeys, SeriesTermWithTwoFunctionsSearchesAgain) {
    const auto dir = e2e::fresh_dir("series_two");
    const auto run = e2e::run_fplot(dir, enter("{(0)(1)(x^k)}", "0") + park + snap("p0") +
                                             "key p\n" + snap("p1") + "dump p1.txt\n" + finish);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(Area(dir + "/p0.png").text_at(2, 0, "x01=-1.0000", 15));
    EXPECT_TRUE(Area(dir + "/p1.png").text_at(2, 0, "No Root!", 15)) << "1 + x + x^2 has none";
    const auto p1 = e2e::read_dump(dir + "/p1.txt");
    ASSERT_EQ(p1.size(), 5u);
    EXPECT_TRUE(shows_at(p1, 5, 66, "n2+1"));
    EXPECT_TRUE(shows_at(p1, 3, 3, "(-10<x<10)"));
}

TEST(GraphKeys, BackupCopiesTheFormulaFileOnYes) {
    std::string original;
    // The formulas are written in an order rotated by 5, from number 5 to 47 and then 0 to 4, so
    // the file differs from the built-in order. The terminator is added as a char, because the
    // string literal "\0" would add nothing.
    for (int i = 0; i < 48; ++i) original += std::string(builtin_formulas[(i + 5) % 48]) + '\0';
    original += std::string(52, '\0');
    for (const char* answer : {"y", "n"}) {
        const auto dir = e2e::fresh_dir(std::string("backup_") + answer);
        e2e::write_file(dir + "/func.krv", original);
        const auto run = e2e::run_fplot(dir, enter("x^2") + park + snap("before") +
                                                 "key c\ndump question.txt\n"
                                                 "key " +
                                                 answer + "\n" + snap("after") + finish);
        ASSERT_EQ(run.exit_code, 0) << run.output;
        const auto question = e2e::read_dump(dir + "/question.txt");
        EXPECT_TRUE(
            shows_at(question, 2, 2, "Do you save FUNC.KRV (FUNC.OLD will be lost.)? (y/n)"))
            << question[1];
        if (*answer == 'y') {
            // The copy must equal the bytes written before the start, although x^2 has been
            // entered since. Each answer has its own fresh directory, so a func.old found after
            // "n" could only come from this run.
            EXPECT_EQ(e2e::read_file(dir + "/func.old"), original);
        } else {
            EXPECT_FALSE(std::filesystem::exists(dir + "/func.old"));
        }
        EXPECT_TRUE(Area(dir + "/after.png").same_area(Area(dir + "/before.png")));
    }
}

// The question appears in the band, and "n" must put the band back as well as leave the drawing
// untouched. Both shots park the pointer at the same spot, so it cannot make them differ.
TEST(GraphKeys, EscAsksAndNoGoesOn) {
    std::string dir;
    const auto run = run_keys("esc_no", "x^2",
                              snap("before") + "key Esc\ndump question.txt\nkey n\nkey q\n" +
                                  snap("after") + "dump after.txt\n",
                              dir);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(shows_at(e2e::read_dump(dir + "/question.txt"), 2, 2, "Do you finish ? (y/n)"));
    EXPECT_TRUE(Area(dir + "/after.png").same_area(Area(dir + "/before.png")))
        << "neither the answer no nor an unused key redraws";
    EXPECT_EQ(e2e::read_dump(dir + "/after.txt")[0], " y_1=x^2");
}

TEST(GraphKeys, LReturnsToTheInputScreen) {
    const auto dir = e2e::fresh_dir("amend");
    // The script ends with its own Esc and y instead of the shared ending, because it finishes
    // from the input screen.
    const auto run = e2e::run_fplot(dir, enter("x^2") + "key l\ndump input.txt\nkey Esc\nkey y\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const auto input = e2e::read_dump(dir + "/input.txt");
    ASSERT_EQ(input.size(), 25u);
    // The entered formula is still there to be amended, on the third row of the input screen
    // rather than the first row of the band.
    EXPECT_EQ(input[2], " y_1=x^2");
}

}  // namespace
