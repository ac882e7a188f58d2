// The options of fplot-render as CLI11 declares them, and the checks of their values.
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "deep/decimal.h"
#include "failure.h"
#include "png_stream.h"
#include "render/worker_pool.h"

namespace {

// Pixel counts of the image before scaling.
std::pair<int64_t, int64_t> image_size(const std::string& text) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) fail(exit_usage, "--size: give WIDTHxHEIGHT, e.g. 1920x1200");
    const std::string w = text.substr(0, x), h = text.substr(x + 1);
    auto side = [&](const std::string& s) {
        char* stop = nullptr;
        errno = 0;
        const long long v = std::strtoll(s.c_str(), &stop, 10);
        if (s.empty() || *stop != '\0')
            fail(exit_usage, "--size: '" + text + "' is no WIDTHxHEIGHT");
        if (v < 1 || errno == ERANGE || v > png_max_side)
            fail(exit_usage, "--size: each side is 1 to 2147483647 pixels (a PNG holds no more)");
        return static_cast<int64_t>(v);
    };
    return {side(w), side(h)};
}

}  // namespace

std::vector<double> numbers(const std::string& text, char sep, size_t count, const char* what) {
    std::vector<double> values;
    size_t at = 0;
    for (;;) {
        const size_t end = text.find(sep, at);
        const std::string part =
            text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        char* stop = nullptr;
        const double v = std::strtod(part.c_str(), &stop);
        if (part.empty() || *stop != '\0' || !std::isfinite(v))
            fail(exit_usage, std::string(what) + ": '" + text + "' is not a list of numbers");
        values.push_back(v);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (values.size() != count)
        fail(exit_usage, std::string(what) + " needs " + std::to_string(count) + " numbers");
    return values;
}

void define_options(CLI::App& app, Options& o) {
    auto* formula = app.add_option(
        "FORMULA", o.formula,
        "the formula exactly as typed on fplot's input screen, e.g. ':M+rp(500)+k(16)', "
        "':JN[z-(z*z*z-1)/(3*z*z)]+rp(60)+k(8)' or 'x^3-5*x^2+2*x+8'");
    app.add_option("--history", o.history,
                   "use entry N of func.krv in the current folder, numbered as the F keys number "
                   "the history (F1 is 1)")
        ->type_name("N")
        ->excludes(formula);
    app.add_option("-o,--output", o.output, "the PNG file to write; - for standard output");
    auto* view = app.add_option(
        "--view", o.view,
        "the window's view numbers for a 640x400 area: pixel column and row of the plane's "
        "origin, pixels per unit across and down (default: the start region of the formula's "
        "kind fitted to --size)");
    view->type_name("ZX,ZY,WX,WY");
    auto* center = app.add_option("--center", o.center,
                                  "plane point at the centre of the image (with --width)")
                       ->type_name("X,Y");
    auto* width = app.add_option("--width", o.width_text,
                                 "plane units across the image (with --center); --center and "
                                 "--width take decimal numbers of any length and exponent")
                      ->type_name("W");
    view->excludes(center)->excludes(width);
    app.add_option("--size", o.size,
                   "pixels of the image before --scale (default 640x400); without --view or "
                   "--center the start region of the window is fitted in, the longer side extended")
        ->type_name("WxH");
    app.add_option("--scale", o.scale,
                   "a poster: the same region with N x N times the pixels (the view numbers and "
                   "the size multiplied by N)")
        ->type_name("N");
    app.add_option("--zoom", o.zoom,
                   "the window's magnification (its 'Scale:*' label), for the grid drawn under "
                   "plane maps and graphs at 640x400")
        ->type_name("M");
    app.add_option("--band", o.band,
                   "render only the I-th of N horizontal bands of the image (I from 1), to spread "
                   "a poster over many machines; the bands joined top to bottom are the image")
        ->type_name("I/N");
    app.add_option("--compression", o.compression,
                   "PNG compression on every thread: default and fast (runs of one byte only, "
                   "zlib's Z_RLE) or best (zlib level 9)")
        ->check(CLI::IsMember({"fast", "default", "best"}));
    app.add_option("--threads", o.threads,
                   "threads to compute on (default: FPLOT_THREADS, else all)")
        ->check(CLI::Range(min_threads, max_threads));
    app.add_flag("-q,--quiet", o.quiet, "no progress bar on standard error");
    app.add_flag("-v,--verbose", o.verbose,
                 "print the region computed (centre, width, view numbers), the iteration limit, "
                 "the threads and the SIMD level on standard error");
    app.add_option("--y2", o.y2, "functions: the second function y_2 of x");
    app.add_option("--range", o.range,
                   "functions: the whole-number range of the intersection search (default -10,10)")
        ->type_name("A,B");
    auto* roots = app.add_flag(
        "--roots", o.roots,
        "functions: print the intersections of y_1 and y_2 (the roots of y_1 without --y2) "
        "found by the window's search, one x a line at full precision");
    app.add_flag("--json", o.json, "with --roots: print the list as JSON")->needs(roots);
    auto* join = app.add_option("--join", o.join,
                                "join the band PNGs BAND... (written with --band, in order from "
                                "the top) into the one PNG of -o, row by row")
                     ->type_name("BAND");
    for (const char* other :
         {"FORMULA", "--history", "--band", "--view", "--center", "--size", "--scale", "--roots"})
        join->excludes(other);
    add_deep_options(app, o.deep);
    view->excludes("--location");
}

void check_options(Options& o) {
    // Checked here, after a named location has given its centre and width: `--location NAME
    // --width W` is that place seen wider or closer.
    if (o.center.empty() != o.width_text.empty())
        fail(exit_usage,
             o.center.empty() ? "--width requires --center" : "--center requires --width");
    if (!o.view.empty()) {
        const auto n = numbers(o.view, ',', 4, "--view");
        if (!(n[2] > 0 && n[3] > 0)) fail(exit_usage, "--view: the widths must be positive");
        o.view_numbers = PlaneView{n[0], n[1], n[2], n[3]};
    }
    if (!o.center.empty()) {
        const auto c = numbers(o.center, ',', 2, "--center");
        if (!is_decimal(o.width_text) || o.width_text[0] == '-' ||
            log2_of_decimal(o.width_text) == -INFINITY)
            fail(exit_usage, "--width must be a positive number of plane units");
        o.width = std::strtod(o.width_text.c_str(), nullptr);
        o.center_x = c[0];
        o.center_y = c[1];
    }
    std::tie(o.size_x, o.size_y) = image_size(o.size);
    if (o.scale < 1) fail(exit_usage, "--scale must be at least 1");
    if (o.size_x > png_max_side / o.scale || o.size_y > png_max_side / o.scale)
        fail(exit_usage,
             "the scaled image is larger than a PNG can hold (2147483647 pixels a side)");
    if (o.zoom < 1 || o.zoom > std::numeric_limits<int32_t>::max())
        fail(exit_usage, "--zoom must be a positive 32-bit number");
}
