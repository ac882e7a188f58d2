// Renders with worker threads and vector kernels against the sequential render (one thread,
// scalar kernels, formula-driven pixels one at a time through formula_count): the framebuffer
// and the image file bytes must be identical for every kind, view, limit and escape radius, for
// formulas that fault at some or all pixels, for a render the user stops, and a formula that
// cannot be evaluated must end the render at its first pixel with its message shown once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "formula/params.h"
#include "fpfault/errflags.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "render/escape_kernels.h"
#include "render/fractal_mode.h"
#include "render/imagefile.h"
#include "render/pixel_kernels.h"
#include "render/recorded_frame.h"
#include "render/renderers.h"
#include "render/worker_pool.h"
#include "services/state.h"
#include "support/in_process.h"
#include "unit/render_fixture.h"

namespace {

using render_test::kUntouched;
using render_test::Scripted;

// The thread counts compared with the sequential render (1: the pool's consumer alone).
constexpr int kThreadCounts[] = {1, 2, 5};

struct View {
    int32_t zx, zy, widthx, widthy;
};
constexpr View start_view = {200, 260, 60, 60};
// About 2^20 times the start view, near the boundary of the Mandelbrot set.
constexpr View deep_view = {320 + 46785120, 200 + 8293682, 62914560, 62914560};
// The opening picture's area and view.
constexpr View opening_view = {100, 80, 40, 40};

// What a render leaves: the whole screen and the whole image file.
struct Outcome {
    std::vector<uint8_t> screen;
    std::string file;
};

std::string file_bytes(std::FILE* f) {
    std::fflush(f);
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::string bytes(static_cast<size_t>(size), '\0');
    std::fseek(f, 0, SEEK_SET);
    if (size > 0) {
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    return bytes;
}

Outcome outcome() {
    const uint8_t* fb = platform::framebuffer();
    return {std::vector<uint8_t>(fb, fb + platform::screen_width * platform::screen_height),
            file_bytes(Fdt)};
}

// The compiled kind's renderer over view v, as the fractal mode calls it.
void render_compiled(const View& v) {
    zx = v.zx;
    zy = v.zy;
    widthx = v.widthx;
    widthy = v.widthy;
    render_by_kind();
}

// The SIMD levels this processor has, scalar first.
std::vector<SimdLevel> supported_levels() {
    std::vector<SimdLevel> levels;
    for (const SimdLevel level :
         {SimdLevel::scalar, SimdLevel::simd128, SimdLevel::avx2, SimdLevel::avx512})
        if (simd_level_supported(level)) levels.push_back(level);
    return levels;
}

// The formula-driven kinds pixel by pixel through formula_count, as the sequential program
// draws them: Julia sets (6) from z = the point with u = 1000, Mandelbrot sets (7) from z = 0
// with u = the point.
void render_formula_pixel_by_pixel(const View& v) {
    const bool julia = FRACTAL == 6;
    const FormulaIteration it{
        F1pol, F1sp, DIV, SIKIT * SIKIT, NEWTON * NEWTON, julia ? RPLIMIT : RPLIMIT - 1};
    draw_recorded(
        v.zx, v.zy, v.widthx, v.widthy, [&](double x, double y) -> std::optional<uint16_t> {
            const FormulaPixel px = julia ? formula_count(it, c_conv(x, y), c_conv(1000.0, 0.0))
                                          : formula_count(it, c_conv(0.0, 0.0), c_conv(x, y));
            if (px.abandoned) return std::nullopt;
            return px.record;
        });
}

class RenderThreads : public render_test::RenderArea {
protected:
    void TearDown() override {
        set_worker_count(1);
        set_simd_level(saved_level_);
        RenderArea::TearDown();
    }

    const SimdLevel saved_level_ = simd_level();

    // A fresh area and image file.
    void fresh_area() {
        fill_area(kUntouched);
        close_image_file();
        EXPECT_TRUE(open_image_file());
        FUNCERR = 0;
    }

    // The render on `threads` threads with the escape-time kernels at `level`.
    Outcome render_on(int threads, const View& v, SimdLevel level = supported_levels().back()) {
        set_worker_count(threads);
        set_simd_level(level);
        fresh_area();
        render_compiled(v);
        return outcome();
    }

    // The render as the sequential program makes it.
    Outcome render_sequentially(const View& v) {
        if (FRACTAL != 6 && FRACTAL != 7) return render_on(1, v, SimdLevel::scalar);
        set_worker_count(1);
        fresh_area();
        render_formula_pixel_by_pixel(v);
        return outcome();
    }
};

TEST_F(RenderThreads, EveryKindViewLimitAndRadiusGivesTheSamePictureAndFile) {
    constexpr double keep = 2.0;
    struct Case {
        const char* formula;
        View view;
        int yoko, tate;
        double sikit;
    };
    // clang-format off
    const Case cases[] = {
        {":M+rp(10)+k(8)",                        start_view,   640, 400, keep},
        {":M+rp(80)+k(8)",                        start_view,   640, 400, 0.0},
        {":M+rp(80)+l(16)",                       start_view,   640, 400, -2.0},
        {":M+rp(80)+k(8)",                        opening_view, 200, 160, 1e200},
        {":M+rp(1000)+k(16)",                     opening_view, 200, 160, keep},
        {":M+rp(80)+k(16)",                       deep_view,    200, 160, keep},
        {":J+rp(80)+k(16)+JA(-0.75+0.2*i)",       start_view,   640, 400, keep},
        {":J+rp(1000)+r(16)",                     opening_view, 200, 160, 1e200},
        {":J+rp(10)+b(7,3,4)",                    start_view,   640, 400, 0.0},
        {":MD[z*z+u]+rp(80)+k(8)",                opening_view, 200, 160, keep},
        {":MD[z*z+u]+rp(10)+k(8)",                deep_view,    200, 160, 1e200},
        {":MN[z-(z*z*z-z+u)/(3*z*z-1)]+rp(80)",   start_view,   200, 160, keep},
        {":MB[z^2*(1+i)-u]+rp(10)+k(8)",          start_view,   200, 160, -2.0},
        {":JD[z*z-0.75+0.2*i]+rp(80)",            opening_view, 200, 160, 0.0},
        {":JD[z*z+(0.3+0.5*i)]+rp(300)+k(8)",     start_view,   200, 160, keep},
        {":MB[u-z^3]+rp(80)+k(8)",                start_view,   200, 160, keep},
        {":JN[z-(z*z*z-1)/(3*z*z)]+rp(10)+k(8)",  opening_view, 200, 160, keep},
        {":JB[exp(z)-0.52-0.154*i]+rp(10)+k(8)",  start_view,   200, 160, 1e200},
        {":MD[z/(z*z-z)+u]+rp(10)+k(8)",          start_view,   200, 160, keep},
        {":MD[1/z+u]+rp(10)",                     start_view,   200, 160, keep},
        {":RE<(x^2/y-y^2)*800>+l(16)+sg(60)",     deep_view,    640, 400, keep},
        {":CX<1/(z-1)>+r(8)",                     start_view,   640, 400, keep},
        {":LG[x*y*(1-y)]+rp(100)+LA(0.01)",       {100, 300, 160, 250}, 640, 400, keep},
        {":LG[10*x*y/((1+y)^5)]+rp(80)+LA(0.9)",  start_view,   640, 400, keep},
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_TRUE(in_process::compile_y1(c.formula)) << c.formula;
        SIKIT = c.sikit;
        Yoko = c.yoko;
        Tate = c.tate;
        const Outcome sequential = render_sequentially(c.view);
        for (const SimdLevel level : supported_levels()) {
            for (const int threads : kThreadCounts) {
                const Outcome fast = render_on(threads, c.view, level);
                const std::string what = std::string(c.formula) + " on " + std::to_string(threads) +
                                         " threads, " + simd_level_name(level);
                EXPECT_TRUE(fast.screen == sequential.screen) << what;
                EXPECT_TRUE(fast.file == sequential.file) << what;
            }
        }
    }
}

// Formulas whose iterates pass close to overflow, where a fault flag raised by an operation
// that is not the formula's own would turn pixels into errors in one evaluator and not in
// another: whole start views with their own escape radius and limits. Among them, pixel (204,
// 145) of the first, whose z*z at step 10 is finite with a sum of squares that overflows.
TEST_F(RenderThreads, FormulasNearOverflowGiveTheSamePictureAndFile) {
    const char* const formulas[] = {
        ":MN[z*z+u]+rp(11)",
        ":JD[(z*999^51*3)*(z*999^51*3)]+rp(10)",
        ":JD[z^400]+rp(10)",
        ":MD[z^999+u]+rp(10)+(>2.1)",
        ":MD[z^4+u]+(>1.3e154)+rp(31)",
        ":MB[z^3+u]+rp(33)+(>1.3e154)",
        ":JB[z^3+0.866-0.15*i]+(>1.3e154)+rp(183)",
        ":MD[z^8*(0.359-0.125*i)+u]+(>1.3e154)+(<0.00001)+l(9)+rg(20)",
        ":MD[z*z+u*999^60]+rp(40)",
        ":JD[z*z+0.3]+(>1e300)+rp(10)",
        ":MB[z*z*z-u]+(<0.001)+rp(100)",
    };
    for (const char* formula : formulas) {
        ASSERT_TRUE(in_process::compile_y1(formula)) << formula;
        Yoko = 640;
        Tate = 400;
        const Outcome sequential = render_sequentially(start_view);
        for (const SimdLevel level : supported_levels()) {
            for (const int threads : kThreadCounts) {
                const Outcome fast = render_on(threads, start_view, level);
                const std::string what = std::string(formula) + " on " + std::to_string(threads) +
                                         " threads, " + simd_level_name(level);
                EXPECT_TRUE(fast.screen == sequential.screen) << what;
                EXPECT_TRUE(fast.file == sequential.file) << what;
            }
        }
    }
}

// The user stops a render at a chosen row or column, while the workers have computed some
// ahead: the screen, the file and the keys left are those of the stop on one thread.
TEST_F(RenderThreads, AStopDiscardsWhatWasComputedAhead) {
    struct Case {
        const char* formula;
        int stop_before;  // the row or column (in visiting order) the user stops at
    };
    const Case cases[] = {
        {":M+rp(1000)+k(16)", 30},
        {":MD[z*z+u]+rp(80)+k(8)", 12},
        {":RE<(sin(x)+y^2)*120>+k(16)", 20},
        {":LG[x*y*(1-y)]+rp(100)", 40},
    };
    for (const Case& c : cases) {
        std::string script;
        for (int i = 0; i < c.stop_before; ++i) script += "press x\nkey y\n";
        script += "press x\nkey n\nkey Esc\n";
        ASSERT_TRUE(in_process::compile_y1(c.formula)) << c.formula;
        std::vector<Outcome> outcomes;
        for (const int threads : {1, 4}) {
            Scripted input(script);
            ASSERT_TRUE(input.opened());
            outcomes.push_back(render_on(threads, start_view));
            EXPECT_EQ(bios_key_peek(true), 0x011B) << c.formula << ": one key per question";
            EXPECT_FALSE(last_render_complete()) << c.formula;
        }
        EXPECT_TRUE(outcomes[1].screen == outcomes[0].screen) << c.formula;
        EXPECT_TRUE(outcomes[1].file == outcomes[0].file) << c.formula;
        EXPECT_TRUE(outcomes[0].screen !=
                    std::vector<uint8_t>(outcomes[0].screen.size(), kUntouched))
            << c.formula << ": the rows before the stop were drawn";
    }
}

// A formula with an entry the evaluator does not know ends the render at its first pixel on
// any number of threads: its message takes one key, no pixel is drawn, no record written.
TEST_F(RenderThreads, AnUnknownEntryEndsTheRenderAtTheFirstPixelWithOneMessage) {
    for (const char* formula : {":MD[z*x]", ":JB[z*x+1]", ":CX<z*x>", ":RE<z>", ":LG[z]"}) {
        for (const int threads : {1, 4}) {
            ASSERT_TRUE(in_process::compile_y1(formula)) << formula;
            Scripted input("key Enter\nkey Esc\n");
            ASSERT_TRUE(input.opened());
            const Outcome o = render_on(threads, start_view);
            EXPECT_EQ(FUNCERR, 1) << formula;
            EXPECT_EQ(bios_key_peek(true), 0x011B) << formula << ": the message was shown once";
            for (int m = 0; m < 400; ++m)
                for (int l = 0; l < 640; ++l)
                    ASSERT_EQ(getpixel(l, m), kUntouched) << formula << " " << l << "," << m;
            EXPECT_TRUE(o.file.empty()) << formula;
        }
    }
}

}  // namespace
