// Deep rows: the engine's counts of one row, then their colours.
#include "render/deep_rows.h"

#include <vector>

#include "deep/deep_image.h"
#include "render/colour.h"

bool deep_span(const DeepCounts& image, int64_t m, int64_t first, int64_t last, uint8_t* row,
               const std::function<bool()>& stopped) {
    if (last <= first) return true;
    thread_local std::vector<int32_t> counts;
    counts.resize(static_cast<size_t>(last - first));
    const int64_t done = image.row(m, first, last - first, counts.data(), stopped);
    const auto limit = static_cast<int>(image.iteration_limit());
    for (int64_t i = 0; i < done; ++i) {
        const int32_t count = counts[static_cast<size_t>(i)];
        row[first + i] =
            static_cast<uint8_t>(count == deep_interior ? 0 : select_colour_scaled(count, limit));
    }
    return done == last - first;
}
