// The deep engine on one thread: against MPFR iterating each pixel of the same small image
// (1e-100 and 1e-300, at 32 x 20 and 64 x 40), against the double AVX-512 row kernel on the same
// shallow frame with its tables off, and with its BLA tables on and off at 100 000 iterations (the
// whole engine, and its parts).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "deep/deep_image.h"
#include "deep/perturb_lanes.h"
#include "render/escape_kernels.h"
#include "render/imagefile.h"
#include "render/schedule.h"
#include "support/deep_counts.h"
#include "support/mpfr_pixels.h"

namespace {

// c of a Misiurewicz point of the upper bulbs (z_4 = z_5) to 320 digits (as in the named locations
// of fplot-render), where the counts of a view of width 1e-300 are about 2500.
const std::string misiurewicz_x =
    "-0.10109636384562216102578544573862256546380544282625348387693117766078084074047"
    "05842748212198105167790334045319085567411939715461442609118823557039076803016157"
    "58418143435454482306810666402941937826741189160781952644899539699533446682339312"
    "66990098175571504252065388669918613443339616006105627753851442596095607035682216"
    "4327995613";
const std::string misiurewicz_y =
    "0.956286510809141500771096057729977435809833336510529170034314321500524659065716"
    "73252697841078733980720434447249264692843667524065674657226562008157197415513138"
    "31228054884443810571677870203738395055477279309548311953190385170024877917670113"
    "10564946205455348585993061500442739744776204598008597391597760386427667074404225"
    "3335354323";

GroundView misiurewicz_view(const char* width, int64_t columns = 32, int64_t rows = 20) {
    GroundView v;
    v.cx = misiurewicz_x;
    v.cy = misiurewicz_y;
    v.width = width;
    v.columns = columns;
    v.rows = rows;
    v.last = 9999;
    return v;
}

void deep_mpfr_per_pixel(benchmark::State& state, const char* width, int64_t columns,
                         int64_t rows) {
    const GroundView v = misiurewicz_view(width, columns, rows);
    for (auto _ : state) benchmark::DoNotOptimize(mpfr_counts(v).data());
}

// The whole engine: reference orbit, tables and every pixel.
void deep_engine(benchmark::State& state, const char* width, bool bla, int64_t columns,
                 int64_t rows) {
    const GroundView v = misiurewicz_view(width, columns, rows);
    for (auto _ : state) benchmark::DoNotOptimize(engine_counts(v, bla).data());
}

// The escape-kernel benchmark's deep frame (2^20 times the start view, seahorse valley,
// rp 1000): the engine on its 638 x 398 pixels, against the AVX-512 kernel.
constexpr int32_t frame_zx = 46786585, frame_zy = 8293965, frame_unit = 62914560;

void seahorse_engine(benchmark::State& state) {
    // The frame's centre pixel (320, 200) and width 640 / unit as exact decimal texts.
    char cx[64], cy[64], width[64];
    std::snprintf(cx, sizeof cx, "%.25g", (320.0 - frame_zx) / frame_unit);
    std::snprintf(cy, sizeof cy, "%.25g", (frame_zy - 200.0) / frame_unit);
    std::snprintf(width, sizeof width, "%.25g", 640.0 / frame_unit);
    const DeepGrid grid{width, 640, 400};
    const DeepFormula formula{false, 0.0, 0.0, 4.0, 999};
    const auto refs = compute_reference(formula, cx, cy, 64);
    const DeepImage image(refs, grid, false);
    std::vector<int32_t> counts(638);
    // The pixel-iterations of one frame, counted in the first pass.
    int64_t steps = 0;
    bool steps_counted = false;
    for (auto _ : state) {
        for (int64_t m = 1; m <= 398; ++m) {
            image.row(m, 1, 638, counts.data());
            benchmark::DoNotOptimize(counts.data());
            if (steps_counted) continue;
            for (int32_t c : counts) steps += c == deep_interior ? 1000 : c + 1;
        }
        steps_counted = true;
    }
    state.SetItemsProcessed(state.iterations() * 638 * 398);
    state.counters["steps"] = static_cast<double>(steps);
}

// The AVX-512 lanes alone on the same frame: every pixel handed to them at its start (z = 0,
// its offset as the constant's delta), as the engine hands them, without the engine's own
// start of each pixel and its row's bookkeeping.
void seahorse_lanes(benchmark::State& state) {
    if (!simd_level_supported(SimdLevel::avx512)) {
        state.SkipWithError("the processor lacks AVX-512");
        return;
    }
    char cx[64], cy[64];
    std::snprintf(cx, sizeof cx, "%.25g", (320.0 - frame_zx) / frame_unit);
    std::snprintf(cy, sizeof cy, "%.25g", (frame_zy - 200.0) / frame_unit);
    const DeepFormula formula{false, 0.0, 0.0, 4.0, 999};
    const auto refs = compute_reference(formula, cx, cy, 64);
    std::vector<double> z;
    for (const OrbitPoint& p : refs->primary.z) {
        z.push_back(p.re);
        z.push_back(p.im);
    }
    z.insert(z.end(), 4, 0.0);
    std::vector<LanePixel> pixels(638);
    // The pixel-iterations of one frame, counted in the first pass.
    int64_t steps = 0;
    bool steps_counted = false;
    for (auto _ : state) {
        for (int64_t m = 1; m <= 398; ++m) {
            for (int64_t l = 1; l <= 638; ++l) {
                const double dcr = static_cast<double>(l - 320) / frame_unit;
                const double dci = static_cast<double>(200 - m) / frame_unit;
                pixels[static_cast<size_t>(l - 1)] = {0.0, 0.0, dcr, dci, 0, 0, LaneEnd::escaped,
                                                      0};
            }
            // No delta leaves double form in a view this coarse, as the engine hands it.
            const double leave = 0.0;
            const LaneJob job{z.data(), refs->primary.size(),
                              0,        refs->primary.size(),
                              4.0,      999,
                              leave,    pixels.data(),
                              638,      nullptr,
                              nullptr};
            perturb_lanes_avx512(job);
            if (steps_counted) continue;
            for (const LanePixel& p : pixels)
                steps += p.end == LaneEnd::escaped ? p.count + 1 : 1000;
        }
        steps_counted = true;
    }
    state.SetItemsProcessed(state.iterations() * 638 * 398);
    state.counters["steps"] = static_cast<double>(steps);
}

void seahorse_avx512(benchmark::State& state) {
    if (!simd_level_supported(SimdLevel::avx512)) {
        state.SkipWithError("the processor lacks AVX-512");
        return;
    }
    const SimdLevel saved = simd_level();
    set_simd_level(SimdLevel::avx512);
    std::vector<double> xs;
    for (int l = 1; l <= 638; ++l) xs.push_back(plane_x(l, frame_zx, frame_unit));
    std::vector<uint16_t> records(xs.size());
    // The pixel-iterations of one frame, counted in the first pass.
    int64_t steps = 0;
    bool steps_counted = false;
    for (auto _ : state) {
        for (int m = 1; m <= 398; ++m) {
            mandel_row(xs.data(), 638, plane_y(m, frame_zy, frame_unit), 4.0, 1000, records.data());
            benchmark::DoNotOptimize(records.data());
            if (steps_counted) continue;
            for (uint16_t r : records) steps += r == REC_INTERIOR ? 1000 : r + 1;
        }
        steps_counted = true;
    }
    state.SetItemsProcessed(state.iterations() * 638 * 398);
    state.counters["steps"] = static_cast<double>(steps);
    set_simd_level(saved);
}

// Beside the cusp of the main cardioid at a width of 1e-30: about 90 000 iterations a pixel.
GroundView cusp_view(int64_t columns, int64_t rows);

void cusp_engine(benchmark::State& state, bool bla, int64_t columns, int64_t rows) {
    const GroundView v = cusp_view(columns, rows);
    for (auto _ : state) benchmark::DoNotOptimize(engine_counts(v, bla).data());
}

// The parts of cusp_engine: the BLA tables alone, and the pixels alone (orbit and tables made
// beforehand).
std::shared_ptr<const ReferenceOrbits> cusp_reference(const GroundView& v, const DeepGrid& grid) {
    const DeepFormula formula{v.julia, v.jre, v.jim, v.th, v.last};
    return compute_reference(formula, v.cx, v.cy, reference_precision(log2_spacing(grid), 1.0));
}

void cusp_tables(benchmark::State& state) {
    const GroundView v = cusp_view(32, 20);
    const DeepGrid grid{v.width, v.columns, v.rows};
    const auto refs = cusp_reference(v, grid);
    for (auto _ : state) {
        const DeepImage image(refs, grid, true);
        benchmark::DoNotOptimize(&image);
    }
}

void cusp_pixels(benchmark::State& state, bool bla) {
    const GroundView v = cusp_view(32, 20);
    const DeepGrid grid{v.width, v.columns, v.rows};
    const DeepImage image(cusp_reference(v, grid), grid, bla);
    std::vector<int32_t> counts(static_cast<size_t>(v.columns));
    for (auto _ : state) {
        for (int64_t m = 0; m < v.rows; ++m) {
            image.row(m, 0, v.columns, counts.data());
            benchmark::DoNotOptimize(counts.data());
        }
    }
}

// The reference orbit alone, the part of the engine's time that does not grow with the image.
void deep_reference_only(benchmark::State& state, GroundView v) {
    const DeepGrid grid{v.width, v.columns, v.rows};
    const DeepFormula formula{v.julia, v.jre, v.jim, v.th, v.last};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            compute_reference(formula, v.cx, v.cy, reference_precision(log2_spacing(grid), 1.0)));
}

GroundView cusp_view(int64_t columns, int64_t rows) {
    GroundView v;
    v.cx = "0.2500000012";
    v.cy = "0";
    v.width = "1e-30";
    v.columns = columns;
    v.rows = rows;
    v.last = 99999;
    return v;
}

}  // namespace

BENCHMARK_CAPTURE(deep_reference_only, m1e300, misiurewicz_view("1e-300"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(deep_reference_only, cusp, cusp_view(32, 20))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(deep_mpfr_per_pixel, m1e100_32x20, "1e-100", 32, 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(deep_engine, m1e100_32x20, "1e-100", true, 32, 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(deep_mpfr_per_pixel, m1e300_32x20, "1e-300", 32, 20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(deep_engine, m1e300_32x20, "1e-300", true, 32, 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(deep_engine, m1e300_32x20_nobla, "1e-300", false, 32, 20)
    ->Unit(benchmark::kMillisecond);
// The size of the exactness tests' images, where the orbit weighs less beside the pixels.
BENCHMARK_CAPTURE(deep_mpfr_per_pixel, m1e100_64x40, "1e-100", 64, 40)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(deep_engine, m1e100_64x40, "1e-100", true, 64, 40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(deep_mpfr_per_pixel, m1e300_64x40, "1e-300", 64, 40)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(deep_engine, m1e300_64x40, "1e-300", true, 64, 40)->Unit(benchmark::kMillisecond);
BENCHMARK(seahorse_engine)->Unit(benchmark::kMillisecond);
BENCHMARK(seahorse_lanes)->Unit(benchmark::kMillisecond);
BENCHMARK(seahorse_avx512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cusp_engine, bla, true, 32, 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cusp_engine, nobla, false, 32, 20)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(cusp_tables)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cusp_pixels, bla, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cusp_pixels, nobla, false)->Unit(benchmark::kMillisecond)->Iterations(1);
// A larger image, where the orbit and the tables weigh less beside the pixels.
BENCHMARK_CAPTURE(cusp_engine, bla_96x60, true, 96, 60)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cusp_engine, nobla_96x60, false, 96, 60)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
