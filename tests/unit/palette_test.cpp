// Unit tests of the palette registers, the default, gradient and custom palettes, and the
// palette animations, read back from the emulated VGA registers.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formula/params.h"
#include "palette/animation.h"
#include "palette/palette.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/timer.h"
#include "platform/video.h"
#include "support/e2e.h"
#include "support/in_process.h"

namespace {

struct Colour {
    int r, g, b;
    bool operator==(const Colour&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Colour& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The colour colour index `index` shows through both register levels.
Colour shown(int index) {
    const platform::Rgb6 c = platform::dac_register(platform::palette_register(index));
    return {c.r, c.g, c.b};
}

std::array<Colour, 16> shown_palette() {
    std::array<Colour, 16> all{};
    for (int i = 0; i < 16; ++i) all[static_cast<size_t>(i)] = shown(i);
    return all;
}

class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        in_process::reset_program_state();
        Default_pallet();
    }
    void TearDown() override { dos_key_flush(); }
};

TEST_F(PaletteTest, DefaultPalletSetsTheEgaColoursThroughBothRegisterLevels) {
    for (int n = 0; n < 16; ++n) bios_set_palette_register(n, 100 + n);
    for (int k = 0; k < 64; ++k) bios_set_color_register(k, 1, 2, 3);
    Default_pallet();

    struct Row {
        int dac;
        Colour colour;
    };
    // clang-format off
    const std::array<Row, 16> expected = {{
        {0,  {0, 0, 0}},    {1,  {0, 0, 42}},   {2,  {0, 42, 0}},   {3,  {0, 42, 42}},
        {4,  {42, 0, 0}},   {5,  {42, 0, 42}},  {20, {42, 21, 0}},  {7,  {42, 42, 42}},
        {56, {21, 21, 21}}, {57, {21, 21, 63}}, {58, {21, 63, 21}}, {59, {21, 63, 63}},
        {60, {63, 21, 21}}, {61, {63, 21, 63}}, {62, {63, 63, 21}}, {63, {63, 63, 63}},
    }};
    // clang-format on
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(platform::palette_register(n), expected[static_cast<size_t>(n)].dac)
            << "index " << n;
        EXPECT_EQ(shown(n), expected[static_cast<size_t>(n)].colour) << "index " << n;
    }
    // The DAC registers no index selects by default hold their EGA colours too.
    const platform::Rgb6 d38 = platform::dac_register(38);  // 100110: r' r g = 63, 42, 0
    EXPECT_EQ((Colour{d38.r, d38.g, d38.b}), (Colour{63, 42, 0}));
    const platform::Rgb6 d25 = platform::dac_register(25);  // 011001: g' b' b = 0, 21, 63
    EXPECT_EQ((Colour{d25.r, d25.g, d25.b}), (Colour{0, 21, 63}));
}

TEST_F(PaletteTest, PltmaxFollowsTheColourMapping) {
    struct Case {
        int kindcol, numcolor, n2, n3, expected;
    };
    const std::vector<Case> cases = {
        {1, 8, 3, 4, 8}, {2, 16, 3, 4, 16}, {4, 2, 3, 4, 2}, {3, 8, 3, 4, 5}, {3, 8, 15, 2, 16},
    };
    for (const Case& c : cases) {
        KINDCOL = c.kindcol;
        NUMCOLOR = static_cast<uint16_t>(c.numcolor);
        N_2 = c.n2;
        N_3 = c.n3;
        EXPECT_EQ(pltmax(), c.expected) << "KINDCOL " << c.kindcol << " NUMCOLOR " << c.numcolor;
    }
}

TEST_F(PaletteTest, RedGradientOfEightColoursUsesDacRegistersFrom32) {
    NUMCOLOR = 8;
    pallet_set(15, 0, 0);
    const int reds[] = {7, 15, 22, 30, 37, 45, 52};
    for (int j = 1; j <= 7; ++j) {
        EXPECT_EQ(platform::palette_register(j), 31 + j) << "index " << j;
        EXPECT_EQ(shown(j), (Colour{reds[j - 1], 0, 0})) << "index " << j;
    }
    EXPECT_EQ(shown(0), (Colour{0, 0, 0}));
    EXPECT_EQ(platform::palette_register(8), 56);
    EXPECT_EQ(shown(15), (Colour{63, 63, 63}));
}

TEST_F(PaletteTest, MarkedChannelsOfTheGradientShowAtFullIntensity) {
    NUMCOLOR = 12;
    pallet_set(15, 15, 15);
    const auto grey = shown_palette();
    Default_pallet();
    pallet_set(100, 100, 100);
    EXPECT_EQ(shown_palette(), grey);
    EXPECT_EQ(shown(11), (Colour{55, 55, 55}));  // 4*15*11/12
}

TEST_F(PaletteTest, TwoColourMappingLimitsTheGradientToItsColours) {
    KINDCOL = 3;
    N_2 = 3;
    N_3 = 4;
    const auto before = shown_palette();
    pallet_set(0, 15, 0);
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(shown(j), (Colour{0, 60 * j / 5, 0})) << "index " << j;
    for (int j = 5; j < 16; ++j)
        EXPECT_EQ(shown(j), before[static_cast<size_t>(j)]) << "index " << j;
    EXPECT_EQ(shown(0), before[0]);
}

TEST_F(PaletteTest, CustomEntryOverAGradientRecoloursIndexOneToo) {
    NUMCOLOR = 8;
    pallet_set(15, 0, 0);
    Pnum[0] = 9;
    Pred[0] = 1;
    Pgreen[0] = 12;
    Pblue[0] = 8;
    Pallet_change();
    EXPECT_EQ(platform::palette_register(9), 32);
    EXPECT_EQ(shown(9), (Colour{4, 48, 32}));
    EXPECT_EQ(shown(1), (Colour{4, 48, 32}));
    EXPECT_EQ(shown(2), (Colour{15, 0, 0}));
}

TEST_F(PaletteTest, CustomEntriesOverTheDefaultsChangeOnlyTheirIndices) {
    const auto before = shown_palette();
    Pallet_change();
    EXPECT_EQ(shown_palette(), before);

    Pnum[0] = 0;
    Pred[0] = 3;
    Pgreen[0] = 1;
    Pblue[0] = 8;
    Pnum[1] = 1;
    Pred[1] = 1;
    Pgreen[1] = 8;
    Pblue[1] = 3;
    Pallet_change();
    EXPECT_EQ(shown(0), (Colour{12, 4, 32}));
    EXPECT_EQ(shown(1), (Colour{4, 32, 12}));
    EXPECT_EQ(platform::palette_register(1), 33);
    for (int j = 2; j < 16; ++j)
        EXPECT_EQ(shown(j), before[static_cast<size_t>(j)]) << "index " << j;
}

TEST_F(PaletteTest, CustomEntryBeyondTheColourRegistersIsIgnored) {
    const auto before = shown_palette();
    Pnum[0] = 17;  // would be the overscan register of the attribute controller
    Pred[0] = Pgreen[0] = Pblue[0] = 15;
    Pallet_change();
    EXPECT_EQ(shown_palette(), before);
}

TEST_F(PaletteTest, AnimationsWithoutTheirOptionReturnAtOnce) {
    const auto before = shown_palette();
    time_pallet(100, 0, 0, 100);  // Grad 0
    movecol(15, 0, 0, 100);       // MOVECOL 0
    EXPECT_EQ(shown_palette(), before);
}

TEST_F(PaletteTest, AKeyWaitingStopsBothAnimationsBeforeTheirFirstStep) {
    Grad = 1;
    MOVECOL = 1;
    Gred = 100;
    pallet_set(100, 0, 0);
    setpalette(9, 0);
    const auto gradient = shown_palette();
    platform::key_push(0x1E61);
    const uint64_t start = platform::virtual_clock_ms();

    time_pallet(100, 0, 0, 100);
    EXPECT_EQ(shown_palette(), gradient) << "the sweep leaves the palette alone";
    movecol(100, 0, 0, 100);
    EXPECT_EQ(platform::virtual_clock_ms(), start);
    EXPECT_NE(kbhit(), 0) << "the key stays waiting";
    // The rotation ends with the static palette: the defaults and the gradient of the globals.
    EXPECT_EQ(platform::palette_register(9), 57);
    for (int j = 1; j < 8; ++j)
        EXPECT_EQ(shown(j), gradient[static_cast<size_t>(j)]) << "index " << j;
}

// With no display a delay passes at once on the virtual clock, which still counts it.
TEST_F(PaletteTest, SweepWithNoMarkedChannelEndsAfterOneInterval) {
    Grad = 1;
    pallet_set(15, 3, 0);
    const auto before = shown_palette();
    struct Case {
        int ms;
        uint64_t interval;
    };
    // Ten times ms, kept within 16 bits: 6553 is the longest step.
    const std::vector<Case> cases = {{1, 10},       {100, 1000},    {6553, 65530},
                                     {6554, 65530}, {30000, 65530}, {-5, 0}};
    for (const Case& c : cases) {
        const uint64_t start = platform::virtual_clock_ms();
        time_pallet(15, 3, 0, c.ms);
        EXPECT_EQ(platform::virtual_clock_ms() - start, c.interval) << "ms " << c.ms;
    }
    EXPECT_EQ(shown_palette(), before);
}

TEST_F(PaletteTest, AKeyEndsARotationWithTheDefaultRegisters) {
    // A key waiting ends the call before its first step, with the static palette restored.
    MOVECOL = 1;
    NUMCOLOR = 8;
    for (int k = 1; k < 8; ++k) setpalette(k, 40 + k);
    platform::key_push(0x1E61);
    movecol(0, 0, 0, 1);
    EXPECT_NE(kbhit(), 0);
    for (int k = 1; k < 8; ++k)
        EXPECT_EQ(platform::palette_register(k), k == 6 ? 20 : k) << "index " << k;
}

// Keys that arrive after a number of animation steps come from an input script on the
// virtual clock of the headless display, opened here for the rest of this program.
class PaletteAnimationTest : public PaletteTest {
protected:
    // A key that arrives during the steps-th interval of 10 ms of an animation call: the first
    // wait starts with the call's first delay, later ones at the previous key, 5 ms before
    // the end of the interval it came in.
    static std::string key_after(int steps, bool first) {
        return "wait " + std::to_string(first ? 10 * steps - 5 : 10 * steps) + "\nkey x\n";
    }
    static void open_headless(const std::string& script) {
        const std::string path = e2e::fresh_dir("script") + "/palette_animation_script.txt";
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(script.c_str(), f);
        std::fputs("wait 86400000\n", f);
        std::fclose(f);
        setenv("FPLOT_VIDEO", "headless", 1);
        setenv("FPLOT_INPUT", path.c_str(), 1);
        std::string reason;
        ASSERT_TRUE(platform::open_display(reason)) << reason;
    }
};

// movecol keeps its opening countdown for the whole run, so the first call that completes it
// and the calls after it are checked in this one test.
TEST_F(PaletteAnimationTest, AnimationsStepUntilAKeyArrives) {
    // With no display yet every delay passes at once and no key can come: the first rotation
    // ends by itself after its 30 opening steps and keeps its last step.
    MOVECOL = 1;
    Grad = 1;
    NUMCOLOR = 7;
    const uint64_t opening_start = platform::virtual_clock_ms();
    movecol(15, 0, 100, 1);
    EXPECT_EQ(platform::virtual_clock_ms() - opening_start, 30u * 10u);
    // After 30 steps the offset is 30 mod 7 = 2: index k shows the gradient step (2 + k) mod 7,
    // with the marked blue channel counted as 0.
    for (int k = 1; k < 7; ++k) {
        const int s = (2 + k) % 7;
        EXPECT_EQ(shown(k), (Colour{60 * s / 7, 0, 0})) << "index " << k;
        EXPECT_GE(platform::palette_register(k), 32) << "index " << k;
        EXPECT_LE(platform::palette_register(k), 48) << "index " << k;
    }
    EXPECT_EQ(platform::palette_register(7), 7);

    MOVECOL = 0;
    struct Sweep {
        int red, green, blue, steps;
        Colour expected;  // the pallet_set arguments of the last step
    };
    // Level j after n steps with pltmax 8: 2..8 in steps 1..7, 7..1 in 8..14, 2 at step 15 with
    // the next phase, 8 at 21, 1 at 28, 2 at 29 with the phase after that.
    // clang-format off
    const std::vector<Sweep> sweeps = {
        {100, 0,   0,   10, {5, 0, 0}},  // red only: the level alone moves
        {100, 100, 100, 15, {0, 2, 0}},  // all three: green follows red
        {100, 100, 100, 29, {0, 0, 2}},  // then blue
        {100, 100, 7,   29, {2, 0, 7}},  // red and green: back to red
        {100, 3,   100, 15, {0, 3, 2}},  // red and blue: blue follows red
        {100, 3,   100, 29, {2, 3, 0}},  // then red again
        {4,   100, 100, 3,  {4, 4, 0}},  // green and blue: green first
        {4,   100, 100, 15, {4, 0, 2}},  // then blue
        {0,   0,   100, 15, {0, 0, 2}},  // blue only
        {9,   100, 0,   15, {9, 2, 0}},  // green only
    };
    // clang-format on
    std::string script;
    for (size_t i = 0; i < sweeps.size(); ++i) script += key_after(sweeps[i].steps, i == 0);
    script += key_after(45, false);
    open_headless(script);

    Grad = 1;
    NUMCOLOR = 8;
    for (const Sweep& sweep : sweeps) {
        SCOPED_TRACE(::testing::Message() << "channels " << sweep.red << ", " << sweep.green << ", "
                                          << sweep.blue << " after " << sweep.steps << " steps");
        Default_pallet();
        const uint64_t start = platform::virtual_clock_ms();
        time_pallet(sweep.red, sweep.green, sweep.blue, 1);
        EXPECT_EQ(platform::virtual_clock_ms() - start, 10u * static_cast<unsigned>(sweep.steps));
        ASSERT_NE(kbhit(), 0) << "the key that stopped it is left waiting";
        dos_key_flush();
        const auto after = shown_palette();
        pallet_set(sweep.expected.r, sweep.expected.g, sweep.expected.b);
        EXPECT_EQ(after, shown_palette());
    }

    // Once the opening countdown is done, a rotation runs past 30 steps until the key, then
    // shows the static gradient again, its marked channels at full intensity.
    MOVECOL = 1;
    Gred = 100;
    Ggreen = 0;
    Gblue = 6;
    const uint64_t start = platform::virtual_clock_ms();
    movecol(Gred, Ggreen, Gblue, 1);
    EXPECT_EQ(platform::virtual_clock_ms() - start, 450u);
    EXPECT_NE(kbhit(), 0);
    const auto after = shown_palette();
    Default_pallet();
    pallet_set(15, 0, 6);
    EXPECT_EQ(after, shown_palette());
}

}  // namespace
