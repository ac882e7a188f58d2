// Formula fractals whose formula is a polynomial, a row at a time at each instruction-set
// level, beside the escape-time kernel of the same set: ns_per_iteration is the time of one
// pixel-iteration (every pixel's count plus one, its limit for an interior one), so the two
// compare directly. A frame is 320 x 256 pixels, one thread; the formula rows' starts are made
// row by row, as the renderer makes them. The Mandelbrot sets and the Julia set of c = 0.3 (a
// Cantor dust, whose points make a few steps each, so that what a point costs besides its steps
// shows) are framed around the Mandelbrot set; the Julia set of c = -0.5 (inside the main
// cardioid: a connected set around an attracting fixed point, whose inside points all run to
// the limit) around itself, so that the cost of a step shows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "complex/cmplx.h"
#include "formula/complex_batch.h"
#include "formula/params.h"
#include "platform/simd_level.h"
#include "render/escape_kernels.h"
#include "render/escape_row.h"
#include "render/formula_rows.h"
#include "render/imagefile.h"
#include "render/pixel_kernels.h"
#include "services/state.h"
#include "support/in_process.h"

namespace {

constexpr int columns = 320, rows = 256;
constexpr int limit = 500;

// A frame's plane: x of its first column and y of its first row, and its width (its height is
// as the pixels are square).
struct View {
    double x0, y0, width;
    double column_x(int l) const { return x0 + width * l / columns; }
    double row_y(int m) const { return y0 - width * rows / columns * m / rows; }
};
constexpr View around_mandel{-2.25, 1.2, 3.0};
constexpr View around_julia{-1.6, 1.28, 3.2};

// A Julia set: its constant c (real), given to the kernel and written in the formula, and its
// view.
struct JuliaSet {
    double c;
    const char* name;         // of the kernel's benchmark
    const char* groups_name;  // of its group engine's
    const char* formula;      // z*z+c as the formula takes it
    View view;
};
constexpr JuliaSet dust{0.3, "J_kernel", "J_kernel_groups", ":JD[z*z+0.3]", around_mandel};
constexpr JuliaSet connected{-0.5, "J_kernel(c=-0.5)", "J_kernel_groups(c=-0.5)", ":JD[z*z-0.5]",
                             around_julia};

// Pixel-iterations of records counted up to last.
int64_t iterations(const uint16_t* records, int n, int last) {
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) sum += records[i] == REC_INTERIOR ? last + 1 : records[i] + 1;
    return sum;
}

// Sets the level for the benchmark's run, or says why it cannot.
bool use_level(benchmark::State& state, SimdLevel level) {
    if (simd_level_supported(level)) {
        set_simd_level(level);
        return true;
    }
    state.SkipWithError("the processor lacks this instruction set");
    return false;
}

void report(benchmark::State& state, int64_t frame_iterations) {
    state.counters["ns_per_iteration"] = benchmark::Counter(
        static_cast<double>(frame_iterations) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A row of the escape-time kernel at level, by the vector engine refill (the scalar level has
// one loop).
void kernel_row(SimdLevel level, const EscapeRow& row, EscapeStart start, EscapeRefill refill) {
    switch (level) {
#if defined(__x86_64__)
    case SimdLevel::avx512:
        escape_row_avx512(row, start, refill);
        break;
    case SimdLevel::avx2:
        escape_row_avx2(row, start, refill);
        break;
#endif
    default:
        escape_row_scalar(row, start);
        break;
    }
}

// A Mandelbrot row of the escape-time kernel at level with every point iterated: mandel_row
// leaves out the points it proves interior, which the formula rows compute, so the iterations
// a nanosecond of the two would not be alike. The limit is above the group engine's.
void every_point_mandel_row(SimdLevel level, const double* xs, double y, uint16_t* records) {
    kernel_row(level,
               {.xs = xs,
                .n = columns,
                .y = y,
                .cre = 0.0,
                .cim = 0.0,
                .th = 4.0,
                .last = limit - 1,
                .interior = REC_INTERIOR,
                .records = records},
               EscapeStart::mandel, EscapeRefill::each);
}

// A Julia row of the escape-time kernel's group engine at level, whatever the limit (julia_row
// chooses the lane engine at this one); log has room for the engine's tags.
void group_engine_julia_row(SimdLevel level, const double* xs, double y, double c,
                            uint16_t* records, int64_t* log) {
    kernel_row(level,
               {.xs = xs,
                .n = columns,
                .y = y,
                .cre = c,
                .cim = 0.0,
                .th = 4.0,
                .last = limit,
                .interior = REC_INTERIOR,
                .records = records,
                .scratch = log},
               EscapeStart::julia, EscapeRefill::groups);
}

// The escape-time kernel: :M, or :J of the set julia (null: :M), by julia_row or, with groups,
// by its group engine.
void escape_frame(benchmark::State& state, SimdLevel level, const JuliaSet* julia, bool groups) {
    if (!use_level(state, level)) return;
    const View& view = julia != nullptr ? julia->view : around_mandel;
    std::vector<double> xs(columns);
    for (int l = 0; l < columns; ++l) xs[l] = view.column_x(l);
    std::vector<uint16_t> records(columns);
    std::vector<int64_t> log(columns + 16);
    const int last = julia != nullptr ? limit : limit - 1;
    int64_t frame_iterations = 0;
    for (auto _ : state) {
        frame_iterations = 0;
        for (int m = 0; m < rows; ++m) {
            if (julia != nullptr && groups) {
                group_engine_julia_row(level, xs.data(), view.row_y(m), julia->c, records.data(),
                                       log.data());
            } else if (julia != nullptr) {
                julia_row(xs.data(), columns, view.row_y(m), julia->c, 0.0, 4.0, limit,
                          records.data());
            } else {
                every_point_mandel_row(level, xs.data(), view.row_y(m), records.data());
            }
            frame_iterations += iterations(records.data(), columns, last);
        }
        benchmark::DoNotOptimize(records.data());
    }
    report(state, frame_iterations);
}

// A formula-driven set of `formula` (with +rp(limit) added) in view, through formula_row.
void formula_frame(benchmark::State& state, SimdLevel level, const char* formula,
                   const View& view) {
    in_process::open_headless_display();
    if (!in_process::compile_y1(
            (std::string(formula) + "+rp(" + std::to_string(limit) + ")").c_str()))
        return state.SkipWithError("formula not compiled");
    if (!use_level(state, level)) return;
    const bool julia = FRACTAL == 6;
    const FormulaIteration it{
        F1pol, F1sp, DIV, SIKIT * SIKIT, NEWTON * NEWTON, julia ? RPLIMIT : RPLIMIT - 1};
    const ComplexProgram program(F1pol, F1sp);
    if (!program.polynomial()) return state.SkipWithError("formula not a polynomial");
    std::vector<double> xs(columns);
    for (int l = 0; l < columns; ++l) xs[l] = view.column_x(l);
    std::vector<cmplx> z0(columns), u0(columns);
    std::vector<FormulaPixel> out(columns);
    std::vector<uint16_t> records(columns);
    int64_t frame_iterations = 0;
    for (auto _ : state) {
        frame_iterations = 0;
        for (int m = 0; m < rows; ++m) {
            // The row's starts, made just before the row as the renderer makes them.
            const double y = view.row_y(m);
            for (int l = 0; l < columns; ++l) {
                const cmplx p{xs[l], y};
                z0[l] = julia ? p : cmplx{0.0, 0.0};
                u0[l] = julia ? cmplx{1000.0, 0.0} : p;
            }
            formula_row(program, it, z0.data(), u0.data(), columns, out.data());
            for (int l = 0; l < columns; ++l) records[l] = out[l].record;
            frame_iterations += iterations(records.data(), columns, it.last);
        }
        benchmark::DoNotOptimize(out.data());
    }
    report(state, frame_iterations);
}

// Each benchmark at each level, named set/level.
const bool registered = [] {
    const SimdLevel levels[] = {SimdLevel::scalar, SimdLevel::avx2, SimdLevel::avx512};
    for (const SimdLevel level : levels) {
        const std::string at = std::string("/") + simd_level_name(level);
        benchmark::RegisterBenchmark(("M_kernel" + at).c_str(), escape_frame, level, nullptr, false)
            ->Unit(benchmark::kMillisecond);
        for (const char* formula : {":MD[z*z+u]", ":MD[z*z*z+u]", ":MD[z^3+u]"})
            benchmark::RegisterBenchmark((formula + at).c_str(), formula_frame, level, formula,
                                         around_mandel)
                ->Unit(benchmark::kMillisecond);
        for (const JuliaSet* julia : {&dust, &connected}) {
            benchmark::RegisterBenchmark((julia->name + at).c_str(), escape_frame, level, julia,
                                         false)
                ->Unit(benchmark::kMillisecond);
            if (level != SimdLevel::scalar)
                benchmark::RegisterBenchmark((julia->groups_name + at).c_str(), escape_frame, level,
                                             julia, true)
                    ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((julia->formula + at).c_str(), formula_frame, level,
                                         julia->formula, julia->view)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

}  // namespace
