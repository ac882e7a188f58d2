// End-to-end checks of rendered images: pixel exactness of the Mandelbrot and Julia sets in
// the fractal start view, and every fractal formula of the built-in history rendering cleanly.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "e2e/fractal_support.h"
#include "render/escape_kernels.h"
#include "services/history.h"

using namespace fractal_e2e;

namespace {

TEST(FractalImages, MandelbrotInTheStartViewIsPixelExact) {
    const std::string dir = e2e::fresh_dir("mandel_exact");
    const e2e::Run run = e2e::run_fplot(dir, enter_formula(":M+rp(80)+k(8)") + "shot m.png\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    expect_default_picture(e2e::read_png(dir + "/m.png"),
                           [](int l, int m) { return cyclic_colour(mandel_count(l, m, 80), 8); });
}

// FPLOT_SIMD forces the row kernels' level; the picture is the same at each, and a level the
// processor lacks or an unknown name falls back with one line on stderr.
TEST(FractalImages, MandelbrotIsPixelExactAtEveryForcedSimdLevel) {
    const struct {
        const char* name;
        bool supported;
    } levels[] = {{"scalar", true},
                  {"avx2", simd_level_supported(SimdLevel::avx2)},
                  {"avx512", simd_level_supported(SimdLevel::avx512)},
                  {"avx9", false}};
    for (const auto& level : levels) {
        SCOPED_TRACE(level.name);
        const std::string dir = e2e::fresh_dir(std::string("simd_") + level.name);
        const e2e::Run run = e2e::run_fplot(dir, enter_formula(":M+rp(80)+k(8)") + "shot m.png\n",
                                            {}, {std::string("FPLOT_SIMD=") + level.name});
        ASSERT_EQ(run.exit_code, 0) << run.output;
        const size_t mention = run.output.find("FPLOT_SIMD");
        if (level.supported) {
            EXPECT_EQ(mention, std::string::npos) << run.output;
        } else {
            ASSERT_NE(mention, std::string::npos) << run.output;
            EXPECT_EQ(run.output.find("FPLOT_SIMD", mention + 1), std::string::npos) << run.output;
        }
        expect_default_picture(e2e::read_png(dir + "/m.png"), [](int l, int m) {
            return cyclic_colour(mandel_count(l, m, 80), 8);
        });
    }
}

TEST(FractalImages, JuliaInTheStartViewIsPixelExact) {
    const std::string dir = e2e::fresh_dir("julia_exact");
    const e2e::Run run =
        e2e::run_fplot(dir, enter_formula(":J+rp(100)+k(16)+JA(-0.75+0.2*i)") + "shot j.png\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    expect_default_picture(e2e::read_png(dir + "/j.png"), [](int l, int m) {
        return cyclic_colour(julia_count(l, m, -0.75, 0.2, 100), 16);
    });
}

// The history slots of the built-in formulas that are fractal formulas.
std::vector<int> fractal_slots() {
    std::vector<int> slots;
    for (int slot = 0; slot < static_cast<int>(std::size(builtin_formulas)); ++slot)
        if (builtin_formulas[slot][0] == ':') slots.push_back(slot);
    return slots;
}

TEST(FractalImages, ThirtyFourBuiltInFormulasAreFractalFormulas) {
    EXPECT_EQ(fractal_slots().size(), 34u);
}

// A whole power with a huge exponent is computed without its product chain, which would take
// hours a pixel. The base's modulus as a double is 1 + 2.2e-17, so the power's is 1 + 2.2e-5:
// every pixel shows the value 1.
TEST(FractalImages, HugeWholePowerRendersAtOnce) {
    const std::string dir = e2e::fresh_dir("huge_power");
    const e2e::Run run =
        e2e::run_fplot(dir, enter_formula(":CX<(0.6+0.8*i)^(999*999*999*999)>") + "shot p.png\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    expect_default_picture(e2e::read_png(dir + "/p.png"),
                           [](int, int) { return cyclic_colour(1, 8); });
}

// The formula of a history slot is typed, rendered, its animation (if any) stopped by a key,
// and the text band dumped in the view loop.
class EveryBuiltInFractalFormula : public ::testing::TestWithParam<int> {};

TEST_P(EveryBuiltInFractalFormula, RendersWithoutAMessage) {
    const int slot = GetParam();
    const char* formula = builtin_formulas[slot];
    SCOPED_TRACE(formula);
    const std::string dir = e2e::fresh_dir("builtin_" + std::to_string(slot));
    const e2e::Run run =
        e2e::run_fplot(dir, enter_formula(formula) + "key Space\ndump band.txt\nshot image.png\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // The newest entry of the saved history, first in the file, is the formula rendered.
    EXPECT_EQ(e2e::read_file(dir + "/func.krv").rfind(std::string(formula) + '\0', 0), 0u)
        << "the formula was not typed as it stands";
    for (const std::string& row : e2e::read_dump(dir + "/band.txt")) {
        EXPECT_EQ(row.find("Push"), std::string::npos) << row;
        EXPECT_EQ(row.find("Abnormal"), std::string::npos) << row;
        EXPECT_EQ(row.find("Continue"), std::string::npos) << row;
    }
    const e2e::Image shot = e2e::read_png(dir + "/image.png");
    std::set<uint32_t> colours;
    for (int m = 100; m < 300; ++m)
        for (int l = 100; l < 540; ++l) colours.insert(area_pixel(shot, l, m));
    EXPECT_GE(colours.size(), 2u) << "the picture shows next to nothing";
}

INSTANTIATE_TEST_SUITE_P(FractalImages, EveryBuiltInFractalFormula,
                         ::testing::ValuesIn(fractal_slots()),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                             return "slot_" + std::to_string(param_info.param);
                         });

}  // namespace
