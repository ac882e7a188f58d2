// Full-frame renders of the fractal start view into the emulated framebuffer, on the headless
// display (no window) and with the records written to a real temporary file: the renderers on
// one thread and on every hardware thread, the render frame alone and the replay.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>
#include "platform/graphics.h"

#include "render/colour.h"
#include "render/imagefile.h"
#include "render/pixel_kernels.h"
#include "render/recorded_frame.h"
#include "render/renderers.h"
#include "render/worker_pool.h"
#include "support/in_process.h"

namespace {

// Compiles the typed formula as the top-level loop does (on the headless display, with no
// window) from the program's start state and prepares an undisturbed render: a 640 x 400 area
// below the text band, a fresh record file, no formula line output.
bool prepare(const char* text) {
    in_process::reset_program_state();
    if (!in_process::compile_y1(text)) return false;
    if (!open_image_file()) return false;
    setviewport(0, 80, 639, 479, 1);
    return true;
}

// The thread count of a benchmark: its argument, 0 for every hardware thread.
int threads_of(const benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    return n > 0 ? n : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

template <void (*Renderer)(int32_t, int32_t, int32_t, int32_t)>
void full_frame(benchmark::State& state, const char* text) {
    set_worker_count(threads_of(state));
    if (!prepare(text)) {
        state.SkipWithError("formula or image file could not be prepared");
        return;
    }
    for (auto _ : state) {
        openflg = 0;  // no formula line: the console stays out of the measurement
        Renderer(200, 260, 60, 60);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 638 * 398);
}

void BM_Mandelbrot_rp500(benchmark::State& state) {
    full_frame<dr_mandel>(state, ":M+rp(500)+k(16)");
}
void BM_FormulaMandelbrot_rp80(benchmark::State& state) {
    full_frame<dr_Nmandel>(state, ":MD[z*z+u]+rp(80)+k(8)");
}
void BM_RealMap(benchmark::State& state) {
    full_frame<dr_real>(state, ":RE<(sin(x)+y^2)*120>+k(16)");
}

// A record of every count up to 80 and the interior, spread over the frame like a picture.
uint16_t frame_record(int l, int m) {
    const int k = (l * 7 + m * 13) % 90;
    return k >= 81 ? REC_INTERIOR : static_cast<uint16_t>(k);
}

// The records of one row of the frame, made once so that the frame benchmarks measure the frame.
const std::vector<uint16_t>& row_records() {
    static const std::vector<uint16_t> records = [] {
        std::vector<uint16_t> r(638);
        for (int l = 0; l < 638; ++l) r[l] = frame_record(l, 0);
        return r;
    }();
    return records;
}

// The frame alone on one thread, with records that cost nothing to compute: colours, records,
// image file and pixels, row by row.
void BM_FrameByRows(benchmark::State& state) {
    set_worker_count(1);
    if (!prepare(":M+rp(80)+k(8)")) {
        state.SkipWithError("image file could not be prepared");
        return;
    }
    for (auto _ : state) {
        openflg = 0;
        draw_recorded_rows(
            200, 260, 60, 60,
            [](const double*, int n, double, uint16_t* records, const std::atomic<bool>&) {
                std::copy_n(row_records().begin(), n, records);
            });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 638 * 398);
}

// The same frame pixel by pixel, as formulas that can stop the render anywhere are drawn.
void BM_FrameByPixels(benchmark::State& state) {
    set_worker_count(1);
    if (!prepare(":M+rp(80)+k(8)")) {
        state.SkipWithError("image file could not be prepared");
        return;
    }
    for (auto _ : state) {
        openflg = 0;
        int l = 0;
        draw_recorded(200, 260, 60, 60, [&l](double, double) {
            const uint16_t rec = row_records()[l];
            l = (l + 1) % 638;
            return std::optional(rec);
        });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 638 * 398);
}

// The replay of a complete 640 x 400 picture from the image file.
void BM_Replay(benchmark::State& state) {
    set_worker_count(1);
    if (!prepare(":M+rp(80)+k(8)")) {
        state.SkipWithError("image file could not be prepared");
        return;
    }
    openflg = 0;
    dr_mandel(200, 260, 60, 60);
    for (auto _ : state) {
        retgamen();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 638 * 398);
}

// The pixel computation alone, over the same frame, without drawing or records.
void BM_MandelbrotKernel_rp500(benchmark::State& state) {
    for (auto _ : state) {
        unsigned long sum = 0;
        for (int m = 1; m <= 398; ++m)
            for (int l = 1; l <= 638; ++l)
                sum += mandel_count((l - 200) / 60.0, (260 - m) / 60.0, 4.0, 500);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 638 * 398);
}

}  // namespace

// Argument: threads, 0 for every hardware thread.
BENCHMARK(BM_Mandelbrot_rp500)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormulaMandelbrot_rp80)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RealMap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameByRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameByPixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Replay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MandelbrotKernel_rp500)->Unit(benchmark::kMillisecond);
