// The row producer of fplot-render over the fractal start view at 640 x 400: the same frame
// as the renderer benchmarks, on 1 to 8 threads, without drawing, records or PNG writing.
#include <benchmark/benchmark.h>

#include <vector>

#include "formula/params.h"
#include "render/image_rows.h"
#include "render/worker_pool.h"
#include "support/in_process.h"

namespace {

void rows_of_frame(benchmark::State& state, const char* text) {
    if (!in_process::compile_y1(text)) {
        state.SkipWithError("formula could not be compiled");
        return;
    }
    ImageJob job;
    job.kind = FRACTAL;
    job.view = {200, 260, 60, 60};
    set_worker_count(static_cast<int>(state.range(0)));
    std::vector<uint8_t> out(static_cast<size_t>(job.width * job.height));
    for (auto _ : state) {
        produce_band(job, 0, job.height, out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * job.width * job.height);
}

void BM_ImageRows_Mandelbrot_rp500(benchmark::State& state) {
    rows_of_frame(state, ":M+rp(500)+k(16)");
}
void BM_ImageRows_FormulaMandelbrot_rp80(benchmark::State& state) {
    rows_of_frame(state, ":MD[z*z+u]+rp(80)+k(8)");
}

}  // namespace

BENCHMARK(BM_ImageRows_Mandelbrot_rp500)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageRows_FormulaMandelbrot_rp80)
    ->Arg(1)
    ->Arg(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
