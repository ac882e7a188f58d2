// Parsing and deciding the deep options of fplot-render.
#include "deep_cli.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "deep/decimal.h"
#include "deep/power_pixels.h"
#include "deep_locations.h"
#include "formula/params.h"

namespace {

// The largest memory the engine may take for its orbits and tables.
constexpr uint64_t deep_memory_limit = uint64_t{2} << 30;

// Whether the iterates of a power sum stay far inside the double range until they escape, as
// they must for the engine's deltas and the double path alike: before a step |z| is at most
// the escape radius (or the start), and the step raises it to the n-th power.
bool power_stays_finite(const PowerFormula& f, const DeepRegion& region) {
    double log2_start = std::log2(std::max(1.0, std::sqrt(f.th)));
    if (f.julia)
        log2_start = std::max({log2_start, log2_of_decimal(region.cx) + 1.0,
                               log2_of_decimal(region.cy) + 1.0, log2_of_decimal(region.width)});
    const double log2_addend =
        f.pixel_addend() ? std::max({log2_of_decimal(region.cx), log2_of_decimal(region.cy),
                                     log2_of_decimal(region.width)}) +
                               1.0
                         : std::log2(std::max(std::hypot(f.are, f.aim), julia_manner_u));
    return f.power * (log2_start + 2.0) < 900.0 && log2_addend < 900.0;
}

// The spacing's log2 for `columns` across, or an error beyond the engine's depth.
std::optional<double> engine_spacing(const DeepRegion& region, int64_t columns,
                                     std::string& error) {
    const double log2_spacing =
        log2_of_decimal(region.width) - std::log2(static_cast<double>(columns));
    if (log2_spacing < deepest_exponent * std::log2(10.0)) {
        error = "--width: the deep engine goes down to a pixel spacing of 1e" +
                std::to_string(deepest_exponent);
        return std::nullopt;
    }
    return log2_spacing;
}

std::string memory_refusal(int64_t iterations, uint64_t bytes) {
    return "--iterations: the reference orbit of " + std::to_string(iterations) +
           " iterations needs " + std::to_string(bytes >> 20) + " MiB, more than the " +
           std::to_string(deep_memory_limit >> 20) + " MiB the deep engine may take";
}

}  // namespace

bool engine_takes_formula() {
    PowerFormula unused;
    return FRACTAL == 1 || FRACTAL == 2 || power_sum_formula(1, unused);
}

EngineReference engine_reference(const DeepRegion& region, int64_t columns, int64_t iterations,
                                 bool verbose, std::string& error) {
    const std::optional<double> log2_spacing = engine_spacing(region, columns, error);
    if (!log2_spacing) return {};
    PowerFormula power;
    if (power_sum_formula(iterations, power)) {
        if (power_orbit_bytes(power) > deep_memory_limit) {
            error = memory_refusal(iterations, power_orbit_bytes(power));
            return {};
        }
        if (!power_stays_finite(power, region)) {
            error =
                "deep zoom: the iterates of this power sum may overflow before they escape "
                "(the escape radius, the view or the constant is too large)";
            return {};
        }
        return {nullptr, power_reference(region, power, *log2_spacing, verbose)};
    }
    const DeepFormula formula = deep_formula(iterations);
    if (deep_memory(formula) > deep_memory_limit) {
        error = memory_refusal(iterations, deep_memory(formula));
        return {};
    }
    return {deep_reference(region, formula, *log2_spacing, verbose), nullptr};
}

std::shared_ptr<const DeepCounts> engine_image(const EngineReference& refs, const DeepGrid& grid,
                                               bool no_bla) {
    if (refs.power) return std::make_shared<PowerImage>(refs.power, grid);
    return std::make_shared<DeepImage>(refs.quadratic, grid, !no_bla && bla_pays(grid));
}

bool bla_pays(const DeepGrid& grid) { return log2_spacing(grid) < -100.0; }

void add_deep_options(CLI::App& app, DeepOptions& d) {
    app.add_option("--deep", d.deep,
                   "auto (default): the double path whenever doubles resolve every pixel, the "
                   "deep engine otherwise; on: always the deep engine (:M and :J); off: refuse a "
                   "view doubles cannot resolve")
        ->check(CLI::IsMember({"auto", "on", "off"}));
    app.add_option("--iterations", d.iterations,
                   "iteration limit of this render in place of the formula's rp (1 to "
                   "2147483647; above 65000 only :M and :J, by the deep engine)")
        ->check(CLI::Range(int64_t{1}, int64_t{2147483647}))
        ->type_name("N");
    auto* frames = app.add_option("--frames", d.frames,
                                  "a zoom sequence of N frames from --width to --to-width at a "
                                  "constant factor, written as OUTPUT-0001.png ... (deep engine)")
                       ->check(CLI::Range(int64_t{1}, int64_t{999999}))
                       ->type_name("N");
    auto* to =
        app.add_option("--to-width", d.to_width, "the width of the last frame")->type_name("W");
    auto* from = app.add_option("--from-frame", d.from_frame,
                                "resume a zoom sequence: render frames K to N only")
                     ->check(CLI::Range(int64_t{1}, int64_t{999999}))
                     ->type_name("K");
    auto* until = app.add_option("--to-frame", d.to_frame,
                                 "stop a zoom sequence after frame L (to spread one over many "
                                 "machines)")
                      ->check(CLI::Range(int64_t{1}, int64_t{999999}))
                      ->type_name("L");
    until->needs(frames);
    frames->needs(to);
    to->needs(frames);
    from->needs(frames);
    app.add_option("--location", d.location,
                   "a named deep place (see --list-locations): its centre, width, iterations "
                   "and formula unless given")
        ->type_name("NAME");
    app.add_flag("--list-locations", d.list_locations, "list the named deep places and exit");
    app.add_flag("--no-bla", d.no_bla,
                 "deep engine: iterate every step (no bilinear approximation tables)");
}

void print_locations() {
    size_t name = 0, formula = 0;
    for (const DeepLocation& l : deep_locations()) {
        name = std::max(name, std::strlen(l.name));
        formula = std::max(formula, std::strlen(l.formula));
    }
    for (const DeepLocation& l : deep_locations()) {
        std::printf("%-*s %-*s width %-8s %7lld iterations  %s\n", static_cast<int>(name), l.name,
                    static_cast<int>(formula), l.formula, l.width,
                    static_cast<long long>(l.iterations), l.what);
    }
}

std::optional<std::string> apply_location(const DeepOptions& d, std::string& formula,
                                          std::string& center, std::string& width,
                                          int64_t& iterations) {
    if (d.location.empty()) return std::nullopt;
    const DeepLocation* l = find_location(d.location);
    if (l == nullptr)
        return "--location: no place named '" + d.location + "' (see --list-locations)";
    if (formula.empty()) formula = l->formula;
    if (center.empty()) center = std::string(l->cx) + "," + l->cy;
    if (width.empty()) width = l->width;
    if (iterations == 0) iterations = l->iterations;
    return std::nullopt;
}

std::shared_ptr<const DeepCounts> choose_engine(const DeepOptions& d, int kind,
                                                const DeepRegion& region, int64_t columns,
                                                int64_t rows, int64_t iterations, bool verbose,
                                                std::string& error) {
    const bool escape_time = kind == 1 || kind == 2;
    PowerFormula power;
    const bool power_sum = power_sum_formula(iterations, power);
    const bool given = !region.width.empty();
    const bool resolved = !given || doubles_resolve(region, columns, rows);
    const bool many = iterations > double_path_iterations;
    if (!escape_time && !power_sum) {
        // The double path, whose own check refuses a region it cannot resolve.
        if (d.deep == "on" || d.frames > 0) error = "deep zoom computes :M and :J";
        return nullptr;
    }
    if (d.deep == "off") {
        if (d.frames > 0)
            error = "--deep off: a zoom sequence is computed by the deep engine";
        else if (!resolved)
            error =
                "--deep off: doubles cannot resolve this view (its pixel spacing is below "
                "2^-36 of its coordinates)";
        else if (many)
            error = "--deep off: the double path counts up to " +
                    std::to_string(double_path_iterations) + " iterations";
        return nullptr;
    }
    const bool deep = d.deep == "on" || !resolved || many || d.frames > 0;
    if (!deep) return nullptr;
    if (power_sum && DIV != 1) {
        error =
            "deep zoom computes the divergence test of :MD and :JD: the convergence test "
            "(:MN, :MB, :JN, :JB) is computed in double only";
        return nullptr;
    }
    if (!given) {
        error = "the deep engine needs the view as --center X,Y and --width W";
        return nullptr;
    }
    const EngineReference refs = engine_reference(region, columns, iterations, verbose, error);
    if (!refs) return nullptr;
    const DeepGrid grid{region.width, columns, rows};
    if (verbose)
        std::fprintf(stderr,
                     "deep:       %lldx%lld pixels, width %s, %lld iterations, BLA tables %s\n",
                     static_cast<long long>(columns), static_cast<long long>(rows),
                     region.width.c_str(), static_cast<long long>(iterations),
                     !power_sum && !d.no_bla && bla_pays(grid) ? "on" : "off");
    return engine_image(refs, grid, d.no_bla);
}
