// View geometry: the world/pixel mapping, the zoom correction, and the axes as drawn into the
// framebuffer (grid, axes, ticks and scale labels read back pixel by pixel).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graph/geometry.h"
#include "platform/graphics.h"
#include "platform/video.h"
#include "services/state.h"
#include "support/in_process.h"

namespace {

struct RowCase {
    int32_t zy, width;
    double y;
    int32_t row;
};

TEST(GraphGeometry, ChanyMapsTruncatesAndMarksOffRange) {
    const RowCase cases[] = {
        {300, 40, 0.0, 300},      {300, 40, 2.0, 220},     {300, 40, -2.0, 380},
        {300, 40, 100.0, -3700},  {300, 40, -100.0, 4300}, {300, 40, 100.5, 10000},
        {300, 40, -100.5, 10000}, {300, 40, 0.01, 299},    {0, 40, 0.01, 0},
        {0, 40, -0.01, 0},        {300, 40, -0.01, 300},   {200, 80000000, 99.0, -2147483647 - 1},
    };
    for (const RowCase& c : cases) {
        EXPECT_EQ(chany(c.zy, c.width, c.y), c.row)
            << "zy " << c.zy << " width " << c.width << " y " << c.y;
    }
    EXPECT_EQ(chany(300, 40, std::numeric_limits<double>::quiet_NaN()), 10000);
    EXPECT_EQ(chany(300, 40, std::numeric_limits<double>::infinity()), 10000);
}

TEST(GraphGeometry, ChanxTruncatesTowardZero) {
    EXPECT_EQ(chanx(200, 40, 1.0), 240);
    EXPECT_EQ(chanx(200, 40, -0.01), 199);
    EXPECT_EQ(chanx(0, 40, -0.01), 0);
    EXPECT_EQ(chanx(0, 40, 0.999), 39);
    EXPECT_EQ(chanx(-40000000, 40, 1000.0), -39960000);
}

struct ZoomCase {
    int32_t pixel, origin;
    int16_t bai;
    int32_t result;
};

TEST(GraphGeometry, HoseiMovesThePixelToTheCentre) {
    const ZoomCase columns[] = {
        {320, 200, 2, 80},   // zoom in about the centre: 320 - 2 * 120
        {320, 80, -2, 200},  // and out again
        {320, 81, -2, 201},  // 239 / 2 truncated
        {400, 200, 2, -80},  // a clicked column comes to the centre
        {321, 81, -2, 201},  // each quotient truncated separately: 1 / 2 gives 0
        {319, 81, -2, 201},  // -1 / 2 gives 0 as well
        {320, 200, 1, 200},
    };
    for (const ZoomCase& c : columns) {
        EXPECT_EQ(hoseix(c.pixel, c.origin, c.bai), c.result)
            << c.pixel << " " << c.origin << " " << c.bai;
    }
    const ZoomCase rows[] = {
        {200, 300, 2, 400},
        {200, 400, -2, 300},
        {100, 300, 2, 600},
        {200, 301, -2, 250},
    };
    for (const ZoomCase& c : rows) {
        EXPECT_EQ(hoseiy(c.pixel, c.origin, c.bai), c.result)
            << c.pixel << " " << c.origin << " " << c.bai;
    }
}

TEST(GraphGeometry, HoseiKeepsTheWorldPointUnderTheClickedPixel) {
    const int32_t zx = 200, widthx = 40, clicked = 437;
    const double world = (clicked - zx) / static_cast<double>(widthx);
    const int32_t new_zx = hoseix(clicked, zx, 2);
    EXPECT_DOUBLE_EQ((320 - new_zx) / static_cast<double>(2 * widthx), world);
}

TEST(GraphGeometry, FullCorrectionKeepsWhatTheWrappedOneLoses) {
    struct FullCase {
        bool row;  // hoseiy (centre 200) rather than hoseix (centre 320)
        int32_t pixel, origin;
        int16_t bai;
        int64_t full;
        bool fits;
    };
    const FullCase cases[] = {
        {false, 320, 200, 2, 80, true},
        {false, 320, -1073741500, 2, -2147483320, true},
        {false, 320, -1073741700, 2, -2147483720, false},  // below -2^31
        {false, 320, 1073741983, 2, 2147483646, true},
        {false, 320, 1073741984, 2, 2147483648, false},  // one above 2^31 - 1
        {false, 0, 2147483647, -2, 1073742143, true},    // zooming out always fits
        {true, 200, -1073741700, 2, -2147483600, true},
        {true, 200, -1073741800, 2, -2147483800, false},
    };
    for (const FullCase& c : cases) {
        const int64_t full =
            c.row ? hoseiy_full(c.pixel, c.origin, c.bai) : hoseix_full(c.pixel, c.origin, c.bai);
        const int32_t wrapped =
            c.row ? hoseiy(c.pixel, c.origin, c.bai) : hoseix(c.pixel, c.origin, c.bai);
        EXPECT_EQ(full, c.full) << c.origin;
        EXPECT_EQ(origin_fits(full), c.fits) << c.origin;
        EXPECT_EQ(wrapped, static_cast<int32_t>(c.full)) << c.origin;
    }
}

// The drawing area as the axes leave it; colours are read from the framebuffer.
class AxisDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        in_process::reset_program_state();
        clear();
    }
    void TearDown() override { in_process::reset_program_state(); }

    static void clear() {
        setviewport(0, 80, 639, 479, 1);
        clearviewport();
    }
    static int at(int x, int y) { return platform::framebuffer()[(y + 80) * 640 + x]; }

    // Columns in [0, 640) holding colour `colour` anywhere in rows [top, bottom].
    static std::set<int> columns_with(int colour, int top, int bottom) {
        std::set<int> found;
        for (int x = 0; x < 640; ++x) {
            for (int y = top; y <= bottom; ++y) {
                if (at(x, y) == colour) found.insert(x);
            }
        }
        return found;
    }
    static std::set<int> rows_with(int colour, int left, int right) {
        std::set<int> found;
        for (int y = 0; y < 400; ++y) {
            for (int x = left; x <= right; ++x) {
                if (at(x, y) == colour) found.insert(y);
            }
        }
        return found;
    }

    // The pixels that `text` sets when drawn alone at (x, y).
    static std::vector<std::pair<int, int>> glyph(int x, int y, const char* text) {
        clear();
        setcolor(2);
        settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
        outtextxy(x, y, text);
        std::vector<std::pair<int, int>> set;
        for (int py = std::max(0, y); py < std::min(400, y + 8); ++py) {
            for (int px = std::max(0, x); px < std::min(640, x + 8 * 6); ++px) {
                if (at(px, py) != 0) set.emplace_back(px, py);
            }
        }
        clear();
        return set;
    }
};

std::set<int> every(int first, int last, int step) {
    std::set<int> s;
    for (int v = first; v <= last; v += step) s.insert(v);
    return s;
}

std::set<int> without(std::set<int> s, int v) {
    s.erase(v);
    return s;
}

struct Label {
    int x, y;
    const char* text;
};

TEST_F(AxisDrawing, HomeViewGridAxesAndTicks) {
    axis(200, 300, 40, 40);
    // Dotted grid every 40 pixels, covered by the axes where they meet them.
    EXPECT_EQ(columns_with(3, 101, 139), without(every(0, 600, 40), 200));
    EXPECT_EQ(rows_with(3, 250, 270), without(every(20, 380, 40), 300));
    // Solid axes in colour 2 through the origin.
    for (int x = 0; x < 640; ++x) ASSERT_EQ(at(x, 300), 2) << "x axis at column " << x;
    for (int y = 0; y < 400; ++y) ASSERT_EQ(at(200, y), 2) << "y axis at row " << y;
    // Ticks reach five pixels to each side of the axes at every grid position.
    EXPECT_EQ(columns_with(2, 295, 299), every(0, 600, 40));
    EXPECT_EQ(rows_with(2, 201, 204), every(20, 380, 40));
    for (int y = 295; y <= 305; ++y) EXPECT_EQ(at(240, y), 2) << "tick at row " << y;
    EXPECT_NE(at(240, 294), 2);
    EXPECT_NE(at(240, 306), 2);
    EXPECT_NE(at(194, 260), 2);
    EXPECT_NE(at(206, 260), 2);
}

TEST_F(AxisDrawing, HomeViewLabelsStandEveryTwoUnits) {
    const Label labels[] = {
        {205, 301, "0"},  {285, 301, "2"},  {365, 301, "4"}, {445, 301, "6"}, {525, 301, "8"},
        {605, 301, "10"}, {120, 301, "-2"}, {40, 301, "-4"}, {190, 220, "2"}, {190, 140, "4"},
        {190, 60, "6"},   {180, 380, "-2"}, {620, 285, "x"}, {210, 5, "y"},
    };
    std::vector<std::vector<std::pair<int, int>>> glyphs;
    for (const Label& l : labels) glyphs.push_back(glyph(l.x, l.y, l.text));
    axis(200, 300, 40, 40);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        ASSERT_FALSE(glyphs[i].empty());
        for (const auto& [x, y] : glyphs[i]) {
            EXPECT_EQ(at(x, y), 2) << "label \"" << labels[i].text << "\" at " << labels[i].x << ","
                                   << labels[i].y << " misses pixel " << x << "," << y;
        }
    }
    // Nothing else in colour 2 in the quadrant right of the y axis above the x axis.
    int stray = 0;
    for (int y = 15; y <= 280; ++y) {
        for (int x = 206; x < 640; ++x) stray += at(x, y) == 2;
    }
    EXPECT_EQ(stray, 0);
}

TEST_F(AxisDrawing, MagnifiedViewKeepsTheGridStepAndDropsTheLabels) {
    auto label_pixels = [] {
        int n = 0;
        for (int y = 301; y <= 308; ++y) {
            for (int x = 206; x <= 235; ++x) n += at(x, y) == 2;
        }
        return n;
    };
    axis(200, 300, 40, 40);
    EXPECT_GT(label_pixels(), 0);
    clear();
    MSCALE = 2;
    axis(200, 300, 80, 80);
    EXPECT_EQ(columns_with(3, 101, 139), without(every(0, 600, 40), 200));
    EXPECT_EQ(label_pixels(), 0);
}

TEST_F(AxisDrawing, OriginNearTheRightEdgeDrawsNoGridToItsRight) {
    axis(620, 300, 10, 10);
    EXPECT_EQ(columns_with(3, 101, 109), every(0, 610, 10));
}

TEST_F(AxisDrawing, OriginLeftOfTheAreaStillLabelsZero) {
    const auto zero = glyph(2, 301, "0");
    axis(-3, 300, 40, 40);
    for (const auto& [x, y] : zero) EXPECT_EQ(at(x, y), 2) << x << "," << y;
}

TEST_F(AxisDrawing, FarAwayOriginDrawsTheSameVisibleLinesAndStars) {
    // -2000000013 = 27 - 50000001 * 40 = 67 - 25000001 * 80.
    std::set<int> star_columns;
    for (int l = 67; l <= 639; l += 80) {
        for (const auto& [x, y] : glyph(l + 5, 301, "*")) star_columns.insert(x);
    }
    axis(-2000000013, 300, 40, 40);
    EXPECT_EQ(columns_with(3, 101, 139), every(27, 627, 40));
    std::set<int> expected = every(27, 627, 40);
    expected.insert(star_columns.begin(), star_columns.end());
    EXPECT_EQ(columns_with(2, 301, 308), expected);
    for (int x = 0; x < 640; ++x) ASSERT_EQ(at(x, 300), 2);
}

TEST_F(AxisDrawing, ZeroGridStepDrawsNoLinesOfThatDirection) {
    MSCALE = 8;
    axis(200, 300, 5, 320);
    EXPECT_EQ(columns_with(3, 101, 139), std::set<int>{});
    EXPECT_EQ(rows_with(3, 250, 270), without(every(20, 380, 40), 300));
    clear();
    MSCALE = 1;
    axis(200, 300, 40, 0);
    EXPECT_EQ(rows_with(3, 250, 270), std::set<int>{});
    EXPECT_EQ(columns_with(3, 101, 139), without(every(0, 600, 40), 200));
}

}  // namespace
