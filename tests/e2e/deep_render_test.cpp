// fplot-render's deep zoom from the command line: the rule between the double path and the
// engine, --iterations, the named locations, zoom sequences and their resumption, bands and
// threads, and the refusals of views and kinds the engine does not take.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/mpfr_pixels.h"
#include "support/render_cli.h"

namespace {

using e2e::Image;

Image render(const std::string& dir, std::vector<std::string> args,
             const std::string& file = "render.png") {
    args.insert(args.end(), {"-q", "-o", file});
    const e2e::RenderRun run = e2e::run_render(dir, args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return e2e::read_png(dir + "/" + file);
}

size_t colours_in(const Image& image) {
    std::set<uint32_t> seen;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        seen.insert(image.rgb[i] << 16 | image.rgb[i + 1] << 8 | image.rgb[i + 2]);
    return seen.size();
}

std::string file_bytes(const std::string& path) { return e2e::read_file(path); }

TEST(DeepRender, AutoTakesTheDoublePathWhereDoublesResolveAndOnAgreesWithIt) {
    const std::string dir = e2e::fresh_dir("deep-auto");
    const std::vector<std::string> view = {":M+rp(200)+k(16)", "--size",  "96x60", "--center",
                                           "-0.7436,0.1318",   "--width", "0.01"};
    std::vector<std::string> off = view, automatic = view, on = view;
    off.insert(off.end(), {"--deep", "off"});
    on.insert(on.end(), {"--deep", "on"});
    render(dir, off, "off.png");
    render(dir, automatic, "auto.png");
    const Image engine = render(dir, on, "on.png");
    EXPECT_EQ(file_bytes(dir + "/auto.png"), file_bytes(dir + "/off.png"));
    const Image doubles = e2e::read_png(dir + "/off.png");
    int same = 0;
    const int pixels = engine.width * engine.height;
    for (int i = 0; i < pixels; ++i)
        same += std::equal(engine.rgb.begin() + 3 * i, engine.rgb.begin() + 3 * i + 3,
                           doubles.rgb.begin() + 3 * i);
    std::printf("--deep on equals --deep off at %d of %d pixels\n", same, pixels);
    EXPECT_GE(same, pixels * 99 / 100);
}

TEST(DeepRender, IterationsReplaceTheFormulasLimit) {
    const std::string dir = e2e::fresh_dir("deep-iterations");
    const std::vector<std::string> view = {"--size",    "64x40",   "--center",
                                           "-0.75,0.1", "--width", "0.05"};
    std::vector<std::string> by_option = {":M+rp(100)+k(16)", "--iterations", "700"};
    std::vector<std::string> by_formula = {":M+rp(700)+k(16)"};
    by_option.insert(by_option.end(), view.begin(), view.end());
    by_formula.insert(by_formula.end(), view.begin(), view.end());
    render(dir, by_option, "option.png");
    render(dir, by_formula, "formula.png");
    EXPECT_EQ(file_bytes(dir + "/option.png"), file_bytes(dir + "/formula.png"));
    // Beyond the double path's 16-bit counts the engine counts on, here for a Julia set.
    const Image many = render(dir,
                              {":J+k(16)", "--iterations", "70000", "--size", "48x30", "--center",
                               "0,0.3", "--width", "2"},
                              "many.png");
    EXPECT_GE(colours_in(many), 8u);
}

TEST(DeepRender, EveryNamedLocationShowsStructure) {
    const std::string dir = e2e::fresh_dir("deep-locations");
    const e2e::RenderRun list = e2e::run_render(dir, {"--list-locations"});
    ASSERT_EQ(list.exit_code, 0) << list.err;
    std::istringstream lines(list.out);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);)
        names.push_back(line.substr(0, line.find(' ')));
    EXPECT_GE(names.size(), 6u);
    for (const std::string& name : names) {
        const Image image = render(dir, {"--location", name, "--size", "40x25"}, name + ".png");
        EXPECT_EQ(image.width, 40);
        EXPECT_GE(colours_in(image), 5u) << name;
    }
}

// A named place with --width of its own is that place seen wider or closer: its own width
// gives its own picture, another width another picture about the same centre.
TEST(DeepRender, LocationTakesAWidthOfItsOwn) {
    const std::string dir = e2e::fresh_dir("deep-location-width");
    const std::vector<std::string> place = {"--location", "i-tip-20", "--size", "40x25"};
    auto with = [&](std::vector<std::string> extra, const std::string& name) {
        std::vector<std::string> args = place;
        args.insert(args.end(), extra.begin(), extra.end());
        return render(dir, args, name);
    };
    const Image own = with({}, "own.png");
    EXPECT_EQ(with({"--width", "4e-20"}, "same.png").rgb, own.rgb);
    const Image wider = with({"--width", "4e-18"}, "wider.png");
    EXPECT_NE(wider.rgb, own.rgb);
    // About the place's centre, not the plane's origin: the wider view still shows structure.
    EXPECT_GE(colours_in(wider), 5u);
}

TEST(DeepRender, BandsAndThreadsGiveTheSameDeepImage) {
    const std::string dir = e2e::fresh_dir("deep-bands");
    const std::vector<std::string> view = {"--location", "misiurewicz-300", "--size", "61x37"};
    std::vector<std::string> one = view;
    one.insert(one.end(), {"--threads", "1"});
    const Image whole = render(dir, one, "whole.png");
    std::vector<uint8_t> joined;
    for (int i = 1; i <= 3; ++i) {
        std::vector<std::string> band = view;
        band.insert(band.end(), {"--band", std::to_string(i) + "/3", "--threads", "4"});
        const Image b = render(dir, band, "band" + std::to_string(i) + ".png");
        joined.insert(joined.end(), b.rgb.begin(), b.rgb.end());
    }
    EXPECT_EQ(joined, whole.rgb);
}

TEST(DeepRender, ZoomSequenceNamesItsFramesAndResumes) {
    const std::string dir = e2e::fresh_dir("deep-zoom");
    const std::vector<std::string> sequence = {
        ":M+k(16)", "--iterations", "1500", "--size",     "32x20", "--center", "0,1", "--width",
        "4",        "--frames",     "5",    "--to-width", "1e-60"};
    auto run_sequence = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"-q", "-o", "zoom.png"});
        const e2e::RenderRun run = e2e::run_render(dir, args);
        EXPECT_EQ(run.exit_code, 0) << run.err;
    };
    run_sequence(sequence);
    const std::vector<std::string> frames = {"zoom-0001.png", "zoom-0002.png", "zoom-0003.png",
                                             "zoom-0004.png", "zoom-0005.png"};
    EXPECT_EQ(e2e::files_in(dir), frames);
    std::vector<std::string> first;
    for (const std::string& f : frames) first.push_back(file_bytes(dir + "/" + f));
    EXPECT_NE(first[0], first[4]);
    // Frames 4 and 5 lost: resumed from frame 4, they come back as they were.
    std::remove((dir + "/zoom-0004.png").c_str());
    std::remove((dir + "/zoom-0005.png").c_str());
    std::vector<std::string> resume = sequence;
    resume.insert(resume.end(), {"--from-frame", "4"});
    run_sequence(resume);
    EXPECT_EQ(e2e::files_in(dir), frames);
    // Frame 2 alone, as one job of a sequence spread over machines.
    std::remove((dir + "/zoom-0002.png").c_str());
    std::vector<std::string> one = sequence;
    one.insert(one.end(), {"--from-frame", "2", "--to-frame", "2"});
    run_sequence(one);
    EXPECT_EQ(e2e::files_in(dir), frames);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(file_bytes(dir + "/" + frames[i]), first[i]) << frames[i];
}

struct Refusal {
    std::vector<std::string> args;
    const char* says;
};

TEST(DeepRender, RefusalsSayWhyAndLeaveNoFile) {
    // clang-format off
    const Refusal refusals[] = {
        {{":MD[z*z+u*u]", "--center", "0,1", "--width", "1e-30"},     "deep zoom computes :M and :J"},
        {{":MD[z*z+u*u]", "--center", "0,1", "--width", "1", "--deep", "on"}, "deep zoom computes :M and :J"},
        {{":CX<z*z*z+u>", "--center", "0,1", "--width", "1", "--deep", "on"}, "deep zoom computes :M and :J"},
        {{":MB[z*z*z+u]", "--center", "0,1", "--width", "1e-30"},     "the convergence test"},
        {{":JN[z*z*z-1]", "--center", "0,1", "--width", "1", "--deep", "on"}, "the convergence test"},
        {{":MD[z*z*z+u]", "--center", "0,1", "--width", "1e-30", "--deep", "off"}, "--deep off"},
        {{":MD[z*z*z+u]+(>1e200)", "--center", "0,1", "--width", "1e-30"}, "overflow"},
        {{":JD[z^40+(0.3)]", "--center", "1e30,0", "--width", "1e-30"}, "overflow"},
        {{":M", "--center", "0,1", "--width", "1e-30", "--deep", "off"}, "--deep off"},
        {{":M", "--iterations", "0"},                                  "--iterations"},
        {{":MD[z*z+u*u]", "--iterations", "100000"},                   "--iterations"},
        {{":M", "--location", "nowhere"},                              "--location"},
        {{"--location", "i-tip-20", "--view", "200,260,60,60"},        "--view excludes --location"},
        {{":M", "--center", "0,1", "--width", "1e-3x"},                "--width"},
        {{":M", "--center", "0,1", "--width", "1e-200000"},            "--width"},
        {{":M", "--center", "0,1", "--width", "1", "--frames", "3"},   "--to-width"},
        {{":M", "--deep", "sideways"},                                 "--deep"},
        {{":M", "--center", "0,1", "--width", "1", "--frames", "3", "--to-width", "1e-9",
          "--deep", "off"},                                            "--deep off"},
        {{":M", "--center", "0,1", "--width", "1", "--frames", "3", "--to-width", "1e-9",
          "--from-frame", "3", "--to-frame", "2"},                     "--from-frame"},
        {{":M", "--frames", "3", "--to-width", "1e-9"},                "--center"},
    };
    // clang-format on
    for (const Refusal& r : refusals) {
        const std::string dir = e2e::fresh_dir("deep-refusal");
        std::vector<std::string> args = r.args;
        args.insert(args.end(), {"-o", "out.png"});
        const e2e::RenderRun run = e2e::run_render(dir, args);
        EXPECT_EQ(run.exit_code, 2) << args[0] << " " << run.err;
        EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
        EXPECT_TRUE(e2e::files_in(dir).empty()) << run.err;
    }
}

// A signal while the engine computes the rows of a deep poster, once the progress line shows
// rows written, ends the program as that signal would: its handler ends the progress line and
// removes the temporary file, so that the target stays as it was.
TEST(DeepRender, EndingSignalDuringADeepPosterRemovesItsTemporaryFile) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string dir = e2e::fresh_dir("deep-signal");
        e2e::write_file(dir + "/big.png", "old");
        // Far too large to finish: the signal comes while rows are being computed.
        const e2e::SignalledRun run = e2e::signal_at_progress(
            dir,
            {":M+k(16)", "--center", "0,1", "--width", "1e-300", "--iterations", "10000", "--size",
             "4000x100000", "-o", "big.png"},
            sig);
        ASSERT_TRUE(run.signalled) << run.screen;
        EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == sig) << run.screen;
        EXPECT_TRUE(run.screen.ends_with("\n")) << run.screen;
        EXPECT_EQ(e2e::files_in(dir), std::vector<std::string>{"big.png"});
        EXPECT_EQ(e2e::read_file(dir + "/big.png"), "old");
    }
}

int equal_pixels(const Image& a, const Image& b) {
    int same = 0;
    for (int i = 0; i < a.width * a.height; ++i)
        same += std::equal(a.rgb.begin() + 3 * i, a.rgb.begin() + 3 * i + 3, b.rgb.begin() + 3 * i);
    return same;
}

// The power sums of :MD and :JD take the engine as :M and :J do: at a view doubles resolve it
// agrees with the double path; below it the engine draws structure at any depth, in bands and
// threads alike, in zoom sequences, and beyond the double path's iteration limit.
TEST(DeepRender, PowerSumsTakeTheEngineAsTheMandelbrotSetDoes) {
    const std::string dir = e2e::fresh_dir("deep-power");
    const std::vector<std::string> shallow = {":MD[z*z*z+u]+rp(300)+k(16)",
                                              "--size",
                                              "96x60",
                                              "--center",
                                              "0.02,0.7698",
                                              "--width",
                                              "0.004"};
    std::vector<std::string> off = shallow, automatic = shallow, on = shallow;
    off.insert(off.end(), {"--deep", "off"});
    on.insert(on.end(), {"--deep", "on"});
    const Image doubles = render(dir, off, "off.png");
    render(dir, automatic, "auto.png");
    const Image engine = render(dir, on, "on.png");
    EXPECT_EQ(file_bytes(dir + "/auto.png"), file_bytes(dir + "/off.png"));
    const int pixels = engine.width * engine.height;
    std::printf("power sum: --deep on equals --deep off at %d of %d pixels\n",
                equal_pixels(engine, doubles), pixels);
    EXPECT_GE(equal_pixels(engine, doubles), pixels * 99 / 100);
    EXPECT_GE(colours_in(engine), 8u);

    // A Misiurewicz point of z^3 + c at 1e-40: one thread, or three bands of four threads.
    const auto [x, y] = misiurewicz_point(-0.2203, 1.1863, 3, 1, 60, 3);
    const std::vector<std::string> deep = {":MD[z*z*z+u]+k(16)+rp(1000)",
                                           "--size",
                                           "61x37",
                                           "--center",
                                           x + "," + y,
                                           "--width",
                                           "1e-40"};
    std::vector<std::string> one = deep;
    one.insert(one.end(), {"--threads", "1"});
    const Image whole = render(dir, one, "whole.png");
    EXPECT_GE(colours_in(whole), 8u);
    std::vector<uint8_t> joined;
    for (int i = 1; i <= 3; ++i) {
        std::vector<std::string> band = deep;
        band.insert(band.end(), {"--band", std::to_string(i) + "/3", "--threads", "4"});
        const Image b = render(dir, band, "band" + std::to_string(i) + ".png");
        joined.insert(joined.end(), b.rgb.begin(), b.rgb.end());
    }
    EXPECT_EQ(joined, whole.rgb);

    // The cubic Julia set of 0.4 + 0.55 i about its repelling fixed point, at 1e-30.
    const FixedPoint p = power_fixed_point(0.4, 0.55, 3, -0.8, -0.4, 60);
    const Image julia = render(dir,
                               {":JD[z*z*z+(0.4+0.55*i)]+k(16)+rp(1000)", "--size", "48x30",
                                "--center", p.x + "," + p.y, "--width", "1e-30"},
                               "julia.png");
    EXPECT_GE(colours_in(julia), 5u);

    // Beyond the double path's 16-bit counts, where only the engine counts.
    const Image many = render(dir,
                              {":MD[z*z*z+u]+k(16)", "--iterations", "70000", "--size", "48x30",
                               "--center", "0.02025,0.76965", "--width", "5e-5"},
                              "many.png");
    EXPECT_GE(colours_in(many), 8u);
}

TEST(DeepRender, PowerSumZoomSequenceNamesItsFrames) {
    const std::string dir = e2e::fresh_dir("deep-power-zoom");
    const auto [x, y] = misiurewicz_point(-0.2203, 1.1863, 3, 1, 60, 3);
    const e2e::RenderRun run = e2e::run_render(
        dir, {":MD[z*z*z+u]+k(16)+rp(1000)", "--size", "32x20", "--center", x + "," + y, "--width",
              "1", "--frames", "3", "--to-width", "1e-40", "-q", "-o", "zoom.png"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> frames = {"zoom-0001.png", "zoom-0002.png", "zoom-0003.png"};
    EXPECT_EQ(e2e::files_in(dir), frames);
    EXPECT_NE(file_bytes(dir + "/zoom-0001.png"), file_bytes(dir + "/zoom-0003.png"));
    for (const std::string& f : frames) EXPECT_GE(colours_in(e2e::read_png(dir + "/" + f)), 5u);
}

}  // namespace
