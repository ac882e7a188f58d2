// Tests of the image record file: block writes, the file format of a render, and the replay
// that redraws the stored records in the current colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formula/params.h"
#include "platform/graphics.h"
#include "render/colour.h"
#include "render/imagefile.h"
#include "render/pixel_kernels.h"
#include "render/renderers.h"
#include "render/schedule.h"
#include "services/state.h"
#include "unit/render_fixture.h"

namespace {

using render_test::kUntouched;

class ImageFile : public render_test::RenderArea {
protected:
    // The whole content of Fdt; the file position is left at its end.
    static std::vector<uint8_t> file_bytes() {
        std::fflush(Fdt);
        std::fseek(Fdt, 0, SEEK_END);
        std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(Fdt)));
        std::rewind(Fdt);
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), Fdt), bytes.size());
        return bytes;
    }

    // Record number `index` of the file: 15999 records in each block of 32000 bytes.
    static uint16_t record_at(const std::vector<uint8_t>& bytes, long index) {
        const size_t at = (index / 15999) * 32000 + (index % 15999) * 2;
        return static_cast<uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
    }

    // Index of pixel (l, m) in the interlaced visiting order of a 640 x 400 area, counted
    // from the three passes of 132, 133 and 133 rows.
    static long record_index(int l, int m) {
        const int pass = (3 - m % 3) % 3;  // rows 3k: pass 0, 3k + 2: pass 1, 3k + 1: pass 2
        const int rows_before = pass == 0 ? 0 : pass == 1 ? 132 : 265;
        const int start = pass == 0 ? 3 : pass == 1 ? 2 : 1;
        return static_cast<long>(rows_before + (m - start) / 3) * 638 + (l - 1);
    }
};

TEST_F(ImageFile, BlockIsWrittenAtThe15999thRecordAndTheNextGoesToSlotZero) {
    int16_t sp = 0;
    for (int i = 0; i < 15998; ++i) store_record(&sp, static_cast<uint16_t>(i % 1000));
    EXPECT_EQ(sp, 15998);
    EXPECT_EQ(std::ftell(Fdt), 0);
    store_record(&sp, 777);
    EXPECT_EQ(sp, 0);
    EXPECT_EQ(std::ftell(Fdt), 32000);
    store_record(&sp, 4321);
    EXPECT_EQ(sp, 1);
    EXPECT_EQ(GSAVE[0], 4321);

    const auto bytes = file_bytes();
    ASSERT_EQ(bytes.size(), 32000u);
    EXPECT_EQ(record_at(bytes, 0), 0);
    EXPECT_EQ(record_at(bytes, 1234), 234);
    EXPECT_EQ(record_at(bytes, 15998), 777);
}

TEST_F(ImageFile, FinalFlushWritesAWholeLittleEndianBlock) {
    int16_t sp = 0;
    store_record(&sp, 0x1234);
    store_record(&sp, REC_INTERIOR);
    egwrite();
    const auto bytes = file_bytes();
    ASSERT_EQ(bytes.size(), 32000u);
    EXPECT_EQ(bytes[0], 0x34);
    EXPECT_EQ(bytes[1], 0x12);
    EXPECT_EQ(bytes[2], 0x0F);
    EXPECT_EQ(bytes[3], 0xFF);
}

TEST_F(ImageFile, NothingIsWrittenWhenStoringIsOff) {
    NSdr = 1;
    int16_t sp = 0;
    for (int i = 0; i < 20000; ++i) store_record(&sp, 5);
    EXPECT_EQ(sp, 20000 - 15999);
    egwrite();
    RPLIMIT = 10;
    dr_mandel(200, 260, 60, 60);
    EXPECT_TRUE(file_bytes().empty());
}

TEST_F(ImageFile, CompleteRenderWritesSixteenBlocksInVisitingOrder) {
    RPLIMIT = 20;
    set_render_complete(false);
    dr_mandel(200, 260, 60, 60);
    EXPECT_TRUE(last_render_complete());
    const auto bytes = file_bytes();
    ASSERT_EQ(bytes.size(), 512000u);

    const double th = 4.0;
    struct Pixel {
        int l, m;
    };
    // The points (1, 0) and (-2, 0), the first and last pixels, and pixels of each pass.
    for (const Pixel p : {Pixel{260, 260},
                          {80, 260},
                          {1, 3},
                          {638, 397},
                          {1, 2},
                          {638, 396},
                          {400, 1},
                          {320, 200},
                          {17, 398}}) {
        const uint16_t expected =
            mandel_count(plane_x(p.l, 200, 60), plane_y(p.m, 260, 60), th, 20);
        EXPECT_EQ(record_at(bytes, record_index(p.l, p.m)), expected) << p.l << "," << p.m;
    }
    EXPECT_EQ(record_at(bytes, record_index(260, 260)), 2);
    EXPECT_EQ(record_at(bytes, record_index(80, 260)), REC_INTERIOR);
    EXPECT_EQ(record_index(638, 397), 253923);  // the 13939th record of the sixteenth block
}

TEST_F(ImageFile, OpeningPictureWritesTwoBlocksAndTheFileIsNeverShortened) {
    Yoko = 200;
    Tate = 160;
    RPLIMIT = 10;
    dr_julia(100, 80, 40, 40);
    EXPECT_EQ(file_bytes().size(), 64000u);

    Yoko = 640;
    Tate = 400;
    dr_mandel(200, 260, 60, 60);
    Yoko = 200;
    Tate = 160;
    dr_julia(100, 80, 40, 40);
    EXPECT_EQ(file_bytes().size(), 512000u);
}

TEST_F(ImageFile, ReplayRedrawsTheStoredCountsInTheCurrentColours) {
    RPLIMIT = 30;
    dr_mandel(200, 260, 60, 60);
    std::vector<uint16_t> counts(640 * 400);
    for (int m = 1; m <= 398; ++m)
        for (int l = 1; l <= 638; ++l)
            counts[m * 640 + l] = mandel_count(plane_x(l, 200, 60), plane_y(m, 260, 60), 4.0, 30);

    KINDCOL = 4;
    NUMCOLOR = 16;
    fill_area(kUntouched);
    retgamen();
    int interior = 0;
    for (int m = 0; m < 400; ++m) {
        for (int l = 0; l < 640; ++l) {
            const bool frame = l == 0 || m == 0 || l == 639 || m == 399;
            const uint16_t c = counts[m * 640 + l];
            const int expected = frame ? kUntouched : c == REC_INTERIOR ? 0 : l_col(c, 16, 30);
            interior += !frame && c == REC_INTERIOR;
            ASSERT_EQ(getpixel(l, m), expected) << l << "," << m;
        }
    }
    EXPECT_GT(interior, 1000);
}

TEST_F(ImageFile, ReplayShowsInteriorAndErrorRecordsAndStopsAtTheFileEnd) {
    Yoko = 200;
    Tate = 160;
    const uint16_t cycle[] = {REC_INTERIOR, REC_ERROR, 3, 10, 58};
    int16_t sp = 0;
    for (int i = 0; i < 31284; ++i) store_record(&sp, cycle[i % 5]);
    egwrite();
    KINDCOL = 3;  // colours 3 for multiples of 7, else 4
    retgamen();
    long index = 0;
    walk_interlaced(
        200, 160, [](int) { return true; },
        [&](int l, int m) {
            const int expected[] = {0, 15, 4, 4, 4};
            EXPECT_EQ(getpixel(l, m), expected[index % 5]) << l << "," << m;
            ++index;
            return !HasFailure();
        });

    // A file one block short: the replay draws the records of the first block only.
    close_image_file();
    ASSERT_TRUE(open_image_file());
    sp = 0;
    for (int i = 0; i < 15999; ++i) store_record(&sp, 1);
    fill_area(kUntouched);
    retgamen();
    index = 0;
    walk_interlaced(
        200, 160, [](int) { return true; },
        [&](int l, int m) {
            EXPECT_EQ(getpixel(l, m), index < 15999 ? 4 : kUntouched) << l << "," << m;
            ++index;
            return !HasFailure();
        });

    // An empty file draws nothing.
    close_image_file();
    ASSERT_TRUE(open_image_file());
    fill_area(kUntouched);
    retgamen();
    EXPECT_EQ(getpixel(1, 3), kUntouched);
}

}  // namespace
