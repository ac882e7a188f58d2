// What the renderer asks of a deep image, whichever iteration its engine follows: the counts
// of a piece of a row, and the iteration limit its colours scale with.
#pragma once
#include <cstdint>
#include <functional>

class DeepCounts {
public:
    virtual ~DeepCounts() = default;

    // Counts of pixels l0 .. l0 + n - 1 of row m (an escape count, or deep_interior), computed
    // in order; once stopped() says true the row ends. Returns how many leading pixels have
    // their counts: n unless stopped.
    virtual int64_t row(int64_t m, int64_t l0, int64_t n, int32_t* counts,
                        const std::function<bool()>& stopped) const = 0;

    // The iteration limit of the formula (RPLIMIT's role in the colour selection).
    virtual int64_t iteration_limit() const = 0;
};
