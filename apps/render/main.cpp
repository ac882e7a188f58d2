// fplot-render: a formula to a PNG of any size, posters streamed to disk, bands for spreading
// one poster over many machines, and the roots and intersections of functions as text.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "band_join.h"
#include "band_memory.h"
#include "deep/decimal.h"
#include "deep_cli.h"
#include "deep_sequence.h"
#include "failure.h"
#include "fatal_signals.h"
#include "formula/complex_eval.h"
#include "formula/params.h"
#include "formula/real_eval.h"
#include "formula_setup.h"
#include "graph/crossings.h"
#include "image_writer.h"
#include "options.h"
#include "platform/console.h"
#include "region.h"
#include "render/fractal_mode.h"
#include "render/worker_pool.h"
#include "services/state.h"
#include "window_pictures.h"

namespace {

bool whole(double v) { return std::trunc(v) == v && std::fabs(v) < 9.0e15; }

// Rows of band `text` (I/N, I counted from 1) of an image `height` rows high: every band but
// the last has ceil(height / N) rows, so that tools joining equal cells join them in place.
RowRange band_range(const std::string& text, int64_t height) {
    if (text.empty()) return {0, height};
    const size_t slash = text.find('/');
    const std::string i_text = text.substr(0, slash);
    const std::string n_text = slash == std::string::npos ? "" : text.substr(slash + 1);
    char* i_stop = nullptr;
    char* n_stop = nullptr;
    const long long i = std::strtoll(i_text.c_str(), &i_stop, 10);
    const long long n = std::strtoll(n_text.c_str(), &n_stop, 10);
    if (i_text.empty() || n_text.empty() || *i_stop != '\0' || *n_stop != '\0' || n < 1 || i < 1 ||
        i > n)
        fail(exit_usage, "--band: give I/N with 1 <= I <= N, e.g. 3/8");
    if (n > height)
        fail(exit_usage, "--band: " + std::to_string(n) + " bands of an image " +
                             std::to_string(height) + " rows high; choose fewer bands");
    const int64_t rows = (height + n - 1) / n;
    if ((n - 1) * rows >= height)
        fail(exit_usage, "--band: " + std::to_string(n) + " bands of " + std::to_string(rows) +
                             " rows leave the last one empty; choose fewer bands");
    return {rows * (i - 1), std::min<int64_t>(rows * i, height)};
}

// The window's own 32-bit view, when the view numbers are one.
bool set_window_view(const PlaneView& v) {
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    for (double n : {v.zx, v.zy, v.widthx, v.widthy}) {
        if (!whole(n) || n < lo || n > hi) return false;
    }
    zx = static_cast<int32_t>(v.zx);
    zy = static_cast<int32_t>(v.zy);
    widthx = static_cast<int32_t>(v.widthx);
    widthy = static_cast<int32_t>(v.widthy);
    return true;
}

// Whether the compiled formula can stop the render with a message, for the evaluator its kind
// uses: the complex one for the formula-driven sets and the complex map, the real one for the
// real map and the logistic diagram; the escape-time sets evaluate no code.
bool may_stop_the_render() {
    switch (FRACTAL) {
    case 1:
    case 2:
        return false;
    case 6:
    case 7:
    case 9:
        return !complex_code_is_pure(F1pol, F1sp);
    default:
        return !real_code_is_pure(F1pol, F1sp);
    }
}

// The worker pool's size: --threads, else FPLOT_THREADS or the hardware threads. A formula
// that may stop the render with a message is computed on one thread, where the window would
// stop at the same pixel.
void size_worker_pool(const Options& o) {
    if (may_stop_the_render()) {
        set_worker_count(1);
    } else if (o.threads > 0) {
        set_worker_count(o.threads);
    }
}

// The output, checked and opened before any computing.
void open_output(OutputTarget& output, const std::string& path) {
    std::string error;
    if (!output.open(path, error)) fail(exit_output, error);
}

void output_result(WriteResult r, const std::string& error) {
    if (r == WriteResult::formula_failed) fail(exit_formula, error);
    if (r == WriteResult::output_failed) fail(exit_output, error);
}

void print_crossings(const Options& o) {
    std::vector<double> xs;
    for (int i = 1; i < 30 && Xcrs[0] != 1.0 && Xcrs[i] != 1000.0; ++i) xs.push_back(Xcrs[i]);
    const bool more = crossings_overflowed();
    if (o.json) {
        std::printf("{\"crossings\": [");
        for (size_t i = 0; i < xs.size(); ++i) std::printf("%s%.17g", i ? ", " : "", xs[i]);
        std::printf("], \"more_than_29\": %s}\n", more ? "true" : "false");
        return;
    }
    if (xs.empty()) std::puts("no crossing");
    for (double x : xs) std::printf("%.17g\n", x);
    if (more) std::puts("more than 29 (the list holds the first 29)");
}

// The intersection list over --range, as the window builds it after the range prompts.
void search_range(const Options& o) {
    const auto r = numbers(o.range.empty() ? "-10,10" : o.range, ',', 2, "--range");
    if (!whole(r[0]) || !whole(r[1]) || !(-100 <= r[0] && r[0] < r[1] && r[1] <= 100))
        fail(exit_usage, "--range: whole numbers A,B with -100 <= A < B <= 100");
    lmt1 = static_cast<int>(r[0]);
    lmt2 = static_cast<int>(r[1]);
    if (!search_crossings()) fail(exit_formula, "the formula cannot be evaluated");
}

void render_function(const Options& o) {
    if (o.size != "640x400" || o.scale != 1 || !o.band.empty() || !o.center.empty())
        fail(exit_usage,
             "a function graph is drawn at the window's size: --size, --scale, "
             "--band and --center apply to fractal formulas");
    if (!set_window_view(o.view_numbers.value_or(PlaneView{o_zx, o_zy, o_widthx, o_widthy})))
        fail(exit_usage, "--view: a function graph needs whole 32-bit view numbers");
    if (o.output.empty() && !o.roots) fail(exit_usage, "nothing to do: give -o FILE or --roots");
    if (o.verbose)
        std::fprintf(stderr, "view:       %d,%d,%d,%d (origin column and row, pixels per unit)\n",
                     zx, zy, widthx, widthy);
    OutputTarget output;
    if (!o.output.empty()) open_output(output, o.output);
    if (SGLFLG == 0) search_range(o);
    if (!o.output.empty()) {
        std::vector<uint8_t> area;
        if (!draw_function_graph(area)) fail(exit_formula, "the formula cannot be evaluated");
        std::string error;
        output_result(write_picture(area.data(), 640, 400, current_palette(), output, error),
                      error);
    }
    if (!o.roots) return;
    if (SGLFLG == 1) {
        if (auto error = compile_formulas(Infunc1, "0")) fail(exit_formula, *error);
        search_range(o);
    }
    print_crossings(o);
}

void write_fractal(const Options& o, ImageJob& job, const std::string& path);

// Frames --from-frame .. --to-frame of the sequence from --width to --to-width in --frames
// steps, all on the reference orbit of the narrowest frame.
void render_sequence(const Options& o, ImageJob& job, const DeepRegion& region,
                     int64_t iterations) {
    const DeepOptions& d = o.deep;
    if (!is_decimal(d.to_width) || d.to_width[0] == '-' || log2_of_decimal(d.to_width) == -INFINITY)
        fail(exit_usage, "--to-width must be a positive number of plane units");
    const int64_t last_frame = d.to_frame > 0 ? d.to_frame : d.frames;
    if (d.from_frame > last_frame || last_frame > d.frames)
        fail(exit_usage, "--from-frame K and --to-frame L need 1 <= K <= L <= --frames");
    if (o.output == "-") fail(exit_usage, "a zoom sequence writes files: give -o NAME.png");
    DeepRegion finest = region;
    if (log2_of_decimal(d.to_width) < log2_of_decimal(region.width)) finest.width = d.to_width;
    std::string error;
    const EngineReference refs = engine_reference(finest, job.width, iterations, o.verbose, error);
    if (!refs) fail(exit_usage, error);
    for (int64_t k = d.from_frame; k <= last_frame; ++k) {
        const std::string width = frame_width(region.width, d.to_width, k, d.frames);
        job.deep = engine_image(refs, DeepGrid{width, job.width, job.height}, d.no_bla);
        const std::string path = frame_path(o.output, k, d.frames);
        if (!o.quiet)
            std::fprintf(stderr, "frame %lld of %lld: width %s -> %s\n", static_cast<long long>(k),
                         static_cast<long long>(d.frames), width.c_str(), path.c_str());
        write_fractal(o, job, path);
    }
}

void render_fractal(const Options& o) {
    if (!o.y2.empty() || o.roots || !o.range.empty())
        fail(exit_usage, "--y2, --range, --roots and --json apply to functions of x");
    if (o.output.empty()) fail(exit_usage, "give the PNG to write with -o FILE (- for stdout)");
    ImageJob job;
    job.kind = FRACTAL;
    job.width = o.size_x * o.scale;
    job.height = o.size_y * o.scale;
    DeepRegion region;
    if (!o.center.empty()) {
        if (!read_centre(o.center, region))
            fail(exit_usage, "--center: '" + o.center + "' is not two decimal numbers X,Y");
        region.width = o.width_text;
    }
    const int64_t iterations = o.iterations > 0 ? o.iterations : RPLIMIT;
    std::string error;
    job.deep =
        choose_engine(o.deep, FRACTAL, region, job.width, job.height, iterations, o.verbose, error);
    if (!error.empty()) fail(exit_usage, error);
    if (o.deep.frames > 0) {
        render_sequence(o, job, region, iterations);
        return;
    }
    if (!job.deep) {
        set_region(job, o, PlaneView{frac_zx, frac_zy, frac_widthx, frac_widthy});
        if (!region_resolves(job))
            fail(exit_usage,
                 std::string(engine_takes_formula() ? "" : "deep zoom computes :M and :J; ") +
                     "the region is too small or too far out for double precision: "
                     "neighbouring pixels fall on the same plane point");
    }
    write_fractal(o, job, o.output);
}

// Writes `job` (all rows, or the band of --band) to `path`.
void write_fractal(const Options& o, ImageJob& job, const std::string& path) {
    const RowRange rows = band_range(o.band, job.height);
    size_worker_pool(o);
    const int64_t memory = render_memory(job, rows.last - rows.first, worker_count());
    if (memory > render_memory_limit)
        fail(exit_usage, "an image " + std::to_string(job.width) + " pixels wide needs " +
                             std::to_string(memory >> 20) + " MiB of memory, more than the " +
                             std::to_string(render_memory_limit >> 20) +
                             " MiB a render may take; choose a smaller width");
    // Opened before any thread starts, so that a stop signal finds the temporary file named.
    OutputTarget output;
    open_output(output, path);
    // The window's grid and axes, magnified with the picture on a poster of its area.
    if (!job.deep && job.width == 640 * job.scale && job.height == 400 * job.scale &&
        set_window_view(job.view))
        job.background = fractal_background();
    palette_setup();  // after the background: entering graphics loads the default palette
    if (o.verbose && !job.deep) print_region(job);
    const bool progress = !o.quiet && isatty(STDERR_FILENO) && path != "-";
    std::string error;
    output_result(write_image(job, rows, current_palette(), output, progress, error), error);
}

// --join: the bands checked, then their rows copied into the output.
void join(const Options& o) {
    if (o.output.empty()) fail(exit_usage, "--join: give the PNG to write with -o FILE");
    const JoinedBands joined = check_bands(o.join);
    OutputTarget output;
    open_output(output, o.output);
    PngStream png;
    std::string error;
    if (!png.open(output, joined.width, joined.height, joined.palette, error))
        fail(exit_output, error);
    copy_band_rows(o.join, png);
    if (!png.finish(error)) fail(exit_output, error);
}

int run(Options& o) {
    if (!o.join.empty()) {
        join(o);
        return 0;
    }
    if (o.deep.list_locations) {
        print_locations();
        return 0;
    }
    o.iterations = o.deep.iterations;
    std::string unused;
    if (auto error = apply_location(o.deep, o.history != 0 ? unused : o.formula, o.center,
                                    o.width_text, o.iterations))
        fail(exit_usage, *error);
    check_options(o);
    std::string text = o.formula;
    if (o.history != 0) {
        const auto entry = history_entry(o.history);
        if (!entry) fail(exit_usage, "--history " + std::to_string(o.history) + ": no such entry");
        text = *entry;
    }
    if (text.empty()) fail(exit_usage, "no formula: give a FORMULA or --history N");
    MSCALE = static_cast<int32_t>(o.zoom);
    if (auto error = compile_formulas(text, o.y2)) fail(exit_formula, *error);
    if (auto error = probe_formula()) fail(exit_formula, *error);
    if (o.iterations > double_path_iterations && !engine_takes_formula())
        fail(exit_usage, "--iterations above " + std::to_string(double_path_iterations) +
                             " apply to :M, :J and the power sums of :MD and :JD (the deep "
                             "engine)");
    if (o.iterations > 0 && o.iterations <= double_path_iterations)
        RPLIMIT = static_cast<uint16_t>(o.iterations);
    if (FRACTAL == 0) {
        render_function(o);
    } else {
        render_fractal(o);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{
        "Renders a formula of fplot to a PNG image of any size, or prints the roots and "
        "intersections of functions of x.",
        "fplot-render"};
    app.set_version_flag("--version", "fplot-render " FPLOT_VERSION);
    define_options(app, o);
    app.footer(
        "Fractal formulas (starting with ':') give an image of the plane; the colour options of\n"
        "the formula (k, l, b, r, g, p) apply as in the window. Palette animation options\n"
        "(t, mv and the animated gradient channels J) do not apply to a still image: J channels\n"
        "show at full intensity. Functions of x give the window's 640x400 drawing area.\n"
        "Exit status: 0 done, 1 formula refused (the window's message), 2 bad option or size,\n"
        "3 output not written (or memory ran out). No partial file is ever left.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        std::fprintf(stderr,
                     "fplot-render: %s\nUsage: fplot-render [OPTIONS] FORMULA\n"
                     "Run with --help for more information.\n",
                     e.what());
        return exit_usage;
    }
    if (const std::string refused = thread_environment_error(); !refused.empty()) {
        std::fprintf(stderr, "fplot-render: %s\n", refused.c_str());
        return exit_usage;
    }
    platform::set_console_echo(false);
    remove_temp_file_on_signals();
    set_png_compression(o.compression == "fast"   ? PngCompression::fast
                        : o.compression == "best" ? PngCompression::best
                                                  : PngCompression::normal);
    try {
        return run(o);
    } catch (const Failure& f) {
        std::fprintf(stderr, "fplot-render: %s\n", f.message.c_str());
        if (f.code == exit_usage) std::fputs("Usage: fplot-render [OPTIONS] FORMULA\n", stderr);
        return f.code;
    } catch (const std::bad_alloc&) {
        // Every file being written was removed as the stack unwound.
        std::fputs("fplot-render: out of memory\n", stderr);
        return exit_output;
    }
}
