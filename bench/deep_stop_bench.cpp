// How soon a deep row ends once it is told to stop: a row of 1 000 000 pixels beside the
// nucleus of the period-3 bulb at 1e-300, every pixel interior after 100 000 iterations, with
// and without the BLA tables (without them, through the vector lanes where the processor has
// them). The time measured runs from setting the stop flag, while the row is computing, to
// the row's return.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "deep/deep_image.h"
#include "support/mpfr_pixels.h"

namespace {

std::shared_ptr<const DeepImage> long_row(bool bla) {
    static const auto rabbit = nucleus(-0.1226, 0.7449, 3, 340);
    const DeepGrid grid{"1e-300", 1000000, 1};
    const DeepFormula formula{false, 0.0, 0.0, 4.0, 99999};
    const auto refs = compute_reference(formula, rabbit.first, rabbit.second,
                                        reference_precision(log2_spacing(grid), 1.0));
    return std::make_shared<const DeepImage>(refs, grid, bla);
}

void deep_stop_latency(benchmark::State& state, bool bla) {
    const auto image = long_row(bla);
    std::vector<int32_t> counts(1000000);
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<int64_t> asked{0};
        std::chrono::steady_clock::time_point returned;
        std::thread row([&] {
            image->row(0, 0, 1000000, counts.data(), [&] {
                ++asked;
                return stop.load();
            });
            returned = std::chrono::steady_clock::now();
        });
        // Some pixels into the row.
        while (asked.load() < 3) std::this_thread::yield();
        const auto told = std::chrono::steady_clock::now();
        stop = true;
        row.join();
        state.SetIterationTime(std::chrono::duration<double>(returned - told).count());
    }
}

}  // namespace

BENCHMARK_CAPTURE(deep_stop_latency, bla, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(deep_stop_latency, no_bla, false)->UseManualTime()->Unit(benchmark::kMillisecond);
