// The row kernels alone at each instruction-set level, on one thread: every row of a 640 x 400
// frame of :M+rp(1000), at the start view (mostly quick escapes) and on a deep view 2^20 times
// closer, in the seahorse valley (long orbits, many interior points), every row of a
// 640 x 640 frame of :M+rp(50) over x in [-1.5, 0.5), y in [-1, 1), and one of interior
// points only. The kernels are called directly, with the engine the dispatcher chooses for
// the limit, so that every point of the frame is computed whatever the dispatcher skips. Each
// reports the time of one pixel-iteration (one step of one point), ns_per_step, and its
// cycles: the frame's shortest processor time against that of a chain of dependent integer
// additions, one a cycle, run in turn with it (this virtual machine has no cycle counter).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cycle_chain.h"
#include "platform/simd_level.h"
#include "render/escape_row.h"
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

// The rows of the frame as the dispatcher computes them at level (limits below 256 by the group
// engine), without its flag checks and without skipping any point.
void frame_rows(const Frame& f, SimdLevel level, std::vector<uint16_t>& records,
                std::vector<int64_t>& log) {
    const int n = static_cast<int>(f.xs.size());
    const EscapeRefill refill = f.rplimit - 1 < 256 ? EscapeRefill::groups : EscapeRefill::each;
    for (const double y : f.ys) {
        const EscapeRow row{.xs = f.xs.data(),
                            .n = n,
                            .y = y,
                            .cre = 0.0,
                            .cim = 0.0,
                            .th = 4.0,
                            .last = f.rplimit - 1,
                            .interior = REC_INTERIOR,
                            .records = records.data(),
                            .scratch = log.data()};
        switch (level) {
#if defined(__x86_64__)
        case SimdLevel::avx512:
            escape_row_avx512(row, EscapeStart::mandel, refill);
            break;
        case SimdLevel::avx2:
            escape_row_avx2(row, EscapeStart::mandel, refill);
            break;
#endif
        default:
            escape_row_scalar(row, EscapeStart::mandel);
            break;
        }
        benchmark::DoNotOptimize(records.data());
    }
    benchmark::ClobberMemory();
}

void mandel_frame(benchmark::State& state, SimdLevel level, const Frame& (*frame)()) {
    if (!simd_level_supported(level)) {
        state.SkipWithError("the processor lacks this instruction set");
        return;
    }
    const Frame& f = frame();
    const double iterations = frame_iterations(f);
    std::vector<uint16_t> records(f.xs.size());
    std::vector<int64_t> log(f.xs.size() + 16);
    double frame_time = 1e30, chain_time = 1e30;
    constexpr int64_t chain_turns = 1 << 16;
    for (auto _ : state) {
        const double t0 = cycle_chain::thread_seconds();
        frame_rows(f, level, records, log);
        const double t1 = cycle_chain::thread_seconds();
        // Outside the benchmark's own time, which stays that of the frame.
        state.PauseTiming();
        const double t_chain = cycle_chain::thread_seconds();
        cycle_chain::run(chain_turns);
        const double t2 = cycle_chain::thread_seconds();
        state.ResumeTiming();
        if (t1 > t0 && t2 > t_chain) {
            frame_time = std::min(frame_time, t1 - t0);
            chain_time = std::min(chain_time, t2 - t_chain);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.xs.size() * f.ys.size()));
    state.counters["ns_per_step"] = frame_time / iterations * 1e9;
    state.counters["cycles"] = frame_time / chain_time *
                               static_cast<double>(chain_turns * cycle_chain::adds_a_turn) /
                               iterations;
}

// The processor's clock while the benchmarks run: GHz times ns_per_step is the cycles of a
// pixel-iteration.
void cycle_clock(benchmark::State& state) {
    constexpr int64_t turns = 1 << 16;
    uint64_t x = 0;
    for (auto _ : state) x += cycle_chain::run(turns);
    benchmark::DoNotOptimize(x);
    state.counters["GHz"] =
        benchmark::Counter(static_cast<double>(turns * cycle_chain::adds_a_turn) *
                               static_cast<double>(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(cycle_clock);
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
