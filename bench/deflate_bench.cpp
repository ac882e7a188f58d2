// fplot-render's compression alone: the PNG rows of two pictures (the Benchmarks Game's region
// of `:M+rp(50)` at 8000 x 8000, and the whole set of `:M+rp(200)+k(16)` at 10000 x 6250, the
// poster's view; 32 and 31 MB of rows) deflated by each method of the parallel deflate on one
// compressing thread, in its groups of 128 KiB. Bytes a second of rows in, and the stream's
// size in bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "parallel_deflate.h"
#include "png_stream.h"
#include "render/image_rows.h"
#include "render/worker_pool.h"
#include "support/in_process.h"

namespace {

// The rows of the picture as the PNG's image data holds them (filter byte, two pixels a byte),
// computed on every thread in bands.
std::vector<uint8_t> packed_rows(const char* formula, int64_t width, int64_t height,
                                 PlaneView view) {
    in_process::reset_program_state();
    if (!in_process::compile_y1(formula)) return {};
    ImageJob job;
    job.kind = 1;
    job.width = width;
    job.height = height;
    job.view = view;
    set_worker_count(0);
    constexpr int64_t band = 256;
    std::vector<uint8_t> indices(static_cast<size_t>(width * band));
    const size_t row_bytes = PngStream::packed_row_bytes(width);
    std::vector<uint8_t> rows(row_bytes * static_cast<size_t>(height));
    for (int64_t first = 0; first < height; first += band) {
        const int64_t last = std::min(first + band, height);
        if (!produce_band(job, first, last, indices.data())) return {};
        for (int64_t r = first; r < last; ++r)
            PngStream::pack_row(indices.data() + (r - first) * width, width,
                                rows.data() + static_cast<size_t>(r) * row_bytes);
    }
    return rows;
}

// Half the sides of the Benchmarks Game's 16000 x 16000 and of the 20000 x 12500 poster.
const std::vector<uint8_t>& picture(int64_t which) {
    static const std::vector<uint8_t> region =
        packed_rows(":M+rp(50)", 8000, 8000, {6000, 4000, 4000, 4000});
    static const std::vector<uint8_t> poster =
        packed_rows(":M+rp(200)+k(16)", 10000, 6250, {5875, 3125, 3125, 3125});
    return which == 0 ? region : poster;
}

// range(0): the picture; range(1): the method, zlib levels 1, 3, 6 and 9, then runs only.
void BM_Deflate(benchmark::State& state) {
    const std::vector<uint8_t>& rows = picture(state.range(0));
    if (rows.empty()) {
        state.SkipWithError("picture could not be computed");
        return;
    }
    const int64_t m = state.range(1);
    const ParallelDeflate::Method method =
        m < 4 ? ParallelDeflate::Method{std::vector<int>{1, 3, 6, 9}[static_cast<size_t>(m)], false}
              : ParallelDeflate::Method{1, true};
    size_t size = 0;
    for (auto _ : state) {
        size = 0;
        ParallelDeflate deflate(method, 1, [&](const uint8_t*, size_t n) {
            size += n;
            return true;
        });
        deflate.write(rows.data(), rows.size());
        deflate.finish();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
    state.counters["bytes"] = static_cast<double>(size);
    state.SetLabel(std::string(state.range(0) == 0 ? "region" : "poster") +
                   (method.runs_only ? ", runs only" : ", level " + std::to_string(method.level)));
}

}  // namespace

BENCHMARK(BM_Deflate)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
