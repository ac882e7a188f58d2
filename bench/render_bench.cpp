// Full-frame renders of the fractal start view into the emulated framebuffer, on the headless
// display (no window) and with the records written to a real temporary file: the baseline of
// renderer speed.
#include <benchmark/benchmark.h>

#include "platform/graphics.h"
#include "render/colour.h"
#include "render/imagefile.h"
#include "render/pixel_kernels.h"
#include "render/renderers.h"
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

template <void (*Renderer)(int32_t, int32_t, int32_t, int32_t)>
void full_frame(benchmark::State& state, const char* text) {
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

BENCHMARK(BM_Mandelbrot_rp500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormulaMandelbrot_rp80)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MandelbrotKernel_rp500)->Unit(benchmark::kMillisecond);
