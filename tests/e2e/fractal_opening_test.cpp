// End-to-end checks of the opening picture: a small Mandelbrot or Julia set at the top left,
// pixel exact for one of its random colourings, with the credit line and no formula line; its
// colour rotation recolours without redrawing, ends by itself, and leaves no trace in the history.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/fractal_support.h"

using namespace fractal_e2e;

namespace {

constexpr int block_width = 200, block_height = 160;
constexpr View opening_view = {100, 80, 40, 40};

// The credit line is 8 x 8 text from viewport position (400, 350).
bool in_credit_line(int l, int m) { return m >= 350 && m < 358 && l >= 400; }

// One way the opening picture may have been coloured: the colour (0xRRGGBB) of each pixel of
// the 200 x 160 block.
struct Colouring {
    std::string name;
    std::function<uint32_t(int, int)> colour_of;
};

std::vector<Colouring> possible_colourings() {
    std::vector<Colouring> all;
    // The Mandelbrot set: 3 to 12 cyclic colours in the default palette.
    for (int n = 3; n <= 12; ++n) {
        all.push_back({"Mandelbrot with " + std::to_string(n) + " colours", [n](int l, int m) {
                           const int index =
                               l == 0 || m == 0 || l == block_width - 1 || m == block_height - 1
                                   ? 0
                                   : cyclic_colour(mandel_count(l, m, 50, opening_view), n);
                           return default_colours[static_cast<size_t>(index)];
                       }});
    }
    // The Julia set of the default constant: 8 colours in a gradient with one full channel.
    const int bases[3][3] = {{15, 1, 1}, {1, 15, 1}, {1, 1, 15}};
    for (const auto& base : bases) {
        all.push_back(
            {"Julia in gradient " + std::to_string(base[0]) + "," + std::to_string(base[1]) + "," +
                 std::to_string(base[2]),
             [base](int l, int m) {
                 if (l == 0 || m == 0 || l == block_width - 1 || m == block_height - 1) return 0u;
                 const int j = cyclic_colour(julia_count(l, m, -0.75, 0.2, 50, opening_view), 8);
                 return rgb6(4 * base[0] * j / 8, 4 * base[1] * j / 8, 4 * base[2] * j / 8);
             }});
    }
    return all;
}

// Pixels of the block that the colouring does not explain.
int mismatches(const e2e::Image& shot, const Colouring& c) {
    int wrong = 0;
    for (int m = 0; m < block_height; ++m)
        for (int l = 0; l < block_width; ++l) wrong += area_pixel(shot, l, m) != c.colour_of(l, m);
    return wrong;
}

TEST(FractalOpening, ShowsOneColouringOfTheSmallSetAndAnimatesItUntilItEndsByItself) {
    const std::string dir = e2e::fresh_dir("opening");
    // The first shot falls in the first animation interval (500 ms), the second after one or
    // two steps; the animation's 30 steps end well before the dump.
    const e2e::Run run = e2e::run_fplot(
        dir, "wait 100\nshot still.png\nwait 1000\nshot moved.png\nwait 20000\ndump input.txt\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const e2e::Image still = e2e::read_png(dir + "/still.png");
    ASSERT_EQ(still.width, 640);
    ASSERT_EQ(still.height, 480);

    std::vector<std::string> matching;
    for (const Colouring& c : possible_colourings())
        if (mismatches(still, c) == 0) matching.push_back(c.name);
    ASSERT_EQ(matching.size(), 1u) << "the block is not exactly one of the opening colourings";
    RecordProperty("colouring", matching.front());

    // Nothing but the credit line outside the block, and no formula line in the text band.
    int credit = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const int l = x, m = y - 80;
            if (m >= 0 && l < block_width && m < block_height) continue;
            if (m >= 0 && in_credit_line(l, m)) {
                credit += still.pixel(x, y) != 0;
                continue;
            }
            ASSERT_EQ(still.pixel(x, y), 0u) << "screen pixel " << x << "," << y;
        }
    }
    EXPECT_GT(credit, 20) << "the credit line is drawn";

    // The rotation recolours the same picture: pixels of one colour before share one after.
    const e2e::Image moved = e2e::read_png(dir + "/moved.png");
    std::map<uint32_t, uint32_t> recolouring;
    int changed = 0;
    for (int m = 0; m < block_height; ++m) {
        for (int l = 0; l < block_width; ++l) {
            const uint32_t before = area_pixel(still, l, m), after = area_pixel(moved, l, m);
            const auto [it, added] = recolouring.emplace(before, after);
            ASSERT_EQ(it->second, after) << "pixel " << l << "," << m << " was redrawn";
            changed += before != after;
        }
    }
    EXPECT_GT(changed, 0) << "the colours moved";

    const std::vector<std::string> input = e2e::read_dump(dir + "/input.txt");
    ASSERT_EQ(input.size(), 25u) << "the animation ended by itself and the input screen followed";
    EXPECT_EQ(input[1].find("Input a function y_1"), 0u) << input[1];

    const std::string history = e2e::read_file(dir + "/func.krv");
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.find(":M+rp(50)+mv+t(50)"), std::string::npos);
    EXPECT_EQ(history.find(":J+rp(50)+mv+t(50)"), std::string::npos);
}

}  // namespace
