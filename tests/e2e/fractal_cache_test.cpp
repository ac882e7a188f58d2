// The replay cache of the fractal mode, driven in process: which redraws replay the stored
// image and which compute it again, and that a replay shows what a new render would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formula/compiler.h"
#include "formula/params.h"
#include "fpfault/errflags.h"
#include "graph/geometry.h"
#include "palette/palette.h"
#include "platform/graphics.h"
#include "platform/video.h"
#include "render/fractal_mode.h"
#include "render/imagefile.h"
#include "services/state.h"

namespace {

// Runs a formula through the steps that precede a render: adjfunc turns the typed text into Func1,
// and repoland compiles that into F1pol and returns its length for F1sp. The parameters and
// palette settings are reset first, so an option the text leaves out doesn't linger from the
// previous formula. A failed ASSERT leaves only this helper, and the calling test goes on.
void compile(const std::string& text) {
    reset_fractal_params();
    ini_palletpara();
    // Cleared before compiling, so that the check below sees an error of this formula and not one
    // left by an earlier one.
    FUNCERR = 0;
    std::strcpy(Infunc1, text.c_str());
    adjfunc(Infunc1, Func1);
    F1sp = repoland(Func1, F1pol, 0);
    ASSERT_EQ(FUNCERR, 0) << text;
}

// Puts back all four view globals, since a zoom changes the origin and the scales together.
void start_view() {
    zx = frac_zx;
    zy = frac_zy;
    widthx = frac_widthx;
    widthy = frac_widthy;
}

// Copies screen rows 80 to 479, one byte per pixel, which are the 400 rows of the viewport. Being
// a copy, it survives the next redraw and can be compared with it.
std::vector<uint8_t> drawing_area() {
    const uint8_t* fb = platform::framebuffer();
    return {fb + 80 * platform::screen_width, fb + 480 * platform::screen_width};
}

// Redraws the current formula; true when the stored image was replayed.
bool redraw_replays() {
    const unsigned long calls = fractal_renderer_calls();
    const unsigned long replays = fractal_replays();
    // With the area blank, whatever drawing_area() returns afterwards was put there by this
    // redraw.
    clearviewport();
    EXPECT_TRUE(fractal_render());
    // A redraw must either compute or replay, so the two counters together rise by one. A sum of 0
    // would mean that neither happened, and 2 that a failed replay was counted before computing.
    EXPECT_EQ(fractal_renderer_calls() - calls + fractal_replays() - replays, 1u);
    return fractal_replays() != replays;
}

class FractalCache : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(open_image_file());
        setgraphmode(getgraphmode());
        // The viewport is 640 x 400 pixels, and Yoko and Tate below must agree with it.
        setviewport(0, 80, 639, 479, 1);
        Yoko = 640;
        Tate = 400;
    }
    void SetUp() override {
        // The tests set NSdr to 1 to have every redraw computed. It is a global, so it goes back
        // to 0 around each test.
        NSdr = 0;
        start_view();
    }
    void TearDown() override { NSdr = 0; }
};

// The first image is computed with k(8), and the second formula changes only the colouring, so it
// replays. With NSdr at 1 the same formula is then computed, and both pictures must agree byte for
// byte.
TEST_F(FractalCache, ReplayOfNewColoursEqualsANewRender) {
    compile(":M+rp(40)+k(8)");
    redraw_replays();
    compile(":M+rp(40)+l(16,2)");
    EXPECT_TRUE(redraw_replays());
    const std::vector<uint8_t> replayed = drawing_area();

    NSdr = 1;
    EXPECT_FALSE(redraw_replays());
    EXPECT_EQ(drawing_area(), replayed);
    EXPECT_NE(std::count(replayed.begin(), replayed.end(), 15), 0) << "l(16,2) shows colour 15";
}

// The view carries over from step to step within a case. In "a zoom" the third step has zoom 0,
// stays in the doubled view of the second and therefore replays.
struct Step {
    std::string formula;
    int zoom;      // Ctrl+U steps about the centre before the redraw
    bool replays;  // expected outcome of this redraw
};
struct Case {
    const char* name;
    std::vector<Step> steps;
};

// Each expected outcome depends on the steps before it. In the cnj case the code of z*z+u is the
// beginning of the code of cnj(z*z+u), so a comparison that stopped at the shorter length would
// replay wrongly in either direction.
TEST_F(FractalCache, ReplaysOnlyAnUnchangedImage) {
    // clang-format off
    const std::vector<Case> cases = {
        {"colours of a Julia set",     {{":J+rp(30)", 0, false}, {":J+rp(30)+k(16)+G(0,15,0)", 0, true}}},
        {"another Julia constant",     {{":J+rp(30)", 0, false}, {":J+rp(30)+ja(-0.7+0.2*i)", 0, false}}},
        {"another iteration limit",    {{":M+rp(30)", 0, false}, {":M+rp(31)", 0, false}}},
        {"another escape radius",      {{":M+rp(30)", 0, false}, {":M+rp(30)+(>3)", 0, false}}},
        {"another kind, same view",    {{":M+rp(30)", 0, false}, {":J+rp(30)", 0, false}}},
        {"a zoom",                     {{":M+rp(30)", 0, false}, {":M+rp(30)", 1, false}, {":M+rp(30)", 0, true}}},
        {"M pressed twice",            {{":M+rp(30)+k(4)", 0, false}, {":M+rp(30)+k(4)", 0, true}, {":M+rp(30)+k(4)", 0, true}}},
        {"formula Mandelbrot colours", {{":MD[z*z+u]+rp(10)", 0, false}, {":MD[z*z+u]+rp(10)+b(3,1,2)", 0, true}}},
        {"another formula",            {{":MD[z*z+u]+rp(10)", 0, false}, {":MD[z*z-u]+rp(10)", 0, false}}},
        {"code that extends the last one's", {{":MD[cnj(z*z+u)]+rp(10)", 0, false}, {":MD[z*z+u]+rp(10)", 0, false},
                                        {":MD[cnj(z*z+u)]+rp(10)", 0, false}}},
        {"another test of the formula",{{":MD[z*z+u]+rp(10)", 0, false}, {":MB[z*z+u]+rp(10)", 0, false}}},
        {"formula Julia",              {{":JD[z*z-0.75+0.2*i]+rp(10)", 0, false}, {":JD[z*z-0.75+0.2*i]+rp(10)+k(3)", 0, true},
                                        {":JD[z*z-0.7+0.2*i]+rp(10)", 0, false}}},
        {"plane maps never replay",    {{":RE<x*y>", 0, false}, {":RE<x*y>", 0, false}}},
        {"a plane map keeps the image",{{":M+rp(30)+k(5)", 0, false}, {":RE<x*y>", 0, false}, {":M+rp(30)+k(5)", 0, true}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the zoom steps of the case before.
        start_view();
        compile(":J+rp(10)+ja(0.25)");  // an image no case uses, so each case starts afresh
        redraw_replays();
        for (size_t s = 0; s < c.steps.size(); ++s) {
            const Step& step = c.steps[s];
            compile(step.formula);
            for (int z = 0; z < step.zoom; ++z) {
                // Origin and scale change together on both axes; (320, 200) is the centre of the
                // drawing area.
                zx = hoseix(320, zx, 2);
                widthx *= 2;
                zy = hoseiy(200, zy, 2);
                widthy *= 2;
            }
            EXPECT_EQ(redraw_replays(), step.replays) << "step " << s << ": " << step.formula;
        }
    }
}

// Each formula is drawn twice without a change, which would replay the second time if NSdr were 0.
// Both a built-in set and a typed formula are covered.
TEST_F(FractalCache, NothingIsReplayedWithoutStoredImages) {
    NSdr = 1;
    compile(":M+rp(30)");
    EXPECT_FALSE(redraw_replays());
    EXPECT_FALSE(redraw_replays());
    compile(":MD[z*z+u]+rp(10)");
    EXPECT_FALSE(redraw_replays());
    EXPECT_FALSE(redraw_replays());
}

TEST_F(FractalCache, StartViewIsTakenOnceAndOnlyForFractals) {
    zx = 1;
    zy = 2;
    widthx = widthy = 3;
    // The call with FRACTAL at 0 must leave the view alone and must not use up the one time the
    // start view is taken, as the next call still has to take it.
    FRACTAL = 0;
    fractal_start_view();
    EXPECT_EQ(zx, 1);
    FRACTAL = 1;
    fractal_start_view();
    EXPECT_EQ(zx, frac_zx);
    EXPECT_EQ(zy, frac_zy);
    EXPECT_EQ(widthx, frac_widthx);
    EXPECT_EQ(widthy, frac_widthy);
    // Stands for a view the user has moved since; a further call must not overwrite it.
    zx = 7;
    fractal_start_view();
    EXPECT_EQ(zx, 7);
}

}  // namespace
