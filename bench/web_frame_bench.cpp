// The escape-time frame of :M+rp(1000) (every row of 640 x 400) at the start view and on the
// deep view of escape_kernels_bench.cpp, timed without Google Benchmark so that the browser
// build can run it under Node: median of repetitions in milliseconds, one line each. The rows
// are computed on the worker pool, on the threads FPLOT_THREADS says (1 without the threaded
// build), each into its own records.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/simd_level.h"
#include "render/escape_kernels.h"
#include "render/schedule.h"
#include "render/worker_pool.h"

namespace {

struct View {
    const char* name;
    int32_t zx, zy, widthx, widthy;
    int repetitions;
};
constexpr View views[] = {{"start view", 200, 260, 60, 60, 41},
                          {"deep view (2^20)", 46786585, 8293965, 62914560, 62914560, 11}};

double frame_ms(const View& view) {
    std::vector<double> xs;
    for (int l = 1; l <= 638; ++l) xs.push_back(plane_x(l, view.zx, view.widthx));
    constexpr int rows = 398;
    std::vector<uint16_t> records(xs.size() * rows);
    const auto start = std::chrono::steady_clock::now();
    parallel_for(rows, [&](int row) {
        mandel_row(xs.data(), 638, plane_y(row + 1, view.zy, view.widthy), 4.0, 1000,
                   records.data() + xs.size() * static_cast<size_t>(row));
    });
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    uint64_t sum = 0;
    for (const uint16_t r : records) sum += r;
    if (sum == 0) std::puts("(no records)");  // keeps the rows from being optimised away
    return took.count();
}

}  // namespace

int main() {
    for (const View& view : views) {
        std::vector<double> times;
        for (int i = 0; i < view.repetitions; ++i) times.push_back(frame_ms(view));
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        std::printf(":M+rp(1000) %s, %s, %d thread%s: %.2f ms\n", view.name,
                    simd_level_name(simd_level()), worker_count(), worker_count() == 1 ? "" : "s",
                    times[times.size() / 2]);
    }
}
