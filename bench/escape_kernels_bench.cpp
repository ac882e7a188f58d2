// The row kernels alone at each instruction-set level, on one thread: every row of a 640 x 400
// frame of :M+rp(1000), at the start view (mostly quick escapes) and on a deep view 2^20 times
// closer, in the seahorse valley (long orbits, many interior points).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render/escape_kernels.h"
#include "render/schedule.h"

namespace {

struct View {
    int32_t zx, zy, widthx, widthy;
};
constexpr View start_view = {200, 260, 60, 60};
constexpr View deep_view = {46786585, 8293965, 62914560, 62914560};

void mandel_frame(benchmark::State& state, SimdLevel level, View view) {
    if (!simd_level_supported(level)) {
        state.SkipWithError("the processor lacks this instruction set");
        return;
    }
    const SimdLevel saved = simd_level();
    set_simd_level(level);
    std::vector<double> xs;
    for (int l = 1; l <= 638; ++l) xs.push_back(plane_x(l, view.zx, view.widthx));
    std::vector<uint16_t> records(xs.size());
    for (auto _ : state) {
        for (int m = 1; m <= 398; ++m) {
            mandel_row(xs.data(), 638, plane_y(m, view.zy, view.widthy), 4.0, 1000, records.data());
            benchmark::DoNotOptimize(records.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 638 * 398);
    set_simd_level(saved);
}

}  // namespace

BENCHMARK_CAPTURE(mandel_frame, start_rp1000_scalar, SimdLevel::scalar, start_view)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mandel_frame, start_rp1000_avx2, SimdLevel::avx2, start_view)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mandel_frame, start_rp1000_avx512, SimdLevel::avx512, start_view)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mandel_frame, deep_rp1000_scalar, SimdLevel::scalar, deep_view)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mandel_frame, deep_rp1000_avx2, SimdLevel::avx2, deep_view)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mandel_frame, deep_rp1000_avx512, SimdLevel::avx512, deep_view)
    ->Unit(benchmark::kMillisecond);
