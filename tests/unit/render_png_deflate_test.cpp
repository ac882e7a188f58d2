// The parallel deflate and the PNG stream over it: the pieces joined are one zlib stream that
// inflates to the input (its Adler-32 checked by zlib) for every size around the groups' edges,
// thread count and level, also with groups deflated apart, which are the stream's own bytes; a
// refused piece stops the stream; rows pack two pixels a byte at
// every width; and PNGs of awkward sizes decode to the pixels written, at every compression.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "parallel_deflate.h"
#include "png_stream.h"
#include "support/e2e.h"

namespace {

// Compressible bytes with some noise, different for each seed.
std::vector<uint8_t> sample(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        v[i] = static_cast<uint8_t>((i / 7) % 13 + ((x >> 28) == 0 ? x >> 20 : 0));
    }
    return v;
}

// Inflates a whole zlib stream; fails the test unless it ends exactly at the stream's end.
std::vector<uint8_t> inflate_all(const std::vector<uint8_t>& z, size_t expected_size) {
    std::vector<uint8_t> out(expected_size + 1);
    z_stream s{};
    EXPECT_EQ(inflateInit(&s), Z_OK);
    s.next_in = const_cast<uint8_t*>(z.data());
    s.avail_in = static_cast<uInt>(z.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&s, Z_FINISH);
    EXPECT_EQ(status, Z_STREAM_END) << (s.msg ? s.msg : "");
    EXPECT_EQ(s.avail_in, 0u);
    out.resize(s.total_out);
    inflateEnd(&s);
    return out;
}

std::vector<uint8_t> deflated(const std::vector<uint8_t>& input, ParallelDeflate::Method method,
                              int threads, size_t group, const std::vector<size_t>& writes) {
    std::vector<uint8_t> z;
    ParallelDeflate d(
        method, threads,
        [&](const uint8_t* p, size_t n) {
            z.insert(z.end(), p, p + n);
            return true;
        },
        group);
    size_t at = 0;
    for (size_t k = 0; at < input.size(); ++k) {
        const size_t n = std::min(writes[k % writes.size()], input.size() - at);
        EXPECT_TRUE(d.write(input.data() + at, n));
        at += n;
    }
    EXPECT_TRUE(d.finish());
    return z;
}

TEST(ParallelDeflate, JoinedGroupsInflateToTheInputAtEveryEdge) {
    const size_t group = 1000;
    for (const size_t size : {size_t{0}, size_t{1}, group - 1, group, group + 1, 3 * group,
                              5 * group + 17, size_t{40} * 1024 + 3}) {
        for (const int threads : {1, 3}) {
            for (const ParallelDeflate::Method method :
                 {ParallelDeflate::Method{1, false}, {3, false}, {9, false}, {1, true}}) {
                SCOPED_TRACE(std::to_string(size) + " bytes, " + std::to_string(threads) +
                             " threads, level " + std::to_string(method.level) +
                             (method.runs_only ? ", runs only" : ""));
                const std::vector<uint8_t> input = sample(size, static_cast<uint32_t>(size));
                const std::vector<uint8_t> z =
                    deflated(input, method, threads, group, {333, 1, 4096});
                EXPECT_TRUE(inflate_all(z, size) == input);
            }
        }
    }
}

TEST(ParallelDeflate, GroupsDeflatedApartAreTheStreamsOwnBytes) {
    // Each case: the stream's parts in order, a size each, negative for bytes deflated apart
    // (deflate_groups) and positive for bytes written to the stream, all but the last whole
    // groups; 0 is an empty part. Joined, they inflate to the input and are the bytes of the
    // stream that is given all of it by write.
    const size_t group = 1000;
    const std::vector<std::vector<int>> cases = {
        {},
        {-1},
        {0},
        {-5000},
        {-1000, -1000, -1},
        {-3000, 999},
        {1000, -2001},
        {2000, -700},
        {-2000, 3000, -1},
        {3000, -3000, 3000},
        {0, -0, 17},
        {-4000, 0, -4096},
    };
    for (const std::vector<int>& parts : cases) {
        for (const int threads : {1, 3}) {
            std::string name = std::to_string(threads) + " threads, parts";
            for (const int part : parts) name += " " + std::to_string(part);
            SCOPED_TRACE(name);
            const ParallelDeflate::Method runs{1, true};
            std::vector<uint8_t> input, z;
            ParallelDeflate d(
                runs, threads,
                [&](const uint8_t* p, size_t n) {
                    z.insert(z.end(), p, p + n);
                    return true;
                },
                group);
            for (size_t k = 0; k < parts.size(); ++k) {
                const auto n = static_cast<size_t>(std::abs(parts[k]));
                const std::vector<uint8_t> bytes = sample(n, static_cast<uint32_t>(k + n));
                input.insert(input.end(), bytes.begin(), bytes.end());
                if (parts[k] > 0) {
                    EXPECT_TRUE(d.write(bytes.data(), n));
                    continue;
                }
                std::vector<uint8_t> piece;
                size_t size = 0;
                unsigned long adler = 0;
                ASSERT_TRUE(ParallelDeflate::deflate_groups(runs, bytes.data(), n, group, piece,
                                                            size, adler));
                EXPECT_TRUE(d.write_deflated(piece.data(), size, adler, n));
            }
            EXPECT_TRUE(d.finish());
            EXPECT_TRUE(inflate_all(z, input.size()) == input);
            EXPECT_TRUE(z == deflated(input, runs, 2, group, {777}));
        }
    }
}

TEST(ParallelDeflate, LaterGroupsReachBackIntoEarlierOnes) {
    // A block repeated after a group edge compresses to a reference, not to the block again.
    std::vector<uint8_t> input = sample(3000, 7);
    const std::vector<uint8_t> again(input.begin(), input.end());
    input.insert(input.end(), again.begin(), again.end());
    const std::vector<uint8_t> z = deflated(input, {6, false}, 2, 3000, {6000});
    EXPECT_TRUE(inflate_all(z, input.size()) == input);
    const std::vector<uint8_t> once = deflated(again, {6, false}, 1, 3000, {3000});
    EXPECT_LT(z.size(), once.size() + 100);
}

TEST(ParallelDeflate, ARefusedPieceStopsTheStream) {
    int pieces = 0;
    ParallelDeflate d(
        {3, false}, 2, [&](const uint8_t*, size_t) { return ++pieces < 2; }, 100);
    const std::vector<uint8_t> input = sample(10000, 3);
    bool ok = true;
    for (size_t at = 0; at < input.size() && ok; at += 50) ok = d.write(input.data() + at, 50);
    EXPECT_FALSE(ok && d.finish());
    EXPECT_EQ(pieces, 2);
}

TEST(PngRows, PackedRowsHoldTwoIndicesAByteAtEveryWidth) {
    // Every width up to two of the sixteen pixels packed at once and a half, and one more.
    for (int64_t width = 1; width <= 50; width += width < 35 ? 1 : 15) {
        std::vector<uint8_t> indices(static_cast<size_t>(width));
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(width)) % 16);
        std::vector<uint8_t> packed(PngStream::packed_row_bytes(width) + 1, 0xEE);
        PngStream::pack_row(indices.data(), width, packed.data());
        EXPECT_EQ(packed[0], 0) << "filter byte, width " << width;
        for (int64_t x = 0; x < width; ++x) {
            const uint8_t byte = packed[static_cast<size_t>(1 + x / 2)];
            EXPECT_EQ(x % 2 == 0 ? byte >> 4 : byte & 15, indices[static_cast<size_t>(x)])
                << "pixel " << x << " of " << width;
        }
        if (width % 2 == 1) {
            EXPECT_EQ(packed[packed.size() - 2] & 15, 0) << "width " << width;
        }
        EXPECT_EQ(packed.back(), 0xEE) << "beyond the row, width " << width;
    }
}

// Writes indices through a PngStream and decodes the file.
class PngStreamTest : public ::testing::Test {
protected:
    std::string path_ = ::testing::TempDir() + "png_stream_" + std::to_string(getpid()) + ".png";
    void TearDown() override {
        std::remove(path_.c_str());
        set_png_compression(PngCompression::normal);
    }
};

TEST_F(PngStreamTest, AwkwardSizesDecodeToThePixelsWritten) {
    Palette16 palette{};
    for (int i = 0; i < 16; ++i)
        palette[i] = {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 9),
                      static_cast<uint8_t>(i * 5)};
    struct Size {
        int width, height;
    };
    // A row wider than a group, rows splitting unevenly over groups, one row, one column.
    for (const Size size :
         {Size{1, 1}, Size{1, 300}, Size{2, 1}, Size{3, 7}, Size{2501, 300}, Size{300001, 2}}) {
        for (const PngCompression c :
             {PngCompression::fast, PngCompression::normal, PngCompression::best}) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
            set_png_compression(c);
            PngStream png;
            std::string error;
            OutputTarget target;
            ASSERT_TRUE(target.open(path_, error)) << error;
            ASSERT_TRUE(png.open(target, size.width, size.height, palette, error)) << error;
            std::vector<uint8_t> row(static_cast<size_t>(size.width));
            for (int y = 0; y < size.height; ++y) {
                for (int x = 0; x < size.width; ++x)
                    row[static_cast<size_t>(x)] =
                        static_cast<uint8_t>((x / 3 + y * 7 + x * y) % 16);
                ASSERT_TRUE(png.write_row(row.data(), error)) << error;
            }
            ASSERT_TRUE(png.finish(error)) << error;
            const e2e::Image image = e2e::read_png(path_);
            ASSERT_EQ(image.width, size.width);
            ASSERT_EQ(image.height, size.height);
            int wrong = 0;
            for (int y = 0; y < size.height; ++y) {
                for (int x = 0; x < size.width; ++x) {
                    const Rgb8 p = palette[static_cast<size_t>((x / 3 + y * 7 + x * y) % 16)];
                    wrong += image.pixel(x, y) != (uint32_t{p.r} << 16 | uint32_t{p.g} << 8 | p.b);
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

}  // namespace
