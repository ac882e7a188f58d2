// Stopping deep rows: the engine asks between pixels, and every few thousand steps within one,
// whether to stop; a stopped row keeps the counts of the pixels before the stop (those of the
// whole row), and asks no more; so a row of a million pixels at 1e-300 with 100 000
// iterations ends at the pixel where it was stopped, and so does one pixel of ten million.
// A piece of an image whose schedule is cancelled ends without computing its deep pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "deep/deep_image.h"
#include "deep/power_pixels.h"
#include "formula/params.h"
#include "platform/simd_level.h"
#include "render/deep_rows.h"
#include "render/image_rows.h"
#include "support/in_process.h"
#include "support/mpfr_pixels.h"

namespace {

// A stop that says true from its k-th question on, and counts the questions.
class StopAt {
public:
    explicit StopAt(int64_t k) : k_(k) {}
    std::function<bool()> ask() {
        return [this] { return ++asked_ >= k_; };
    }
    int64_t asked() const { return asked_; }

private:
    int64_t k_, asked_ = 0;
};

struct View {
    std::string cx, cy, width;
    int64_t columns, rows, last;
};

std::shared_ptr<const DeepImage> image_of(const View& v, bool bla) {
    const DeepGrid grid{v.width, v.columns, v.rows};
    const DeepFormula formula{false, 0.0, 0.0, 4.0, v.last};
    const auto refs =
        compute_reference(formula, v.cx, v.cy, reference_precision(log2_spacing(grid), 1.0));
    return std::make_shared<const DeepImage>(refs, grid, bla);
}

// Two vector groups and a part of a third, about i at 1e-300: the pixels escape after 600 to
// 800 iterations.
View near_i() { return {"0", "1", "1e-300", 2 * DeepImage::lane_group + 100, 3, 999}; }

// Whether a row of the image goes through the vector lanes, which stop between groups.
bool in_lanes(bool bla) { return !bla && simd_level() == SimdLevel::avx512; }

TEST(DeepStop, AStoppedRowKeepsTheCountsBeforeTheStopAndAsksNoMore) {
    const View v = near_i();
    const int64_t n = v.columns;
    for (const bool bla : {true, false}) {
        const auto image = image_of(v, bla);
        std::vector<int32_t> whole(static_cast<size_t>(n));
        ASSERT_EQ(image->row(1, 0, n, whole.data()), n);
        for (const int64_t k : {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{40}, n + 5}) {
            SCOPED_TRACE(std::string(bla ? "BLA" : "no BLA") + ", stop at question " +
                         std::to_string(k));
            StopAt stop(k);
            std::vector<int32_t> counts(static_cast<size_t>(n), INT32_MIN);
            const int64_t done = image->row(1, 0, n, counts.data(), stop.ask());
            // Asked before every pixel, or at least before every group of the lanes.
            const int64_t questions =
                in_lanes(bla) ? (n + DeepImage::lane_group - 1) / DeepImage::lane_group : n;
            EXPECT_GE(stop.asked(), std::min(k, questions));
            if (stop.asked() < k) {
                EXPECT_EQ(done, n);
            } else {
                EXPECT_EQ(stop.asked(), k);
                EXPECT_LT(done, n);
                if (in_lanes(bla)) {
                    EXPECT_EQ(done % DeepImage::lane_group, 0);
                } else {
                    EXPECT_EQ(done, k - 1);
                }
            }
            for (int64_t i = 0; i < done; ++i)
                ASSERT_EQ(counts[static_cast<size_t>(i)], whole[static_cast<size_t>(i)]) << i;
        }
    }
}

// A row far too long to finish in a test: 1 000 000 interior pixels beside the nucleus of the
// period-3 bulb at 1e-300, each iterated to its 100 000th count.
TEST(DeepStop, AMillionPixelRowWithAHundredThousandIterationsEndsWhereItIsStopped) {
    const auto rabbit = nucleus(-0.1226, 0.7449, 3, 340);
    const View v{rabbit.first, rabbit.second, "1e-300", 1000000, 1, 99999};
    for (const bool bla : {true, false}) {
        SCOPED_TRACE(bla ? "BLA" : "no BLA");
        const auto image = image_of(v, bla);
        StopAt stop(3);
        std::vector<int32_t> counts(static_cast<size_t>(v.columns));
        const int64_t done = image->row(0, 0, v.columns, counts.data(), stop.ask());
        EXPECT_EQ(stop.asked(), 3);
        // Asked before each pixel and within its iterations.
        EXPECT_LE(done, in_lanes(bla) ? 0 : 2);
        for (int64_t i = 0; i < done; ++i) {
            EXPECT_EQ(counts[static_cast<size_t>(i)], image->count(i, 0));
            EXPECT_EQ(counts[static_cast<size_t>(i)], deep_interior);
        }
    }
}

// One pixel may take minutes (the limit goes to 2^31 - 1): its iteration asks the stop too. An
// interior pixel of the main cardioid beside its cusp, with a limit of ten million, ends at the
// second question, long before its last count, with no count kept. (The reference, just
// outside the cusp, escapes after some 10 000 steps; the pixel rebases onto it again and again.)
TEST(DeepStop, APixelOfManyIterationsEndsWhereItIsStopped) {
    const View v{"0.2500001", "0", "1e-6", 1, 1, 9999999};
    for (const bool bla : {true, false}) {
        SCOPED_TRACE(bla ? "BLA" : "no BLA");
        const auto image = image_of(v, bla);
        StopAt stop(2);
        int32_t count = INT32_MIN;
        EXPECT_EQ(image->row(0, 0, 1, &count, stop.ask()), 0);
        EXPECT_EQ(stop.asked(), 2);
        EXPECT_EQ(count, INT32_MIN);
    }
}

std::shared_ptr<const PowerImage> cubic_image_of(const View& v) {
    const DeepGrid grid{v.width, v.columns, v.rows};
    PowerFormula formula;
    formula.power = 3;
    formula.of_u = true;
    formula.last = v.last;
    const auto refs =
        compute_power_reference(formula, v.cx, v.cy, reference_precision(log2_spacing(grid), 1.0));
    return std::make_shared<const PowerImage>(refs, grid);
}

// The rows of power sums stop as those of z^2 + c: before each pixel, keeping the counts of
// the pixels before the stop, and within a pixel of many iterations. Beside a Misiurewicz
// point of z^3 + c at 1e-300 the pixels escape after some 1300 iterations; one interior pixel
// beside the cusp of the cubic set's main component at 0.3849 has a limit of ten million (the
// reference, just outside, escapes after a few thousand steps).
TEST(DeepStop, PowerRowsStopBetweenAndWithinPixels) {
    const auto point = misiurewicz_point(-0.2203, 1.1863, 3, 1, 340, 3);
    const View v{point.first, point.second, "1e-300", 60, 1, 1999};
    const auto image = cubic_image_of(v);
    std::vector<int32_t> whole(static_cast<size_t>(v.columns));
    ASSERT_EQ(image->row(0, 0, v.columns, whole.data()), v.columns);
    for (const int64_t k : {int64_t{1}, int64_t{2}, int64_t{17}, v.columns + 5}) {
        SCOPED_TRACE("stop at question " + std::to_string(k));
        StopAt stop(k);
        std::vector<int32_t> counts(static_cast<size_t>(v.columns), INT32_MIN);
        const int64_t done = image->row(0, 0, v.columns, counts.data(), stop.ask());
        EXPECT_EQ(done, std::min(k - 1, v.columns));
        EXPECT_EQ(stop.asked(), std::min(k, v.columns));
        for (int64_t i = 0; i < v.columns; ++i)
            EXPECT_EQ(counts[static_cast<size_t>(i)],
                      i < done ? whole[static_cast<size_t>(i)] : INT32_MIN)
                << i;
    }
    EXPECT_NE(whole.front(), deep_interior);
    const auto cusp = cubic_image_of({"0.3849003", "0", "1e-6", 1, 1, 9999999});
    StopAt stop(2);
    int32_t count = INT32_MIN;
    EXPECT_EQ(cusp->row(0, 0, 1, &count, stop.ask()), 0);
    EXPECT_EQ(stop.asked(), 2);
    EXPECT_EQ(count, INT32_MIN);
}

class DeepStopImage : public ::testing::Test {
protected:
    void SetUp() override { in_process::reset_program_state(); }
    void TearDown() override { in_process::reset_program_state(); }
};

// A stopped span colours the columns before the stop, as the whole span does, and no other.
TEST_F(DeepStopImage, AStoppedSpanColoursOnlyTheColumnsBeforeTheStop) {
    ASSERT_TRUE(in_process::compile_y1(":M+k(16)"));
    const View v = near_i();
    const auto image = image_of(v, true);
    std::vector<uint8_t> whole(static_cast<size_t>(v.columns), 0xEE);
    ASSERT_TRUE(deep_span(*image, 1, 10, 200, whole.data()));
    StopAt stop(6);
    std::vector<uint8_t> part(static_cast<size_t>(v.columns), 0xEE);
    EXPECT_FALSE(deep_span(*image, 1, 10, 200, part.data(), stop.ask()));
    for (int64_t c = 0; c < v.columns; ++c) {
        const bool coloured = c >= 10 && c < 15;
        EXPECT_EQ(part[static_cast<size_t>(c)], coloured ? whole[static_cast<size_t>(c)] : 0xEE)
            << c;
    }
    EXPECT_NE(std::vector<uint8_t>(whole.begin() + 10, whole.begin() + 15),
              std::vector<uint8_t>(5, 0xEE));
}

// A piece of a deep image whose schedule is cancelled before it starts leaves its pixels as
// the background; the same piece not cancelled colours them.
TEST_F(DeepStopImage, ACancelledPieceLeavesItsDeepPixelsUncomputed) {
    ASSERT_TRUE(in_process::compile_y1(":M+k(16)"));
    View v = near_i();
    v.columns = 40000;
    ImageJob job;
    job.kind = FRACTAL;
    job.width = v.columns;
    job.height = v.rows;
    job.deep = image_of(v, true);
    const ImagePieces pieces(job, 0);
    ASSERT_GT(pieces.cut().pieces, 1);
    const int piece = 1;
    const int64_t c0 = 1 + piece * pieces.cut().columns;
    const int64_t c1 = c0 + pieces.cut().columns;
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "not cancelled");
        const std::atomic<bool> cancelled{cancel};
        // 0xEE is no colour index: a byte that keeps it was never computed.
        std::vector<uint8_t> band(static_cast<size_t>(job.width), 0xEE);
        ASSERT_TRUE(pieces.produce(1, 2, piece, band.data(), &cancelled));
        int64_t computed = 0;
        for (int64_t c = c0; c < c1; ++c) computed += band[static_cast<size_t>(c)] != 0xEE;
        EXPECT_EQ(computed, cancel ? 0 : c1 - c0);
    }
}

}  // namespace
