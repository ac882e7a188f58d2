// The command line of deep zooms: --deep, --iterations, --frames/--to-width/--from-frame,
// --location and --list-locations, and what they decide for a render.
#pragma once
#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "deep/deep_counts.h"
#include "deep/deep_image.h"
#include "deep/power_orbit.h"
#include "deep_render.h"

struct DeepOptions {
    std::string deep = "auto";
    int64_t iterations = 0;  // 0: the formula's rp
    int64_t frames = 0;      // 0: one image
    std::string to_width;
    int64_t from_frame = 1;
    int64_t to_frame = 0;  // 0: the last frame
    std::string location;
    bool list_locations = false;
    bool no_bla = false;
};

// Iterations the window's renderers (and the double path of every kind) count up to: their
// 16-bit records keep 65295 for the interior.
constexpr int64_t double_path_iterations = 65000;

void add_deep_options(CLI::App& app, DeepOptions& d);

// --list-locations: the named places, one a line.
void print_locations();

// What the deep options make of the formula text, the centre and the width of the command
// line: a location's values where the command line gives none. An error message, or nothing.
std::optional<std::string> apply_location(const DeepOptions& d, std::string& formula,
                                          std::string& center, std::string& width,
                                          int64_t& iterations);

// The reference orbits of a render: of z^2 + c for :M and :J, of the power sum for :MD and :JD.
struct EngineReference {
    std::shared_ptr<const ReferenceOrbits> quadratic;
    std::shared_ptr<const PowerOrbits> power;
    explicit operator bool() const { return quadratic || power; }
};

// Whether the deep engine computes the compiled formula: :M, :J, or an :MD or :JD power sum
// (whose convergence test it refuses).
bool engine_takes_formula();

// The reference orbits of the compiled formula about the region's centre for pixels down to
// its spacing on `columns` (a zoom sequence passes its narrowest frame), or none with `error`
// set for a width beyond the engine's depth, orbits beyond its memory, or a power sum whose
// iterates may leave the double range.
EngineReference engine_reference(const DeepRegion& region, int64_t columns, int64_t iterations,
                                 bool verbose, std::string& error);

// The engine of one image or frame of `grid` on the orbits: with BLA tables where they pay
// (bla_pays, not with --no-bla) for :M and :J; a power sum takes none.
std::shared_ptr<const DeepCounts> engine_image(const EngineReference& refs, const DeepGrid& grid,
                                               bool no_bla);

// Whether the BLA tables pay for a grid: below a pixel spacing of 2^-100 (about 1e-30) the
// deltas stay small beside the orbit for long runs; above it a run seldom holds, and the
// engine's vector lanes (which take no tables) are faster.
bool bla_pays(const DeepGrid& grid);

// The engine of a render of `kind` (FRACTAL) at `region` (centre and width texts; empty texts: none
// given) on columns x rows pixels with `iterations`, or nullptr for the double path, as
// --deep decides; `error` is set when the request is refused (exit 2).
std::shared_ptr<const DeepCounts> choose_engine(const DeepOptions& d, int kind,
                                                const DeepRegion& region, int64_t columns,
                                                int64_t rows, int64_t iterations, bool verbose,
                                                std::string& error);
