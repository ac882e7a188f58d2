// The share of the Benchmarks Game's region that fplot's interior test leaves out: over the
// N x N points x = -1.5 + 2l/N, y = 1 - 2m/N (every STRIDE-th row), 50 iterations, the pixels
// the test proves interior and the steps of the one-pixel loop they would have taken, against
// all the pixels and all the steps. Linked with the build's core library.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "render/escape_interior.h"
#include "render/imagefile.h"
#include "render/pixel_kernels.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: interior_share N STRIDE\n");
        return 2;
    }
    const int n = std::atoi(argv[1]), stride = std::atoi(argv[2]);
    if (n < 2 || stride < 1) {
        std::fprintf(stderr, "interior_share: N from 2, STRIDE from 1\n");
        return 2;
    }
    constexpr int limit = 50;
    const auto room = static_cast<size_t>(n) + 16;
    std::vector<double> xs(room), rest_xs(room);
    std::vector<int32_t> rest_index(room);
    std::vector<uint16_t> records(room);
    for (int l = 0; l < n; ++l) xs[static_cast<size_t>(l)] = -1.5 + 2.0 * l / n;
    double pixels = 0, skipped = 0, steps = 0, skipped_steps = 0;
    for (int m = 0; m < n; m += stride) {
        const double y = 1.0 - 2.0 * m / n;
        const int rest = interior_skip_allowed(4.0, y)
                             ? split_interior(xs.data(), n, y, REC_INTERIOR, records.data(),
                                              rest_xs.data(), rest_index.data())
                             : n;
        for (int l = 0; l < n; ++l) {
            const uint16_t r = mandel_count(xs[static_cast<size_t>(l)], y, 4.0, limit);
            steps += r == REC_INTERIOR ? limit : r + 1;
        }
        pixels += n;
        skipped += n - rest;
        skipped_steps += static_cast<double>(n - rest) * limit;
    }
    std::printf("%.1f %.1f\n", 100 * skipped / pixels, 100 * skipped_steps / steps);
    return 0;
}
