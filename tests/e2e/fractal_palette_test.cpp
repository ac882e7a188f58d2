// End-to-end checks of the palettes of fractal images: the gradient, a custom entry over it,
// and the colour rotation seen in shots while it runs and after a key has stopped it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/fractal_support.h"

using namespace fractal_e2e;

namespace {

// The colour index of each pixel of ":M+rp(R)+k(8)..." in the start view.
int mandel8(int l, int m, int rplimit) { return cyclic_colour(mandel_count(l, m, rplimit), 8); }

TEST(FractalPalette, RedGradientOfEightColours) {
    const std::string dir = e2e::fresh_dir("red_gradient");
    const e2e::Run run =
        e2e::run_fplot(dir, enter_formula(":M+rp(80)+k(8)+G(15,0,0)") + "shot g.png\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const int reds[8] = {0, 7, 15, 22, 30, 37, 45, 52};
    expect_picture(
        e2e::read_png(dir + "/g.png"),
        [&](int l, int m) { return rgb6(reds[mandel8(l, m, 80)], 0, 0); }, rgb6(15, 0, 0));
}

TEST(FractalPalette, CustomEntryOverTheGradientRecoloursIndexOne) {
    const std::string dir = e2e::fresh_dir("custom_entry");
    const e2e::Run run =
        e2e::run_fplot(dir, enter_formula(":M+rp(80)+k(8)+G(15,0,0)+P(9,1,12,8)") + "shot p.png\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const int reds[8] = {0, 7, 15, 22, 30, 37, 45, 52};
    expect_picture(
        e2e::read_png(dir + "/p.png"),
        [&](int l, int m) {
            const int index = mandel8(l, m, 80);
            return index == 1 ? rgb6(4, 48, 32) : rgb6(reds[index], 0, 0);
        },
        rgb6(15, 0, 0));
}

// The rotation points index k at DAC register (offset + k) mod 8, whose default colour is
// the EGA colour of that register number.
uint32_t rotated(int index, int offset) {
    if (index == 0) return 0;
    const int s = (offset + index) % 8;
    return rgb6(42 * (s >> 2 & 1), 42 * (s >> 1 & 1), 42 * (s & 1));
}

// The offset 1..7 that explains every pixel of the shot (the pointer square aside), or 0.
int rotation_offset(const e2e::Image& shot) {
    for (int offset = 1; offset < 8; ++offset) {
        Box wrong;
        for (int m = 1; m < 399; ++m)
            for (int l = 1; l < 639; ++l)
                if (area_pixel(shot, l, m) != rotated(mandel8(l, m, 50), offset)) wrong.add(l, m);
        if (wrong.empty() || (wrong.width() <= 16 && wrong.height() <= 16)) return offset;
    }
    return 0;
}

TEST(FractalPalette, RotationRunsUntilAKeyThenTheStaticPaletteReturns) {
    const std::string dir = e2e::fresh_dir("rotation");
    const std::string script = enter_formula(":M+rp(50)+k(8)+mv+t(10)") +
                               "wait 250\nshot a.png\nwait 200\nshot b.png\n"
                               "key l\nwait 500\nshot c.png\ndump c.txt\n";
    const e2e::Run run = e2e::run_fplot(dir, script);
    ASSERT_EQ(run.exit_code, 0) << run.output;

    const int a = rotation_offset(e2e::read_png(dir + "/a.png"));
    const int b = rotation_offset(e2e::read_png(dir + "/b.png"));
    EXPECT_NE(a, 0) << "shot a is not a rotation of the image";
    EXPECT_NE(b, 0) << "shot b is not a rotation of the image";
    EXPECT_NE(a, b) << "the colours did not move between the shots";
    expect_default_picture(e2e::read_png(dir + "/c.png"),
                           [](int l, int m) { return mandel8(l, m, 50); });
    // The key that stopped the rotation is dropped: L would have gone back to the input screen.
    const std::vector<std::string> band = e2e::read_dump(dir + "/c.txt");
    ASSERT_EQ(band.size(), 5u) << "still in the picture";
    EXPECT_EQ(band[0].rfind(" y_1=:M+rp(50)", 0), 0u) << band[0];
}

}  // namespace
