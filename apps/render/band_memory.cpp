// The bands a render holds and the memory figure of a render.
#include "band_memory.h"

#include <algorithm>

namespace {

// Bytes of colour indices that the bands computed ahead of the writer may take.
constexpr int64_t bands_budget = 8 << 20;
// Per thread: the plane points, records and outcomes of one piece of a band, with room.
constexpr int64_t thread_bytes = 1 << 20;

}  // namespace

int64_t bands_held(const ImageJob& job, int64_t rows) {
    const BandCut cut = band_cut(job, logistic_band_budget);
    const int64_t bands = std::max<int64_t>((rows + cut.rows - 1) / cut.rows, 1);
    return std::min(bands, std::max<int64_t>(2, bands_budget / (cut.rows * job.width)));
}

int64_t render_memory(const ImageJob& job, int64_t rows, int threads) {
    const BandCut cut = band_cut(job, logistic_band_budget);
    const int64_t bands = bands_held(job, rows) * std::min(cut.rows, rows) * job.width;
    // The packed row, libpng's copy of it with its filter byte, and zlib's window.
    const int64_t png_row = (job.width + 1) / 2 + 1;
    const int64_t column_table = job.width <= column_table_limit ? 8 * job.width : 0;
    return bands + 2 * png_row + column_table + (1 << 20) + int64_t{threads} * thread_bytes;
}
