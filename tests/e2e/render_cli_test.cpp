// fplot-render against the window: its 640x400 images equal the window's drawing area, its
// posters sample to it, its bands join to the whole image, its roots are the window's list;
// and its failures leave no file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/fractal_support.h"
#include "e2e/graph_support.h"
#include "support/default_colours.h"
#include "support/e2e.h"
#include "support/render_cli.h"

namespace {

using e2e::Image;

// The window leaves its pointer here, in the corner of the drawing area, out of the way of
// most of the picture; the pixels under it are not compared.
constexpr int pointer_x = 639, pointer_y = 479;
bool under_pointer(int x, int screen_y) { return x >= pointer_x - 8 && screen_y >= pointer_y - 8; }

// The window's screen after `script`, the pointer moved to the corner.
Image window_shot(const std::string& dir, const std::string& script) {
    const e2e::Run run = e2e::run_fplot(dir, script + "mouse " + std::to_string(pointer_x) + " " +
                                                 std::to_string(pointer_y) + "\nshot window.png\n");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    e2e::write_file(dir + "/window.log", run.output);
    return e2e::read_png(dir + "/window.png");
}

Image render(const std::string& dir, const std::vector<std::string>& args,
             const std::string& file = "render.png") {
    std::vector<std::string> all = args;
    all.insert(all.end(), {"-q", "-o", file});
    const e2e::RenderRun run = e2e::run_render(dir, all);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return e2e::read_png(dir + "/" + file);
}

// Counts the pixels of the drawing area where the window's screen and pixel (l * scale,
// m * scale) of the image differ, outside the pointer.
int area_mismatches(const Image& window, const Image& image, int scale, bool with_edges) {
    int wrong = 0;
    const int lo = with_edges ? 0 : 1;
    for (int m = lo; m <= 399 - lo; ++m) {
        for (int l = lo; l <= 639 - lo; ++l) {
            if (under_pointer(l, m + 80)) continue;
            if (window.pixel(l, m + 80) != image.pixel(l * scale, m * scale)) ++wrong;
        }
    }
    return wrong;
}

struct Formula {
    const char* text;
    bool poster;  // also checked at --scale 3
};

void PrintTo(const Formula& f, std::ostream* os) { *os << f.text; }

class WindowIdentity : public ::testing::TestWithParam<Formula> {};

// Every fractal kind, the colour mappings and palette options among them.
// clang-format off
const Formula formulas[] = {
    {":M+rp(80)+k(8)",                                            true},
    {":M+rp(200)+L(16)+G(1,15,13)",                               false},
    {":M+rp(120)+b(7,3,4)",                                       false},
    {":M+rp(60)+k(16)+r(12)",                                     false},
    {":J+rp(100)+k(16)+JA(-0.75+0.2*i)",                          true},
    {":J+rp(100)+k(15)+g(15,0,0)+p(9,1,12,8)+ja(-0.64-0.405*i)",  false},
    {":JN[z-(z*z*z-1)/(3*z*z)]+rp(20)+k(8)",                      true},
    {":MD[z*z+u]+rp(30)+k(8)",                                    false},
    {":MB[z*z+u]+rp(20)+k(8)+(>3)",                               false},
    {":RE<(sin(x)+y^2)*500>+k(16)",                               true},
    {":RE<(x^2/y-y^2)*100>+k(16)+g(3,13,11)",                     true},
    {":CX<z*z-1>+k(8)",                                           true},
    {":LG[x*y*(1-y)]+rp(100)+LA(0.01)",                           false},
};
// clang-format on

TEST_P(WindowIdentity, DrawingAreaAndPosterEqualTheWindow) {
    const std::string dir = e2e::fresh_dir("identity");
    const Image window = window_shot(dir, fractal_e2e::enter_formula(GetParam().text));
    ASSERT_EQ(window.width, 640);
    const Image image = render(dir, {GetParam().text});
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    EXPECT_EQ(area_mismatches(window, image, 1, true), 0);

    // The window filed the formula as the newest entry of func.krv: F1.
    const Image from_history = render(dir, {"--history", "1"}, "history.png");
    EXPECT_EQ(from_history.rgb, image.rgb);

    if (!GetParam().poster) return;
    const Image poster = render(dir, {GetParam().text, "--scale", "3"}, "poster.png");
    ASSERT_EQ(poster.width, 1920);
    ASSERT_EQ(poster.height, 1200);
    EXPECT_EQ(area_mismatches(window, poster, 3, false), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WindowIdentity, ::testing::ValuesIn(formulas),
                         [](const ::testing::TestParamInfo<Formula>& formula_info) {
                             return "formula" + std::to_string(formula_info.index);
                         });

TEST(RenderCli, FunctionGraphAndRootsAreTheWindows) {
    const std::string dir = e2e::fresh_dir("roots");
    const Image window =
        window_shot(dir, graph_e2e::enter("x^3-5*x^2+2*x+8", "0", -10, 10) + "wait 100\n");
    // The graph with its intersection list, drawn in the area as "x01=-1.0000" and so on.
    const Image graph = render(dir, {"x^3-5*x^2+2*x+8", "--y2", "0", "--range", "-10,10"});
    EXPECT_EQ(area_mismatches(window, graph, 1, true), 0);

    const e2e::RenderRun roots = e2e::run_render(dir, {"x^3-5*x^2+2*x+8", "--roots"});
    ASSERT_EQ(roots.exit_code, 0) << roots.err;
    std::istringstream lines(roots.out);
    std::vector<double> xs;
    for (double x; lines >> x;) xs.push_back(x);
    ASSERT_EQ(xs.size(), 3u) << roots.out;
    const double expected[] = {-1.0, 2.0, 4.0};
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(xs[i], expected[i], 1e-9);

    const e2e::RenderRun json =
        e2e::run_render(dir, {"x^3-5*x^2+2*x+8", "--roots", "--json", "--range", "-10,10"});
    EXPECT_EQ(json.out.rfind("{\"crossings\": [-0.99999999999999", 0), 0u) << json.out;
    EXPECT_NE(json.out.find("\"more_than_29\": false"), std::string::npos);
}

TEST(RenderCli, CrossingsSayNoneAndMoreThan29Plainly) {
    const std::string dir = e2e::fresh_dir("plain");
    const e2e::RenderRun none = e2e::run_render(dir, {"x^2+1", "--roots"});
    EXPECT_EQ(none.exit_code, 0);
    EXPECT_EQ(none.out, "no crossing\n");
    const e2e::RenderRun many = e2e::run_render(dir, {"sin(10*x)", "--roots", "--range", "-10,10"});
    EXPECT_EQ(many.exit_code, 0);
    EXPECT_NE(many.out.find("more than 29"), std::string::npos) << many.out;
    const e2e::RenderRun few = e2e::run_render(dir, {"sin(x)", "--roots", "--range", "-10,10"});
    EXPECT_EQ(few.out.find("more than 29"), std::string::npos) << few.out;
}

// The pixels of `parts` one below the other.
std::vector<uint8_t> stacked(const std::vector<Image>& parts) {
    std::vector<uint8_t> all;
    for (const Image& p : parts) all.insert(all.end(), p.rgb.begin(), p.rgb.end());
    return all;
}

TEST(RenderCli, BandsJoinToTheWholeImageOnAnyNumberOfThreads) {
    const std::string dir = e2e::fresh_dir("bands");
    const std::vector<std::string> band_formulas = {":M+rp(60)+k(16)", ":LG[x*y*(1-y)]+rp(60)",
                                                    ":RE<(x^2/y-y^2)*100>+k(16)"};
    for (const std::string& f : band_formulas) {
        const std::vector<std::string> view = {f, "--size", "211x157", "--view", "70,90,30,30"};
        std::vector<std::string> one_thread = view;
        one_thread.insert(one_thread.end(), {"--threads", "1"});
        const Image whole = render(dir, one_thread, "whole.png");
        std::vector<Image> bands;
        for (int i = 1; i <= 3; ++i) {
            std::vector<std::string> band = view;
            band.insert(band.end(), {"--band", std::to_string(i) + "/3", "--threads", "5"});
            bands.push_back(render(dir, band, "band" + std::to_string(i) + ".png"));
            EXPECT_EQ(bands.back().width, 211);
        }
        EXPECT_EQ(bands[0].height + bands[1].height + bands[2].height, 157);
        EXPECT_EQ(stacked(bands), whole.rgb) << f;
        // Joined by fplot-render, they are the file of the render in one run.
        const e2e::RenderRun join = e2e::run_render(
            dir, {"--join", "band1.png", "band2.png", "band3.png", "-o", "joined.png"});
        ASSERT_EQ(join.exit_code, 0) << join.err;
        EXPECT_EQ(e2e::read_file(dir + "/joined.png"), e2e::read_file(dir + "/whole.png")) << f;
    }
    // A band of another width, or a PNG of another kind, is refused before anything is written.
    render(dir, {":M", "--size", "212x10"}, "wider.png");
    for (const char* other : {"wider.png", "joined.png.txt"}) {
        e2e::write_file(dir + "/joined.png.txt", "not a PNG");
        const e2e::RenderRun join =
            e2e::run_render(dir, {"--join", "band1.png", other, "-o", "refused.png"});
        EXPECT_EQ(join.exit_code, 2) << other;
        EXPECT_NE(join.err.find(std::string("--join: ") + other), std::string::npos) << join.err;
        EXPECT_EQ(std::ifstream(dir + "/refused.png").good(), false);
    }
}

// Posters of the Mandelbrot and Julia row kernels (short and long limits) on every thread with
// the widest vector instructions, at every compression, decode to the pixels of the
// sequential render (one thread, scalar code); also taller ones whose tasks deflate their rows,
// a group of rows each on two threads and two groups each on one, the last group short.
TEST(RenderCli, PostersAreTheSequentialRenderAtEveryCompression) {
    const std::string dir = e2e::fresh_dir("compression");
    struct Poster {
        std::string formula, size, threads;
    };
    const Poster posters[] = {{":M+rp(50)+k(16)", "517x233", "5"},
                              {":J+rp(300)+k(16)", "517x233", "5"},
                              {":M+rp(200)+k(16)", "517x233", "5"},
                              {":M+rp(50)+k(16)", "2000x997", "2"},
                              {":M+rp(50)+k(16)", "2000x2100", "1"}};
    for (const Poster& p : posters) {
        const std::vector<std::string> view = {p.formula,  "--size",  p.size, "--center",
                                               "-0.5,0.1", "--width", "2.5"};
        std::vector<std::string> sequential = view;
        sequential.insert(sequential.end(), {"--threads", "1", "--compression", "fast"});
        setenv("FPLOT_SIMD", "scalar", 1);
        const Image expected = render(dir, sequential, "sequential.png");
        unsetenv("FPLOT_SIMD");
        for (const std::string c : {"fast", "default", "best"}) {
            std::vector<std::string> fast = view;
            fast.insert(fast.end(), {"--threads", p.threads, "--compression", c});
            const Image image = render(dir, fast, "parallel.png");
            EXPECT_EQ(image.width, expected.width);
            EXPECT_TRUE(image.rgb == expected.rgb)
                << p.formula << " " << p.size << ", compression " << c;
        }
    }
}

struct Refusal {
    std::vector<std::string> args;
    int code;
    const char* says;
};

TEST(RenderCli, RefusalsExitWithTheirCodeAndLeaveNoFile) {
    // clang-format off
    const Refusal refusals[] = {
        {{":Q+rp(80)"},                                  1, "Wrong FRACTAL parameter."},
        {{":M+rp(5)"},                                   1, "Wrong LIMIT number."},
        {{":MD[z*z+u"},                                  1, "']' or '>' is necessary."},
        {{"--bogus", ":M"},                              2, "Usage: fplot-render"},
        {{":M", "--size", "0x400"},                      2, "--size"},
        {{":M", "--size", "-5x400"},                     2, "--size"},
        {{":M", "--size", "3000000000x10"},              2, "a PNG holds no more"},
        {{":M", "--scale", "0"},                         2, "--scale"},
        {{":M", "--scale", "4000000"},                   2, "larger than a PNG"},
        {{":M", "--band", "4/3"},                        2, "--band"},
        {{":M", "--view", "1,2,0,60"},                   2, "positive"},
        {{":M", "--view", "1e300,260,60,60"},            2, "neighbouring pixels"},
        {{":M", "--center", "-0.75,0.1", "--width", "1e-15", "--deep", "off"}, 2, "--deep off"},
        {{":M", "--center", "0,0", "--width", "inf"},    2, "--width"},
        {{":M", "--center", "0,0", "--width", "-2"},     2, "--width"},
        {{":M", "--view", "200,260,60,60", "--center", "0,0", "--width", "3"},
                                                         2, "--view excludes --center"},
        {{":M", "--width", "3"},                         2, "--width requires --center"},
        {{":M", "--center", "0,0"},                      2, "--center requires --width"},
        {{"--history", "1", ":M"},                       2, "excludes --history"},
        {{":M", "--size", "2000000000x10"},              2, "MiB of memory"},
        {{":M", "--scale", "2000000"},                   2, "MiB of memory"},
        {{":M+rp(50"},                                   1, "'(':1, ')':0"},
        {{"--join", "b1.png", "b2.png"},                 2, "--join: cannot read b1.png"},
        {{":RE<(x+y)*(2>"},                              1, "'(':2, ')':1"},
        {{"x^2", "--y2", "(x", "--roots"},               1, "'(':1, ')':0"},
        {{"x^2", "--scale", "2"},                        2, "window's size"},
        {{":M", "-o", "missing/folder/out.png"},         3, "cannot write"},
        // Formulas that stop the render with a message, which are computed on one thread.
        {{":RE<{(5)(1)(x)}>", "--size", "16500x300", "--threads", "8"},
                                                         1, "Item N1 is larger than N2."},
        {{":LG[{(5)(1)(y)}]", "--threads", "8"},         1, "Item N1 is larger than N2."},
    };
    // clang-format on
    for (const Refusal& r : refusals) {
        const std::string dir = e2e::fresh_dir("refusal");
        std::vector<std::string> args = r.args;
        if (std::find(args.begin(), args.end(), "-o") == args.end())
            args.insert(args.end(), {"-o", "out.png"});
        const e2e::RenderRun run = e2e::run_render(dir, args);
        EXPECT_EQ(run.exit_code, r.code) << args[0] << " " << run.err;
        EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Push any key"), std::string::npos) << run.err;
        EXPECT_TRUE(e2e::files_in(dir).empty()) << args[0];
    }
}

// One formula of every fractal kind, with the default palette.
// clang-format off
const char* const kind_formulas[] = {
    ":M+rp(80)", ":J+rp(80)", ":JN[z-(z*z*z-1)/(3*z*z)]+rp(20)", ":MD[z*z+u]+rp(30)",
    ":MB[z*z+u]+rp(20)+(>3)", ":RE<(sin(x)+y^2)*500>", ":CX<z*z-1>", ":LG[x*y*(1-y)]+rp(100)",
};
// clang-format on
bool logistic(const std::string& formula) { return formula.rfind(":LG", 0) == 0; }

TEST(RenderCli, SidesOfOneToThreePixelsRenderTheFrame) {
    const std::string dir = e2e::fresh_dir("tiny");
    const uint32_t frame = e2e::default_colours[2];
    for (const std::string f : kind_formulas) {
        const Image window_area = render(dir, {f});
        for (const auto& [w, h] : {std::pair{1, 1}, {1, 3}, {2, 2}, {3, 1}, {3, 3}}) {
            const std::string size = std::to_string(w) + "x" + std::to_string(h);
            // At the window's view numbers, the one pixel inside a 3x3 frame is the window's
            // pixel (1, 1).
            const Image image = render(dir, {f, "--size", size, "--view", "200,260,60,60"});
            ASSERT_EQ(image.width, w) << f;
            ASSERT_EQ(image.height, h) << f;
            if (logistic(f)) continue;  // its points may fall on the frame, as in the window
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const bool inside = x > 0 && y > 0 && x < w - 1 && y < h - 1;
                    EXPECT_EQ(image.pixel(x, y), inside ? window_area.pixel(1, 1) : frame)
                        << f << " " << size << " at " << x << "," << y;
                }
            }
        }
    }
}

// The pixels (l0 + k * n, m0 + j * n) of `small` inside its frame, for every whole k and j,
// that differ from pixel (x0 + k * step, y0 + j * step) of `image`.
int sample_mismatches(const Image& small, const Image& image, int l0, int m0, int n, int x0, int y0,
                      int step) {
    int wrong = 0;
    for (int k = -(l0 - 1) / n; l0 + k * n <= small.width - 2; ++k) {
        for (int j = -(m0 - 1) / n; m0 + j * n <= small.height - 2; ++j) {
            if (image.pixel(x0 + k * step, y0 + j * step) != small.pixel(l0 + k * n, m0 + j * n))
                ++wrong;
        }
    }
    return wrong;
}

TEST(RenderCli, TheStartRegionIsFittedToTheSize) {
    const std::string dir = e2e::fresh_dir("fit");
    for (const std::string f : {":M+rp(80)+k(16)", ":RE<(sin(x)+y^2)*500>+k(16)"}) {
        const Image poster = render(dir, {f, "--scale", "3"}, "poster.png");
        const e2e::RenderRun wide =
            e2e::run_render(dir, {f, "--size", "1920x1200", "--verbose", "-q", "-o", "wide.png"});
        ASSERT_EQ(wide.exit_code, 0) << wide.err;
        EXPECT_EQ(e2e::read_png(dir + "/wide.png").rgb, poster.rgb) << f;
        EXPECT_NE(wide.err.find("view:       600,780,180,180"), std::string::npos) << wide.err;
        EXPECT_NE(wide.err.find("centre:     2,1\n"), std::string::npos) << wide.err;
    }
    // 3840x2160 holds the 640x400 region 5.4 times as large about the same centre, the sides
    // extended: every fifth pixel of the window's area is every 27th of the image.
    const Image area = render(dir, {":M+rp(80)+k(16)"});
    const Image screen = render(dir, {":M+rp(80)+k(16)", "--size", "3840x2160"}, "screen.png");
    ASSERT_EQ(screen.width, 3840);
    EXPECT_EQ(sample_mismatches(area, screen, 320, 200, 5, 1920, 1080, 27), 0);
}

TEST(RenderCli, PostersSampleExactlyToTheImageAtScaleOne) {
    const std::string dir = e2e::fresh_dir("exact");
    for (const std::string f : kind_formulas) {
        if (logistic(f)) continue;  // its points are N times as many on a poster
        for (const std::vector<std::string>& region :
             {std::vector<std::string>{"--center", "-0.7431,0.1234", "--width", "0.37"},
              std::vector<std::string>{}}) {
            std::vector<std::string> args = {f, "--size", "160x100"};
            args.insert(args.end(), region.begin(), region.end());
            const Image small = render(dir, args);
            args.insert(args.end(), {"--scale", "3"});
            const Image poster = render(dir, args, "poster.png");
            ASSERT_EQ(poster.width, 480);
            EXPECT_EQ(sample_mismatches(small, poster, 0, 0, 1, 0, 0, 3), 0) << f;
        }
    }
}

TEST(RenderCli, WideRowsSplitAcrossThreadsEqualNarrowOnes) {
    const std::string dir = e2e::fresh_dir("wide");
    // A strip along the real axis; the narrow image's origin 9000 columns further left, so its
    // column c is column c + 9000 of the wide one, whose rows are computed in two pieces that
    // meet at column 10000, each in ranges of 2048 columns.
    for (const std::string f :
         {":M+rp(80)", ":MD[z*z+u]+rp(30)", ":RE<(sin(x)+y^2)*500>", ":CX<z*z-1>"}) {
        const Image wide =
            render(dir, {f, "--size", "20000x9", "--view", "12000,4,1600,1600", "--threads", "5"});
        const Image narrow =
            render(dir, {f, "--size", "2100x9", "--view", "3000,4,1600,1600", "--threads", "1"},
                   "narrow.png");
        int wrong = 0;
        for (int m = 1; m <= 7; ++m) {
            for (int c = 1; c <= 2098; ++c) {
                if (wide.pixel(c + 9000, m) != narrow.pixel(c, m)) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << f;
    }
}

uint32_t big_endian_32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = at; i < at + 4; ++i) v = v << 8 | static_cast<uint8_t>(bytes[i]);
    return v;
}

// Rows go through the worker pool in pieces, into a ring of band buffers that the writer
// empties in order: posters of every shape are the file of the render on one thread, on any
// number of threads. Rows in several pieces, heights that no band size divides, a band of a
// poster, one column, one row, and the logistic diagram's bands of 32 MB, three of them in a
// ring of two.
TEST(RenderCli, PostersOfEveryShapeAreTheSameFileOnAnyNumberOfThreads) {
    const std::string dir = e2e::fresh_dir("shapes");
    struct Shape {
        std::vector<std::string> args;
        int width, height;
    };
    // clang-format off
    const Shape shapes[] = {
        {{":M+rp(60)+k(16)", "--size", "16500x300"},                              16500, 300},
        {{":MD[z*z+u]+rp(30)+k(8)", "--size", "700x1001"},                        700, 1001},
        {{":J+rp(100)+k(16)+JA(-0.75+0.2*i)", "--size", "16500x301", "--band", "2/3"},
                                                                                  16500, 101},
        {{":RE<(sin(x)+y^2)*500>+k(16)", "--size", "1x40000"},                    1, 40000},
        {{":CX<z*z-1>+k(8)", "--size", "40000x1"},                                40000, 1},
        {{":LG[x*y*(1-y)]+rp(60)", "--size", "64x1100000"},                       64, 1100000},
    };
    // clang-format on
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.args[0]);
        std::string first;
        for (const char* threads : {"1", "2", "5"}) {
            std::vector<std::string> args = shape.args;
            args.insert(args.end(), {"--threads", threads, "-q", "-o", "shape.png"});
            const e2e::RenderRun run = e2e::run_render(dir, args);
            ASSERT_EQ(run.exit_code, 0) << run.err;
            const std::string file = e2e::read_file(dir + "/shape.png");
            if (!first.empty()) {
                EXPECT_TRUE(file == first) << threads << " threads";
                continue;
            }
            first = file;
            ASSERT_GT(file.size(), 24u);
            EXPECT_EQ(big_endian_32(file, 16), static_cast<uint32_t>(shape.width));
            EXPECT_EQ(big_endian_32(file, 20), static_cast<uint32_t>(shape.height));
            // The picture, where it is small enough to read whole: one colour, the frame's,
            // on a side of one pixel, a picture inside the frame otherwise.
            if (int64_t{shape.width} * shape.height > 10'000'000) continue;
            const Image image = e2e::read_png(dir + "/shape.png");
            std::set<uint32_t> colours;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) colours.insert(image.pixel(x, y));
            if (shape.width == 1 || shape.height == 1) {
                EXPECT_EQ(colours, std::set<uint32_t>{e2e::default_colours[2]});
            } else {
                EXPECT_GT(colours.size(), 2u);
            }
        }
    }
}

TEST(RenderCli, OutOfMemoryEndsWithAMessageAndNoFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    const std::string dir = e2e::fresh_dir("memory");
    // Within the render's own limit, beyond what 1 GB of address space holds.
    const std::string command = "cd '" + dir + "' && ulimit -v 1000000 && exec '" +
                                FPLOT_RENDER_BINARY +
                                "' ':M' --size 500000000x3 -q -o big.png 2> '" + dir + ".err'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    // Said by fplot-render or, when its allocation is the one that fails, by libpng.
    std::string err = e2e::read_file(dir + ".err");
    std::transform(err.begin(), err.end(), err.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(err.find("out of memory"), std::string::npos) << err;
    EXPECT_TRUE(e2e::files_in(dir).empty());
#endif
}

TEST(RenderCli, AHistoryEntryPassesTheChecksOfATypedFormula) {
    const std::string dir = e2e::fresh_dir("history_check");
    // func.krv: zero-terminated entries, newest first.
    e2e::write_file(dir + "/func.krv", std::string(":M+rp(50\0:M+rp(50)\0", 19));
    const e2e::RenderRun unbalanced = e2e::run_render(dir, {"--history", "1", "-o", "a.png"});
    EXPECT_EQ(unbalanced.exit_code, 1);
    EXPECT_EQ(unbalanced.err, "fplot-render: '(':1, ')':0\n");
    const e2e::RenderRun balanced = e2e::run_render(dir, {"--history", "2", "-q", "-o", "b.png"});
    EXPECT_EQ(balanced.exit_code, 0) << balanced.err;
    EXPECT_EQ(e2e::files_in(dir), (std::vector<std::string>{"b.png", "func.krv"}));
}

TEST(RenderCli, EndingSignalDuringARenderLeavesTheTargetAsItWas) {
    for (const int sig :
         {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string dir = e2e::fresh_dir("signal");
        e2e::write_file(dir + "/big.png", "old");
        // Far too large to finish: the signal always comes while rows are being written. The
        // plane map's stripes compress little, so that the first rows reach the file soon.
        const pid_t pid = e2e::start_render(dir, {":RE<(sin(x*y)+y^2)*500>+k(16)", "--size",
                                                  "100000x100000", "-q", "-o", "big.png"});
        int status = 0;
        while (e2e::temporary_with_rows(dir, "big.png").empty()) {
            ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "ended before its file existed";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::kill(pid, sig);
        while (::waitpid(pid, &status, 0) < 0) ASSERT_EQ(errno, EINTR);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(e2e::files_in(dir), std::vector<std::string>{"big.png"});
        EXPECT_EQ(e2e::read_file(dir + "/big.png"), "old");
    }
}

}  // namespace

namespace {

TEST(WindowScreenshot, F12SavesTheScreenAndPrintsACommandThatRendersTheSameView) {
    const std::string dir = e2e::fresh_dir("f12");
    const std::string formula = ":RE<(x^2/y-y^2)*100>+k(16)";
    e2e::write_file(dir + "/fplot-001.png", "taken");
    // A zoomed and moved view; the screen settled, shot, then F12, then shot again.
    const Image window =
        window_shot(dir, fractal_e2e::enter_formula(formula) + "key CtrlU\nkey Right\nmouse " +
                             std::to_string(pointer_x) + " " + std::to_string(pointer_y) +
                             "\nshot before.png\nkey F12\n");
    const Image before = e2e::read_png(dir + "/before.png");
    const Image saved = e2e::read_png(dir + "/fplot-002.png");
    ASSERT_EQ(saved.width, 640);
    ASSERT_EQ(saved.height, 480);
    int saved_differs = 0, screen_changed = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (under_pointer(x, y)) continue;
            if (saved.pixel(x, y) != before.pixel(x, y)) ++saved_differs;
            if (window.pixel(x, y) != before.pixel(x, y)) ++screen_changed;
        }
    }
    EXPECT_EQ(saved_differs, 0);
    EXPECT_EQ(screen_changed, 0);

    const std::string log = e2e::read_file(dir + "/window.log");
    const size_t at = log.find("fplot-render --view ");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string command = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(command.find("--zoom 2"), std::string::npos) << command;
    EXPECT_NE(command.find("-o fplot-002-area.png '" + formula + "'"), std::string::npos);
    const std::string binary_dir =
        std::string(FPLOT_RENDER_BINARY).substr(0, std::string(FPLOT_RENDER_BINARY).rfind('/'));
    const std::string shell =
        "cd '" + dir + "' && PATH='" + binary_dir + "':\"$PATH\" " + command + " -q";
    ASSERT_EQ(std::system(shell.c_str()), 0) << shell;
    EXPECT_EQ(area_mismatches(window, e2e::read_png(dir + "/fplot-002-area.png"), 1, true), 0);
}

}  // namespace
