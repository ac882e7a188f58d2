// The row kernels alone at each instruction-set level, on one thread: every row of a 640 x 400
// frame of :M+rp(1000), at the start view (mostly quick escapes) and on a deep view 2^20 times
// closer, in the seahorse valley (long orbits, many interior points), every row of a
// 640 x 640 frame of :M+rp(50) over x in [-1.5, 0.5), y in [-1, 1), and one of interior
// points only. Each reports the time of one pixel-iteration (one step of one point),
// ns_per_step; times the clock that cycle_clock measures in the same run, its cycles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render/escape_kernels.h"
#include "render/imagefile.h"
#include "render/pixel_kernels.h"
#include "render/schedule.h"

namespace {

struct Frame {
    std::vector<double> xs, ys;
    int rplimit;
};

struct View {
    int32_t zx, zy, widthx, widthy;
};

Frame window_frame(View v, int rplimit) {
    Frame f{{}, {}, rplimit};
    for (int l = 1; l <= 638; ++l) f.xs.push_back(plane_x(l, v.zx, v.widthx));
    for (int m = 1; m <= 398; ++m) f.ys.push_back(plane_y(m, v.zy, v.widthy));
    return f;
}

const Frame& start_frame() {
    static const Frame f = window_frame({200, 260, 60, 60}, 1000);
    return f;
}
const Frame& deep_frame() {
    static const Frame f = window_frame({46786585, 8293965, 62914560, 62914560}, 1000);
    return f;
}
// The square x in [-1.5, 0.5), y in [-1, 1) at 640 x 640, 50 iterations.
const Frame& square_frame() {
    static const Frame f = [] {
        Frame s{{}, {}, 50};
        for (int i = 0; i < 640; ++i) {
            s.xs.push_back(2.0 / 640 * i - 1.5);
            s.ys.push_back(2.0 / 640 * i - 1.0);
        }
        return s;
    }();
    return f;
}

// The rectangle x in [-0.6, 0.1), y in [-0.2, 0.2) at 640 x 640, inside the main cardioid,
// 48 iterations: every point makes every step, so the group engine's lanes never wait for
// their block's end, and its time a step is that of the steps and refills alone.
const Frame& inside_frame() {
    static const Frame f = [] {
        Frame s{{}, {}, 48};
        for (int i = 0; i < 640; ++i) {
            s.xs.push_back(0.7 / 640 * i - 0.6);
            s.ys.push_back(0.4 / 640 * i - 0.2);
        }
        return s;
    }();
    return f;
}

// Steps of all the frame's points: count + 1 for a point escaped at count, rplimit inside.
double frame_iterations(const Frame& f) {
    double steps = 0;
    for (const double y : f.ys) {
        for (const double x : f.xs) {
            const uint16_t r = mandel_count(x, y, 4.0, f.rplimit);
            steps += r == REC_INTERIOR ? f.rplimit : r + 1;
        }
    }
    return steps;
}

void mandel_frame(benchmark::State& state, SimdLevel level, const Frame& (*frame)()) {
    if (!simd_level_supported(level)) {
        state.SkipWithError("the processor lacks this instruction set");
        return;
    }
    const Frame& f = frame();
    const double iterations = frame_iterations(f);
    const SimdLevel saved = simd_level();
    set_simd_level(level);
    const int n = static_cast<int>(f.xs.size());
    std::vector<uint16_t> records(f.xs.size());
    for (auto _ : state) {
        for (const double y : f.ys) {
            mandel_row(f.xs.data(), n, y, 4.0, f.rplimit, records.data());
            benchmark::DoNotOptimize(records.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n * static_cast<int64_t>(f.ys.size()));
    state.counters["ns_per_step"] =
        benchmark::Counter(iterations * static_cast<double>(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    set_simd_level(saved);
}

#if defined(__x86_64__)
// The processor's clock while the benchmarks run (this virtual machine has no cycle counter):
// a chain of dependent integer additions, one a cycle. GHz times ns_per_step is the cycles of
// a pixel-iteration.
void cycle_clock(benchmark::State& state) {
    constexpr int64_t chain = int64_t{1} << 22;
    uint64_t x = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < chain; i += 8) {
            asm volatile(
                "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
                : "+r"(x));
        }
    }
    benchmark::DoNotOptimize(x);
    state.counters["GHz"] = benchmark::Counter(
        static_cast<double>(chain) * static_cast<double>(state.iterations()) * 1e-9,
        benchmark::Counter::kIsRate);
}
#endif

}  // namespace

#if defined(__x86_64__)
BENCHMARK(cycle_clock);
#endif
BENCHMARK_CAPTURE(mandel_frame, start_rp1000_scalar, SimdLevel::scalar, start_frame)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mandel_frame, start_rp1000_avx2, SimdLevel::avx2, start_frame)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mandel_frame, start_rp1000_avx512, SimdLevel::avx512, start_frame)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mandel_frame, deep_rp1000_scalar, SimdLevel::scalar, deep_frame)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mandel_frame, deep_rp1000_avx2, SimdLevel::avx2, deep_frame)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mandel_frame, deep_rp1000_avx512, SimdLevel::avx512, deep_frame)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mandel_frame, square_rp50_scalar, SimdLevel::scalar, square_frame)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mandel_frame, square_rp50_avx2, SimdLevel::avx2, square_frame)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mandel_frame, square_rp50_avx512, SimdLevel::avx512, square_frame)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mandel_frame, inside_rp48_avx2, SimdLevel::avx2, inside_frame)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mandel_frame, inside_rp48_avx512, SimdLevel::avx512, inside_frame)
    ->Unit(benchmark::kMillisecond);
