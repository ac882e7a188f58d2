// The emulated screen: lines and clipping, line styles, pixels and 8x8 text, the palette
// registers and DAC as composed, the console's ANSI and Shift-JIS handling in both modes, and
// the mouse pointer drawn over the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/fonts.h"
#include "platform/graphics.h"
#include "platform/mouse.h"
#include "platform/sjis.h"
#include "platform/video.h"

namespace {

using platform::screen_height;
using platform::screen_width;
using Rgb = std::array<uint8_t, 3>;
using Composed = std::array<uint8_t, screen_width * screen_height * 3>;

// Reads the raw colour index at absolute screen coordinates, row by row from the top left. Unlike
// getpixel it ignores the viewport and checks no bounds, so callers must keep x and y on the
// screen.
uint8_t pixel(int x, int y) { return platform::framebuffer()[y * screen_width + x]; }

// Three bytes per pixel follow the framebuffer's row order, so (3, 470) on a 640-pixel-wide screen
// starts at byte (470 * 640 + 3) * 3 = 902409.
Rgb composed_at(const Composed& rgb, int x, int y) {
    const uint8_t* p = &rgb[static_cast<size_t>(y * screen_width + x) * 3];
    return {p[0], p[1], p[2]};
}

// The picture takes 640 * 480 * 3 = 921600 bytes, which is why it lives on the heap and not in the
// caller's stack frame.
std::unique_ptr<Composed> compose_now() {
    auto rgb = std::make_unique<Composed>();
    platform::compose(*rgb);
    return rgb;
}

// Every test starts on a blank graphics screen with the BGI defaults and plain console text.
class Screen : public ::testing::Test {
protected:
    // The emulated screen is global to the process, so whatever the previous test left behind has
    // to be undone here: the pointer, which compose would paint over the picture, then the mode,
    // then the text attributes.
    void SetUp() override {
        mouse_reset();
        setgraphmode(VGAHI);
        con_fputs("\x1b[0m");
    }
    void TearDown() override { mouse_reset(); }
};

// The set pixels of the framebuffer.
std::set<std::pair<int, int>> drawn_pixels() {
    // A set drops the order and repetition of drawing, so two pictures compare equal when the same
    // positions are lit. Colour 0 counts as not drawn, hence tests that use this draw in other
    // colours.
    std::set<std::pair<int, int>> drawn;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if (pixel(x, y)) drawn.insert({x, y});
    return drawn;
}

struct Rect {
    int left, top, right, bottom;
};

// The pixels of the ideal line from (x1, y1) to (x2, y2) inside `clip`: one per step along the
// major axis, at the nearest integer on the minor axis (cases avoid exact halves).
std::set<std::pair<int, int>> ideal_line(int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                                         Rect clip) {
    // Walks the whole unclipped line and only then discards what lies outside the clip, so
    // clipping cannot shift the remaining pixels. From (10, 20) to (301, 97) there are 291 steps;
    // step 100 has a minor offset of 100 * 77 / 291 = 26.46, giving pixel (110, 46).
    std::set<std::pair<int, int>> pixels;
    int64_t dx = x2 - x1, dy = y2 - y1;
    int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
    for (int64_t t = 0; t <= steps; ++t) {
        // A single point has zero steps; without the guard the division would be 0 / 0. With it
        // the loop runs once and yields the start point.
        long double f = steps ? static_cast<long double>(t) / steps : 0;
        int64_t x = x1 + std::llround(f * dx), y = y1 + std::llround(f * dy);
        if (x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom)
            pixels.insert({static_cast<int>(x), static_cast<int>(y)});
    }
    return pixels;
}

struct LineCase {
    const char* what;
    int x1, y1, x2, y2;  // viewport-relative
};

// clang-format off
const LineCase line_cases[] = {
    {"shallow, left to right",        10,   20,     301,  97},
    {"shallow, right to left",        301,  97,     10,   20},
    {"steep, upwards",                50,   390,    81,   9},
    {"exact diagonal",                0,    0,      399,  399},
    {"horizontal",                    -5,   0,      700,  0},
    {"vertical through the bottom",   639,  350,    639,  600},
    {"single point",                  17,   33,     17,   33},
    {"both ends far off, crossing",   -1000001, 10, 1000000, 389},
    {"steep, far off above and below", 300, -2000001, 200, 2000000},
    {"entirely above the viewport",   -10,  -50,    650,  -2},
    {"entirely left of the viewport", -300, 0,      -1,   399},
};
// clang-format on

TEST_F(Screen, LinesMatchTheIdealLineClippedToTheViewport) {
    // The first viewport spans the full width and reaches the bottom edge of the screen; the
    // second has screen area on all four sides, so the same cases get cut on different edges
    // there.
    const Rect viewports[] = {{0, 80, 639, 479}, {100, 100, 300, 200}};
    for (const Rect& v : viewports) {
        for (const LineCase& c : line_cases) {
            SCOPED_TRACE(std::string(c.what) + " in viewport " + std::to_string(v.left) + "," +
                         std::to_string(v.top));
            // clearviewport blanks just the current viewport, so the full screen is selected
            // first. Since drawn_pixels scans the whole framebuffer, a leftover from the previous
            // case, or a pixel drawn outside the viewport, would fail the comparison.
            setviewport(0, 0, 639, 479, 1);
            clearviewport();
            setviewport(v.left, v.top, v.right, v.bottom, 1);
            setcolor(12);
            line(c.x1, c.y1, c.x2, c.y2);
            // The coordinates are widened before the viewport origin is added, which turns them
            // from viewport-relative into the absolute positions that drawn_pixels reports.
            auto expected = ideal_line(int64_t{c.x1} + v.left, int64_t{c.y1} + v.top,
                                       int64_t{c.x2} + v.left, int64_t{c.y2} + v.top, v);
            EXPECT_EQ(drawn_pixels(), expected);
        }
    }
}

TEST_F(Screen, LineEndpointsAreDrawnAndLinetoMovesTheCurrentPosition) {
    setviewport(0, 80, 639, 479, 1);
    setcolor(9);
    moveto(5, 6);
    lineto(40, 7);
    lineto(40, 60);
    // Viewport row 6 is screen row 80 + 6 = 86; the later ends at rows 7 and 60 land on 87 and 140
    // in the same way.
    EXPECT_EQ(pixel(5, 86), 9);
    EXPECT_EQ(pixel(40, 87), 9);
    EXPECT_EQ(pixel(40, 140), 9);
    // The neighbours to the right of and below the last end point must stay blank, so a line may
    // not overshoot its end.
    EXPECT_EQ(pixel(41, 140), 0);
    EXPECT_EQ(pixel(40, 141), 0);

    // line() leaves the current position where it was.
    line(100, 100, 110, 100);
    lineto(40, 61);
    EXPECT_EQ(pixel(40, 141), 9);
    EXPECT_EQ(pixel(100, 180), 9);
}

TEST_F(Screen, LinesWithExtremeCoordinatesDoNotOverflow) {
    // The distance hi - lo is 4294967295, which does not fit in an int, so the line code has to do
    // its arithmetic in a wider type.
    constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    setviewport(0, 80, 639, 479, 1);
    setcolor(10);
    line(lo, 10, hi, 10);
    // ASSERT stops at the first wrong pixel and so avoids up to 640 failure messages for one
    // broken line.
    for (int x = 0; x < screen_width; ++x) ASSERT_EQ(pixel(x, 90), 10) << x;
    clearviewport();
    line(lo, lo, hi, hi);  // the diagonal through the viewport's corner
    auto drawn = drawn_pixels();
    // Relative to the viewport the line is y = x, and the viewport is 400 rows high, so exactly x
    // = 0 to 399 remain. On the screen that reads y = x + 80.
    EXPECT_EQ(drawn.size(), 400u);
    for (auto [x, y] : drawn) EXPECT_EQ(y, x + 80);
}

TEST_F(Screen, RectangleDrawsItsFourSidesInside) {
    setviewport(0, 80, 639, 479, 1);
    setcolor(3);
    rectangle(10, 10, 20, 15);
    auto drawn = drawn_pixels();
    // The top and bottom sides have 11 pixels each, x = 10 to 20. The left and right sides add the
    // 4 rows between them, 91 to 94, because the corners are already counted: 30 in total.
    EXPECT_EQ(drawn.size(), 2u * 11 + 2u * 4);
    for (auto [x, y] : drawn) {
        bool on_side = x == 10 || x == 20 || y == 90 || y == 95;
        EXPECT_TRUE(on_side && x >= 10 && x <= 20 && y >= 90 && y <= 95) << x << "," << y;
    }
}

TEST_F(Screen, DottedPatternRunsAlongTheLineIncludingItsClippedStart) {
    // The expectations below spell out the pattern as two steps on, two steps off, counted from
    // the line's first point. On the diagonal the count still advances once per pixel along the
    // line.
    setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
    setcolor(15);
    line(0, 0, 31, 0);
    line(0, 10, 20, 30);
    for (int t = 0; t < 32; ++t) EXPECT_EQ(pixel(t, 0) != 0, t % 4 < 2) << "horizontal step " << t;
    for (int t = 0; t <= 20; ++t)
        EXPECT_EQ(pixel(t, 10 + t) != 0, t % 4 < 2) << "diagonal step " << t;

    // A line starting one pixel left of the viewport keeps its phase: x = 0 is its second step.
    setviewport(0, 100, 639, 479, 1);
    // Step 0 falls on x = -1 and is clipped, so x = 0 is step 1 and lit, x = 1 and 2 are off, and
    // x = 3 is lit again. Restarting the pattern at the viewport edge would light x = 1.
    line(-1, 0, 30, 0);
    for (int x = 0; x <= 30; ++x)
        EXPECT_EQ(pixel(x, 100) != 0, (x + 1) % 4 < 2) << "clipped step " << x + 1;

    // The line style persists from call to call until it is set again, so this also checks that
    // going back to solid leaves no gaps from the dotted pattern.
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    line(0, 50, 31, 50);
    for (int x = 0; x < 32; ++x) EXPECT_EQ(pixel(x, 150), 15);
}

TEST_F(Screen, PixelsAreClippedAndReadBackRelativeToTheViewport) {
    setviewport(0, 80, 639, 479, 1);
    putpixel(3, 4, 13);
    putpixel(3, -1, 13);
    // Without clipping, column 640 of viewport row 0 would spill into column 0 of the next row.
    // The count of one drawn pixel below catches that, whichever position it lands on.
    putpixel(640, 0, 13);
    EXPECT_EQ(pixel(3, 84), 13);
    EXPECT_EQ(getpixel(3, 4), 13);
    EXPECT_EQ(pixel(3, 79), 0);
    EXPECT_EQ(drawn_pixels().size(), 1u);

    // Outside the viewport getpixel sees nothing, even where the screen has a colour.
    platform::framebuffer()[10 * screen_width + 10] = 6;
    // Viewport row -70 is screen row 10, where the 6 was just stored directly. Row 400 is the
    // first one below the screen, since 80 + 400 = 480.
    EXPECT_EQ(getpixel(10, -70), 0);
    EXPECT_EQ(getpixel(-1, 0), 0);
    EXPECT_EQ(getpixel(0, 400), 0);
}

TEST_F(Screen, ClearviewportBlanksOnlyTheViewport) {
    std::fill_n(platform::framebuffer(), screen_width * screen_height, 5);
    setviewport(0, 80, 639, 479, 1);
    clearviewport();
    // Rows 79 and 80 lie on either side of the viewport's top edge, so an error of one row in the
    // clearing shows up here.
    EXPECT_EQ(pixel(0, 79), 5);
    EXPECT_EQ(pixel(639, 79), 5);
    EXPECT_EQ(pixel(0, 80), 0);
    EXPECT_EQ(pixel(639, 479), 0);
}

TEST_F(Screen, InvalidViewportIsRefusedAndKeepsTheOldOne) {
    setviewport(0, 80, 639, 479, 1);
    // The right edge, 5, lies left of the left edge, 10, which makes the rectangle invalid.
    setviewport(10, 10, 5, 20, 1);
    EXPECT_NE(graphresult(), grOk);
    EXPECT_EQ(graphresult(), grOk);  // reading the result resets it
    // Viewport (0, 0) must still map to screen row 80; had the refused call moved the origin, the
    // pixel would land elsewhere.
    putpixel(0, 0, 7);
    EXPECT_EQ(pixel(0, 80), 7);
}

TEST_F(Screen, OuttextxyDrawsTheGlyphTransparentlyAndClipped) {
    std::fill_n(platform::framebuffer(), screen_width * screen_height, 3);
    setviewport(0, 80, 639, 479, 1);
    setcolor(14);
    outtextxy(16, 8, "A");
    // The glyph table starts at ascii_first, so a character code needs that offset subtracted. A
    // glyph is eight rows of one byte with the leftmost pixel in bit 0x80.
    const uint8_t* glyph = platform::fonts::vga8['A' - platform::fonts::ascii_first];
    int lit = 0;
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            bool on = glyph[row] & (0x80 >> col);
            lit += on;
            EXPECT_EQ(pixel(16 + col, 88 + row), on ? 14 : 3) << col << "," << row;
        }
    }
    // With an empty glyph the loop above would pass without any text being drawn, so a minimum
    // number of lit pixels is required.
    EXPECT_GT(lit, 10);

    // Half a character above the viewport: its top rows stay in the band untouched.
    outtextxy(40, -4, "WW");
    // Viewport row -4 puts the text on screen rows 76 to 83. Rows 76 to 79 belong to the band
    // above the viewport and must keep colour 3.
    for (int x = 40; x < 56; ++x)
        for (int y = 72; y < 80; ++y) EXPECT_EQ(pixel(x, y), 3);
    // The lower four glyph rows must still appear, so text that crosses the edge is cut there and
    // not dropped as a whole.
    bool any_inside = false;
    for (int x = 40; x < 56; ++x)
        for (int y = 80; y < 84; ++y) any_inside |= pixel(x, y) == 14;
    EXPECT_TRUE(any_inside);
}

// These pairs fit shifting the value left by two and filling the low bits from its top two: 42
// becomes 168 + 2 = 170, and 63 becomes 252 + 3 = 255. A plain shift would leave full white at
// 252.
TEST_F(Screen, DacValuesWidenToEightBits) {
    // clang-format off
    const std::pair<uint8_t, uint8_t> cases[] = {
        {0, 0}, {1, 4}, {21, 85}, {31, 125}, {32, 130}, {42, 170}, {63, 255},
    };
    // clang-format on
    for (auto [six, eight] : cases) EXPECT_EQ(platform::dac_to_8bit(six), eight) << int(six);
}

TEST_F(Screen, DefaultPaletteIsTheBiosOne) {
    struct Expected {
        int index;
        Rgb rgb;
    };
    // clang-format off
    const Expected expected[] = {
        {0, {0, 0, 0}},       {1, {0, 0, 170}},     {6, {170, 85, 0}},    {7, {170, 170, 170}},
        {8, {85, 85, 85}},    {9, {85, 85, 255}},   {12, {255, 85, 85}},  {15, {255, 255, 255}},
    };
    // clang-format on
    for (const Expected& e : expected) putpixel(e.index * 10, 0, e.index);
    auto rgb = compose_now();
    for (const Expected& e : expected)
        EXPECT_EQ(composed_at(*rgb, e.index * 10, 0), e.rgb) << e.index;
    // A pixel's index selects a palette register, whose value selects the DAC entry holding the
    // colour. Index 6 therefore goes through DAC entry 20 and index 8 through entry 56, so tests
    // that change a DAC colour must address the entry and not the index.
    EXPECT_EQ(platform::palette_register(6), 20);
    EXPECT_EQ(platform::palette_register(8), 56);
}

TEST_F(Screen, RegisterChangesRecolourDrawnPixelsWithoutRedrawing) {
    putpixel(100, 100, 5);
    putpixel(101, 100, 4);
    EXPECT_EQ(composed_at(*compose_now(), 100, 100), (Rgb{170, 0, 170}));

    // The generation is a counter that grows when the picture changes, so comparing it before and
    // after a call shows whether the call had a visible effect.
    uint64_t before = platform::screen_generation();
    // The blue value 0x41 loses its upper bit and becomes 1, which widens to 4; 63 and 32 widen to
    // 255 and 130.
    bios_set_color_register(5, 63, 32, 0x40 | 1);  // only the low six bits count
    EXPECT_GT(platform::screen_generation(), before);
    auto rgb = compose_now();
    EXPECT_EQ(composed_at(*rgb, 100, 100), (Rgb{255, 130, 4}));
    EXPECT_EQ(composed_at(*rgb, 101, 100), (Rgb{170, 0, 0}));

    // Here the mapping changes and not the colours: index 4 now points at DAC entry 63, white, and
    // index 5 at entry 2, green. The altered DAC entry 5 is no longer reached by either pixel.
    bios_set_palette_register(4, 63);
    setpalette(5, 2);
    rgb = compose_now();
    EXPECT_EQ(composed_at(*rgb, 101, 100), (Rgb{255, 255, 255}));
    EXPECT_EQ(composed_at(*rgb, 100, 100), (Rgb{0, 170, 0}));
    // getpixel returns the stored index, which no palette or DAC change touches.
    EXPECT_EQ(getpixel(100, 100), 5);

    // A mode set brings the BIOS palette back.
    setgraphmode(VGAHI);
    EXPECT_EQ(platform::palette_register(4), 4);
    EXPECT_EQ(platform::dac_register(5).b, 42);
}

// A poll pass that rewrites the same panel text and redraws the same pixels must leave the
// screen settled, while any real change is seen.
TEST_F(Screen, RedrawingTheSameThingsLeavesTheScreenSettled) {
    // The items do not overlap in graphics mode: the text covers pixel rows 32 to 63, the line
    // starts at row 100, and below x = 35 it stays above the glyphs at row 120. Overlapping items
    // would repaint one another in each pass, and the picture would never settle.
    auto redraw = [] {
        gotoxy(2, 3);
        con_fputs("\x1b[1;36my=x^2\x1b[0m\x1b[K");
        gotoxy(2, 4);
        con_fputs(platform::sjis("日本"));
        setcolor(12);
        line(0, 100, 639, 300);
        putpixel(5, 200, 7);
        outtextxy(10, 120, "1.5");
        setpalette(3, 3);
        bios_set_color_register(20, 42, 21, 0);
    };
    for (bool graphics : {true, false}) {
        SCOPED_TRACE(graphics ? "graphics" : "text");
        if (!graphics) {
            restorecrtmode();
            bios_set_cursor_shape(0x20, 0);  // a blinking cursor would change the picture by itself
        }
        redraw();
        // The first pass may change the screen, so the counter is read after it. The second pass
        // starts from the finished picture and must leave the counter alone.
        uint64_t settled = platform::screen_generation();
        redraw();
        EXPECT_EQ(platform::screen_generation(), settled);
        gotoxy(2, 3);
        con_fputs("y=x^3");
        EXPECT_GT(platform::screen_generation(), settled);
    }
    uint64_t before = platform::screen_generation();
    bios_set_palette_register(1, 9);
    EXPECT_GT(platform::screen_generation(), before);
}

TEST_F(Screen, ModeSetsClearTheScreenBeingEntered) {
    putpixel(1, 1, 9);
    restorecrtmode();
    EXPECT_FALSE(platform::graphics_mode());
    con_fputs("text line");
    EXPECT_EQ(platform::console_row_text(1), "text line");
    EXPECT_EQ(platform::console_rows_shown(), 25);

    // The mode number is read while the text screen is showing, so getgraphmode has to remember
    // the graphics mode across restorecrtmode.
    setgraphmode(getgraphmode());
    EXPECT_TRUE(platform::graphics_mode());
    EXPECT_EQ(pixel(1, 1), 0);
    EXPECT_EQ(platform::console_row_text(1), "");
    // Five rows of 16 pixels make the 80-row band above the viewport that most drawing tests place
    // at row 80.
    EXPECT_EQ(platform::console_rows_shown(), 5);

    restorecrtmode();
    EXPECT_EQ(platform::console_row_text(1), "");
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 1);
}

TEST_F(Screen, DriversAndErrorMessages) {
    for (const char* name : {"EGAVGA", "IBM8514", "DOSVGA"})
        EXPECT_GE(registerfarbgidriver(name), 0) << name;
    EXPECT_LT(registerfarbgidriver("HERC"), 0);
    EXPECT_NE(graphresult(), grOk);
    EXPECT_EQ(graphresult(), grOk);
    EXPECT_STREQ(grapherrormsg(grOk), "No error");
    // rfind with position 0 can only match at the start, so this is a prefix test and the message
    // may carry more text after it.
    EXPECT_EQ(std::string(grapherrormsg(grNotDetected)).rfind("Graphics hardware not detected", 0),
              0u);
}

// The foreground colour index of the graphics-mode text cell (column, row): its most used
// non-background pixel colour.
int cell_foreground(int column, int row) {
    // Column and row count from 1, so cell (3, 1) covers x = 16 to 23 and y = 0 to 15. Background
    // pixels often outnumber the glyph's, so their count is cleared before the maximum is taken;
    // an empty cell gives 0. Pixel values must stay below 16, the size of the array.
    std::array<int, 16> count{};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) ++count[pixel((column - 1) * 8 + x, (row - 1) * 16 + y)];
    count[0] = 0;
    return static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
}

TEST_F(Screen, AnsiColoursAndBoldMapToVgaIndices) {
    struct ColourCase {
        const char* sequence;
        int index;
    };
    // clang-format off
    const ColourCase cases[] = {
        {"\x1b[0m",    7},  {"\x1b[31m",   4},  {"\x1b[32m",   2},  {"\x1b[33m",   6},
        {"\x1b[36m",   3},  {"\x1b[37m",   7},  {"\x1b[1;36m", 11}, {"\x1b[0m\x1b[1m", 15},
        {"\x1b[0m\x1b[1m\x1b[33m", 14},         {"\x1b[31m",   12},  // bold stays until reset
        {"\x1b[0m\x1b[32m", 2},
    };
    // clang-format on
    int column = 1;
    // The cases run in order on one console and inherit the attributes left by the previous one,
    // so reordering them changes the expected indices. ANSI numbers red 1 and yellow 3 where VGA
    // uses 4 and 6, and bold adds 8: sequence 33 gives 6, or 14 when bold.
    for (const ColourCase& c : cases) {
        con_fputs(c.sequence);
        con_putc('#');
        EXPECT_EQ(cell_foreground(column, 1), c.index) << "after sequence number " << column;
        ++column;
    }
    // Eleven characters were written from column 1, so the cursor must be at 12; the escape
    // sequences themselves take no columns.
    EXPECT_EQ(wherex(), column);
}

TEST_F(Screen, AnsiCursorSaveRestoreEraseAndLeft) {
    gotoxy(10, 3);
    con_fputs("\x1b[s");
    gotoxy(1, 1);
    con_fputs("abc");
    con_fputs("\x1b[u");
    EXPECT_EQ(wherex(), 10);
    EXPECT_EQ(wherey(), 3);
    con_putc('Z');
    EXPECT_EQ(platform::console_row_text(3), "         Z");

    gotoxy(1, 4);
    con_fputs("\x1b[1;36mHello world");
    gotoxy(6, 4);
    // Erasing starts at the cursor's own cell, so the space in column 6 goes as well, and the
    // cursor does not move.
    con_fputs("\x1b[0m\x1b[K");
    EXPECT_EQ(platform::console_row_text(4), "Hello");
    EXPECT_EQ(wherex(), 6);
    // Text row 4 covers pixel rows 48 to 63, and columns from 6 on start at x = 40. Checking
    // pixels shows that the glyphs are gone from the picture and not just from the stored text.
    for (int x = 5 * 8; x < screen_width; ++x)
        for (int y = 48; y < 64; ++y) ASSERT_EQ(pixel(x, y), 0) << x << "," << y;

    gotoxy(1, 5);
    // Six letters leave the cursor in column 7, and one step left gives 6. A missing count means
    // 1, so the next string moves 1 + 3 to column 2, and a count of 9 then stops at column 1.
    con_fputs("abcdef\x1b[1D");
    EXPECT_EQ(wherex(), 6);
    con_fputs("\x1b[D\x1b[3D");
    EXPECT_EQ(wherex(), 2);
    con_fputs("\x1b[9D");
    EXPECT_EQ(wherex(), 1);
    con_putc('X');
    EXPECT_EQ(platform::console_row_text(5), "Xbcdef");

    // Parameters of any length (a history file can hold such bytes) neither overflow nor
    // change the colour.
    gotoxy(40, 5);
    // The first number does not fit even in 64 bits. The second is 2^32 + 37, so a parser that
    // wrapped at 32 bits would read it as 37 and switch to colour 7 instead of keeping the red set
    // just before.
    con_fputs("\x1b[31m\x1b[99999999999999999999D\x1b[4294967333m");
    EXPECT_EQ(wherex(), 1);
    con_putc('Y');
    EXPECT_EQ(cell_foreground(1, 5), 4);
}

TEST_F(Screen, LineEndsWrapAndScrollInTextModeButStayOnTheLastGraphicsRow) {
    con_puts("first");
    EXPECT_EQ(wherey(), 2);
    EXPECT_EQ(wherex(), 1);
    con_printf("%s\rX", "carriage");
    EXPECT_EQ(platform::console_row_text(2), "Xarriage");

    gotoxy(1, 30);
    // On row 30 the newline returns to column 1 but has no row to move to, so "next" overwrites
    // the first four letters of "bottom" and leaves "nextom".
    con_fputs("bottom\nnext");
    EXPECT_EQ(wherey(), 30);
    EXPECT_EQ(platform::console_row_text(30), "nextom");

    restorecrtmode();
    con_fputs(std::string(80, 'w').c_str());
    // Filling column 80 wraps at once, without waiting for another character.
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 2);
    gotoxy(1, 25);
    con_fputs("last row\n");
    // The newline on row 25 scrolls everything up by one, which moves "last row" to row 24 and
    // keeps the cursor on the bottom row.
    EXPECT_EQ(wherey(), 25);
    EXPECT_EQ(platform::console_row_text(24), "last row");
    EXPECT_EQ(platform::console_row_text(1), "");  // the row of w's scrolled off
    clrscr();
    EXPECT_EQ(platform::console_row_text(24), "");
    EXPECT_EQ(wherey(), 1);
}

TEST_F(Screen, ShiftJisPairsTakeTwoColumnsAndDumpAsUtf8) {
    const char* text = platform::sjis("日本語ｱｲabc");
    // Kanji take two bytes, half-width katakana and ASCII one, so the string has 11 bytes. Bytes
    // and columns match one to one, which is why the cursor checks below use the same sums.
    EXPECT_EQ(std::string(text).size(), 3u * 2 + 2 + 3);
    // Both sides are plain char pointers, so this compares addresses and not characters: the
    // second call must return the stored conversion.
    EXPECT_EQ(platform::sjis("日本語ｱｲabc"), text);  // converted once
    EXPECT_EQ(platform::sjis_to_utf8(text), "日本語ｱｲabc");

    gotoxy(3, 2);
    con_fputs(text);
    EXPECT_EQ(wherex(), 3 + 6 + 2 + 3);
    EXPECT_EQ(platform::console_row_text(2), "  日本語ｱｲabc");

    restorecrtmode();
    con_fputs(platform::sjis("終わりますか？ (y/n)"));
    EXPECT_EQ(wherex(), 1 + 14 + 6);
    EXPECT_EQ(platform::console_row_text(1), "終わりますか？ (y/n)");
}

TEST_F(Screen, OverwritingHalfAPairBlanksTheOtherHalf) {
    for (bool graphics : {true, false}) {
        SCOPED_TRACE(graphics ? "graphics" : "text");
        if (graphics) {
            setgraphmode(VGAHI);
        } else {
            restorecrtmode();
        }
        con_fputs(platform::sjis("日本語"));
        // The three pairs occupy columns 1-2, 3-4 and 5-6. Each single byte written destroys one
        // half of a pair, and the surviving half, in column 1 and then in column 4, must turn into
        // a blank.
        gotoxy(2, 1);
        con_putc('x');  // over the trail byte of 日
        gotoxy(3, 1);
        con_putc('y');  // over the lead byte of 本
        EXPECT_EQ(platform::console_row_text(1), " xy 語");

        // A new lead byte over an old pair: its own trail completes it, anything else drops
        // the old trail.
        gotoxy(5, 1);
        con_fputs(platform::sjis("本"));
        EXPECT_EQ(platform::console_row_text(1), " xy 本");
        gotoxy(5, 1);
        // Only the lead byte is sent, so the cell after it still holds the trail of 本 when the
        // cursor moves away. Neither the lone lead nor that old trail may appear in the dump.
        con_putc(platform::sjis("日")[0]);
        gotoxy(20, 1);
        EXPECT_EQ(platform::console_row_text(1), " xy");

        // A lead byte in the last column cannot pair with the byte after the wrap.
        gotoxy(80, 2);
        // The lead byte lands in column 80 of row 2 and the trail in column 1 of row 3, which
        // leaves the cursor at column 2 there. Both halves are unpaired, so both rows read as
        // empty.
        con_fputs(platform::sjis("語"));
        EXPECT_EQ(wherex(), 2);
        EXPECT_EQ(wherey(), 3);
        EXPECT_EQ(platform::console_row_text(2), "");
        EXPECT_EQ(platform::console_row_text(3), "");
        // The result is discarded; the point is to run the composition in both modes while
        // unpaired halves are on the screen.
        compose_now();
    }
    // The text screen shows the blanked cell as background.
    auto rgb = compose_now();
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 19; ++y) EXPECT_EQ(composed_at(*rgb, x, y), (Rgb{0, 0, 0}));
}

TEST_F(Screen, GraphicsTextIsPaintedIntoTheBandWithItsBackground) {
    std::fill_n(platform::framebuffer(), screen_width * 80, 9);
    gotoxy(4, 2);
    con_fputs("\x1b[32mHi");
    // Column 4, row 2 starts at pixel (24, 16). Unset glyph bits must become 0 although the band
    // was filled with 9, in contrast to outtextxy, which leaves the background alone.
    const uint8_t* h = platform::fonts::single_glyph16('H');
    for (int line = 0; line < 16; ++line)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pixel(24 + x, 16 + line), (h[line] & (0x80 >> x)) ? 2 : 0)
                << x << "," << line;
    // These pixels lie just above the H and just right of the i, so painting must not reach beyond
    // the two cells written.
    EXPECT_EQ(pixel(24, 15), 9);
    EXPECT_EQ(pixel(40, 16), 9);
    EXPECT_EQ(platform::console_row_text(2), "   Hi");

    for (int row = 1; row <= 5; ++row) {
        gotoxy(1, row);
        con_printf("row %d", row);
    }
    for (int row = 1; row <= platform::console_rows_shown(); ++row)
        EXPECT_EQ(platform::console_row_text(row), "row " + std::to_string(row));

    // The band is a picture: the graphics calls draw over it, the dump keeps the text.
    setviewport(0, 0, 639, 479, 1);
    setcolor(15);
    line(0, 2, 639, 2);
    // Pixel row 2 runs through the first text row, yet the dump is unchanged because it reads the
    // stored characters and not the pixels.
    EXPECT_EQ(platform::console_row_text(1), "row 1");
}

TEST_F(Screen, TextScreenIsStretchedOverFourHundredAndEightyRows) {
    restorecrtmode();
    bios_set_cursor_shape(0x20, 0);
    gotoxy(1, 25);
    con_fputs("\x1b[1;36mA");
    const uint8_t* a = platform::fonts::single_glyph16('A');
    auto rgb = compose_now();
    for (int y = 461; y < 480; ++y) {
        int line = (y * 400 / 480) % 16;
        for (int x = 0; x < 8; ++x) {
            Rgb expected = (a[line] & (0x80 >> x)) ? Rgb{85, 255, 255} : Rgb{0, 0, 0};
            EXPECT_EQ(composed_at(*rgb, x, y), expected) << x << "," << y;
        }
    }
    // Text colours go through the palette registers and DAC too.
    ASSERT_TRUE(a[(470 * 400 / 480) % 16] & 0x10);
    // Bold cyan is index 11, whose palette register points at DAC entry 59, so that is the entry
    // to change.
    bios_set_color_register(59, 0, 0, 63);
    EXPECT_EQ(composed_at(*compose_now(), 3, 470), (Rgb{0, 0, 255}));
}

TEST_F(Screen, PointerIsXoredOverThePictureButNotSeenByGetpixel) {
    std::fill_n(platform::framebuffer(), screen_width * screen_height, 6);
    std::array<uint16_t, 32> image{};
    image.fill(0xFFFF);  // screen mask: keep everything ...
    image[0] = 0xFF00;   // ... except the right half of the top row
    image[16] = 0xF0F0;  // cursor mask of the top row
    // The fill above also set the cursor mask, which has to be 0 in the remaining rows or the
    // pointer would invert the picture there.
    for (int row = 1; row < 16; ++row) image[16 + row] = 0;
    mouse_set_graphics_cursor(7, 7, image.data(), 1, 16);
    mouse_move(100, 50);
    mouse_show();

    auto rgb = compose_now();
    const Rgb colour6{170, 85, 0}, colour9{85, 85, 255}, white{255, 255, 255}, black{0, 0, 0};
    // The masks split the top row into four groups of four columns. The screen mask is applied
    // first and the cursor mask is XORed in after it, so the first group is 6 ^ 15 = 9 and the
    // third is 0 ^ 15 = 15.
    const Rgb expected[4] = {colour9, colour6, white, black};  // 6^15, 6, 0^15, 0
    // The hot spot (7, 7) is subtracted from the pointer position (100, 50), so the image begins
    // at (93, 43).
    for (int col = 0; col < 16; ++col)
        EXPECT_EQ(composed_at(*rgb, 93 + col, 43), expected[col / 4]) << col;
    EXPECT_EQ(composed_at(*rgb, 93, 44), colour6);
    EXPECT_EQ(composed_at(*rgb, 92, 43), colour6);
    EXPECT_EQ(getpixel(93, 43), 6);
    EXPECT_EQ(getpixel(105, 43), 6);

    // Clipped at the screen edges: the top row starts four pixels left of the screen.
    mouse_move(3, 7);
    rgb = compose_now();
    // At position (3, 7) the image starts at x = -4, so screen column 0 shows image column 4 and
    // screen column 4 shows image column 8.
    EXPECT_EQ(composed_at(*rgb, 0, 0), colour6);
    EXPECT_EQ(composed_at(*rgb, 4, 0), white);
    mouse_move(639, 479);
    rgb = compose_now();
    // The image now starts at (632, 472) and only its first eight columns fit; the last one on the
    // screen, column 7, keeps the picture's colour.
    EXPECT_EQ(composed_at(*rgb, 632, 472), colour9);
    EXPECT_EQ(composed_at(*rgb, 639, 472), colour6);

    mouse_hide();
    EXPECT_EQ(composed_at(*compose_now(), 93, 43), colour6);
}

// The generated glyph tables: each code finds its own glyph.
TEST(ScreenFonts, CodesFindTheirGlyphs) {
    namespace fonts = platform::fonts;
    auto blank16 = [](const uint16_t* g) {
        return std::all_of(g, g + 16, [](uint16_t r) { return r == 0; });
    };
    auto blank8 = [](const uint8_t* g, int n) {
        return std::all_of(g, g + n, [](uint8_t r) { return r == 0; });
    };
    // Entry 0 is what the lookup returns for a code without a glyph of its own. The checks below
    // compare pointers with it, so they test which entry was found and not how it looks.
    const uint16_t* box = fonts::dbcs_glyphs[0];

    EXPECT_TRUE(blank8(fonts::vga8[0], 8));  // space
    EXPECT_TRUE(blank8(fonts::vga16[0], 16));
    EXPECT_FALSE(blank8(fonts::vga8['A' - fonts::ascii_first], 8));
    EXPECT_FALSE(blank8(fonts::single_glyph16('A'), 16));
    // Comparing neighbouring glyphs catches a table in which one shape is repeated for different
    // codes.
    EXPECT_NE(std::vector<uint8_t>(fonts::vga16[1], fonts::vga16[1] + 16),
              std::vector<uint8_t>(fonts::vga16[2], fonts::vga16[2] + 16));  // '!' and '"'
    EXPECT_FALSE(blank8(fonts::single_glyph16(0xB1), 16));  // half-width katakana a
    // A byte without a single-width glyph yields a null pointer, so callers must test the result
    // before reading its rows.
    EXPECT_EQ(fonts::single_glyph16(0x80), nullptr);

    // Only the first two bytes are used, so the argument has to begin with a character that takes
    // two bytes in Shift-JIS.
    auto glyph_of = [](const char* utf8) {
        const char* b = platform::sjis(utf8);
        return fonts::dbcs_glyph(static_cast<uint8_t>(b[0]), static_cast<uint8_t>(b[1]));
    };
    EXPECT_TRUE(blank16(glyph_of("\u3000")));  // ideographic space, the first code of all
    for (const char* kanji : {"、", "日", "本", "語", "ア", "Ａ", "∵"}) {
        EXPECT_FALSE(blank16(glyph_of(kanji))) << kanji;
        EXPECT_NE(glyph_of(kanji), box) << kanji;
    }
    EXPECT_NE(std::vector<uint16_t>(glyph_of("日"), glyph_of("日") + 16),
              std::vector<uint16_t>(glyph_of("本"), glyph_of("本") + 16));
    EXPECT_EQ(fonts::dbcs_glyph(0x85, 0x40), box);  // an unassigned code
    EXPECT_GT(fonts::dbcs_glyph_count, 6000);
}

}  // namespace
