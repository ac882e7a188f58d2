// The deep engine of power sums on one thread: against MPFR iterating each pixel of the same
// small cubic image at 1e-100 and 1e-300, and against the double path of :MD[z*z*z+u] (the
// batch evaluator's rows) on the same shallow view, where doubles still resolve the pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "complex/cmplx.h"
#include "formula/complex_batch.h"
#include "render/formula_rows.h"
#include "services/state.h"
#include "support/deep_counts.h"
#include "support/in_process.h"
#include "support/mpfr_pixels.h"

namespace {

// 32 x 20 pixels about the Misiurewicz point of z^3 + c near -0.2203 + 1.1863i (z_3 = z_4),
// where the counts at 1e-300 are about 1300.
GroundView cubic_view(const char* width) {
    static const auto point = misiurewicz_point(-0.2203, 1.1863, 3, 1, 340, 3);
    GroundView v;
    v.cx = point.first;
    v.cy = point.second;
    v.width = width;
    v.columns = 32;
    v.rows = 20;
    v.last = 9999;
    v.power = 3;
    return v;
}

void power_mpfr_per_pixel(benchmark::State& state, const char* width) {
    const GroundView v = cubic_view(width);
    for (auto _ : state) benchmark::DoNotOptimize(mpfr_counts(v).data());
}

// The whole engine: reference orbit and every pixel.
void power_engine(benchmark::State& state, const char* width) {
    const GroundView v = cubic_view(width);
    for (auto _ : state) benchmark::DoNotOptimize(power_engine_counts(v).data());
}

// A chaotic shallow view in the valley of the cubic set's period-2 bulb, 96 x 60 pixels with
// 3000 iterations (as the exactness test's, larger).
GroundView valley_view() {
    GroundView v;
    v.cx = "0.02025";
    v.cy = "0.76965";
    v.width = "5e-5";
    v.columns = 96;
    v.rows = 60;
    v.last = 2999;
    v.power = 3;
    return v;
}

void power_engine_valley(benchmark::State& state) {
    const GroundView v = valley_view();
    int64_t steps = 0;
    for (auto _ : state) {
        const std::vector<int32_t> counts = power_engine_counts(v);
        for (const int32_t c : counts) steps += c < 0 ? v.last + 1 : c + 1;
    }
    state.counters["ns_per_step"] = benchmark::Counter(
        static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The double path of the same pixels: formula_count's records by the batch evaluator's rows,
// at the plane points of the grid in double.
void double_path_valley(benchmark::State& state) {
    if (!in_process::compile_y1(":MD[z*z*z+u]")) return state.SkipWithError("not compiled");
    const GroundView v = valley_view();
    const ComplexProgram program(F1pol, F1sp);
    const FormulaIteration it{F1pol, F1sp, 1, 4.0, 1e-14, static_cast<int>(v.last)};
    const double spacing = std::stod(v.width) / static_cast<double>(v.columns);
    const auto n = static_cast<size_t>(v.columns);
    std::vector<cmplx> z0(n, cmplx{0.0, 0.0}), u0(n);
    std::vector<FormulaPixel> out(n);
    int64_t steps = 0;
    for (auto _ : state) {
        for (int64_t m = 0; m < v.rows; ++m) {
            const double y = std::stod(v.cy) + (static_cast<double>(v.rows) / 2.0 - m) * spacing;
            for (size_t l = 0; l < n; ++l)
                u0[l] = {
                    std::stod(v.cx) +
                        (static_cast<double>(l) - static_cast<double>(v.columns) / 2.0) * spacing,
                    y};
            formula_row(program, it, z0.data(), u0.data(), static_cast<int>(n), out.data());
            for (const FormulaPixel& p : out)
                steps += p.record == REC_INTERIOR ? v.last + 1 : p.record + 1;
        }
    }
    state.counters["ns_per_step"] = benchmark::Counter(
        static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(power_mpfr_per_pixel, cubic1e100_32x20, "1e-100")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(power_engine, cubic1e100_32x20, "1e-100")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(power_mpfr_per_pixel, cubic1e300_32x20, "1e-300")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(power_engine, cubic1e300_32x20, "1e-300")->Unit(benchmark::kMillisecond);
BENCHMARK(power_engine_valley)->Unit(benchmark::kMillisecond);
BENCHMARK(double_path_valley)->Unit(benchmark::kMillisecond);
