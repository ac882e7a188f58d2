// Tests of the colour mappings and their selection, the pixel schedules, the pixel-to-plane
// mapping and the formula line.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "formula/params.h"
#include "platform/console.h"
#include "render/colour.h"
#include "render/imagefile.h"
#include "render/schedule.h"
#include "services/state.h"
#include "support/in_process.h"

namespace {

// Checks pure colour functions against worked counts first, then the selection that reads the
// global settings, then single records and whole rows, each stage using the one before as its
// reference. The colour tests share those globals, so their fixture resets program state on both
// sides of each test. The walk tests pass callbacks that log visits or return false to stop. The
// formula-line test sets its own globals and reads the result back from the console, so its calls
// must stay in order.
struct MappingCase {
    int kn;
    int expected;
};

class ColourMapping : public ::testing::Test {
protected:
    void SetUp() override { in_process::reset_program_state(); }
    // Tests change KINDCOL, NUMCOLOR, RPLIMIT and others; resetting here too keeps those values
    // from tests outside this fixture, which do no reset.
    void TearDown() override { in_process::reset_program_state(); }
};

TEST_F(ColourMapping, CyclicWithBandWidthOneAndThree) {
    for (const MappingCase c : {MappingCase{0, 1}, {5, 6}, {6, 7}, {7, 1}, {14, 1}})
        EXPECT_EQ(k_col(c.kn, 8, 1), c.expected) << "count " << c.kn;
    // The expected values round the count up to a multiple of the band width before the cycle of
    // 7: 5 becomes 6, 6 mod 7 is 6, plus 1 gives 7; 7 becomes 9 and gives 3.
    for (const MappingCase c : {MappingCase{0, 1}, {1, 4}, {5, 7}, {7, 3}, {3, 4}, {4, 7}})
        EXPECT_EQ(k_col(c.kn, 8, 3), c.expected) << "count " << c.kn << " band 3";
}

TEST_F(ColourMapping, RootRisesWithSquareRootAndWrapsToZero) {
    // With 8 colours the highest is 7, so the step from 77 to 78 pins the exact count at which the
    // colour turns to 0.
    for (const MappingCase c : {MappingCase{0, 1}, {10, 3}, {50, 6}, {77, 7}, {78, 0}, {100, 0}})
        EXPECT_EQ(r_col(c.kn, 100, 8), c.expected) << "count " << c.kn;
}

TEST_F(ColourMapping, TwoColourByDivisibility) {
    // A multiple of the divisor, 0 included, takes the first colour; other counts take the second.
    for (const MappingCase c : {MappingCase{0, 3}, {14, 3}, {15, 4}, {7, 3}, {1, 4}})
        EXPECT_EQ(bicolor(c.kn, 7, 3, 4), c.expected) << "count " << c.kn;
}

TEST_F(ColourMapping, LinearSpreadsAndSaturatesAboveTheMiddle) {
    // Expected is 7 * count / 100 in whole numbers, plus 1, held at 7: 14 gives 0 and colour 1, 15
    // gives 1 and colour 2, while 100 would reach 8.
    for (const MappingCase c :
         {MappingCase{0, 1}, {14, 1}, {15, 2}, {50, 4}, {58, 5}, {99, 7}, {100, 7}, {5000, 7}})
        EXPECT_EQ(l_col(c.kn, 8, 100), c.expected) << "count " << c.kn;
    // SOKOup acts only on the upper colours: 58 moves from 5 to 7, but 57, whose colour 4 is the
    // middle of 8, stays.
    SOKOup = 2;
    EXPECT_EQ(l_col(58, 8, 100), 7);
    EXPECT_EQ(l_col(57, 8, 100), 4);
}

TEST_F(ColourMapping, WideProductsDoNotWrap) {
    EXPECT_EQ(l_col(3000, 16, 5000), 10);  // 15 * 3000 = 45000 does not fit 16 bits
    EXPECT_EQ(l_col(10000, 16, 10000), 15);
    // 32767 rounded up to a multiple of 20 is 32780; 32780 mod 15 is 5, so the colour is 6.
    EXPECT_EQ(k_col(32767, 16, 20), (32780 % 15) + 1);  // band bound above 32767
}

TEST_F(ColourMapping, NegativeCountsColourLikeTheirMagnitude) {
    for (int kn : {1, 7, 58, 99, 32767}) {
        EXPECT_EQ(k_col(-kn, 8, 3), k_col(kn, 8, 3)) << kn;
        EXPECT_EQ(r_col(-kn, 100, 8), r_col(kn, 100, 8)) << kn;
        EXPECT_EQ(bicolor(-kn, 7, 3, 4), bicolor(kn, 7, 3, 4)) << kn;
        EXPECT_EQ(l_col(-kn, 8, 100), l_col(kn, 8, 100)) << kn;
    }
    // -32768 needs its own check because its magnitude, 32768, has no signed 16-bit form.
    EXPECT_EQ(k_col(-32768, 8, 1), k_col(32768, 8, 1));
    EXPECT_EQ(k_col(-32768, 8, 1), 2);  // 32768 mod 7 = 1
    EXPECT_EQ(r_col(-32768, 100, 8), r_col(32768, 100, 8));
    EXPECT_EQ(l_col(-32768, 8, 100), 7);
    EXPECT_EQ(bicolor(-32768, 2, 3, 4), 3);
}

TEST_F(ColourMapping, SelectionFollowsKindcolWithCurrentSettings) {
    struct Case {
        int kindcol;
        int expected;  // colour of count 58 with the defaults
    };
    // Kinds 0 and 5 lie outside 1 to 4 and give the cyclic colour: 58 mod 7 is 2, plus 1 is 3.
    for (const Case c : {Case{1, 3}, {2, 7}, {3, 4}, {4, 5}, {0, 3}, {5, 3}}) {
        KINDCOL = c.kindcol;
        EXPECT_EQ(select_colour(58), c.expected) << "KINDCOL " << c.kindcol;
    }
    KINDCOL = 1;
    NUMCOLOR = 16;
    COLWIDE = 2;
    EXPECT_EQ(select_colour(5), k_col(5, 16, 2));
    KINDCOL = 3;
    // N_1 is the divisor, N_2 the colour of its multiples and N_3 the colour of the rest, so 4
    // gives 9 and 5 gives 11.
    N_1 = 2;
    N_2 = 9;
    N_3 = 11;
    EXPECT_EQ(select_colour(4), 9);
    EXPECT_EQ(select_colour(5), 11);
}

TEST_F(ColourMapping, RecordColourMarksInteriorAndErrorPoints) {
    KINDCOL = 4;
    EXPECT_EQ(record_colour(REC_INTERIOR), 0);
    // The marks bypass the mapping: 15 lies beyond the 7 that the linear mapping reaches for the
    // large count below.
    EXPECT_EQ(record_colour(REC_ERROR), 15);
    EXPECT_EQ(record_colour(58), 5);
    EXPECT_EQ(record_colour(10000), 7);
}

TEST_F(ColourMapping, RowOfRecordsColoursEachAsRecordColourDoes) {
    // Counts at both ends of the table, the interior, the error mark, counts beyond the limit
    // (a replay under a lower one) and the largest record, mixed and in runs.
    RPLIMIT = 50;
    const std::vector<uint16_t> edges = {0,  1,     49,     50,        51,     REC_INTERIOR,
                                         52, 10000, 0xFF0D, REC_ERROR, 0xFF10, 0xFFFF};
    for (const int kindcol : {1, 2, 3, 4}) {
        KINDCOL = kindcol;
        // Built anew after KINDCOL is set, so that its colours and those of record_colour come
        // from the same settings.
        const RecordColours colours;
        for (const bool with_other : {false, true}) {
            // Runs of the interior between counts within the limit, then maybe the rest.
            std::vector<uint16_t> recs;
            // Gives 20 interior records, then 17 counts, repeatedly; i * 7 % 5 picks among the
            // first five edges, 0, 1, 49, 50 and 51.
            for (int i = 0; i < 300; ++i)
                recs.push_back(i % 37 < 20 ? REC_INTERIOR : edges[static_cast<size_t>(i * 7 % 5)]);
            // Position 100 falls inside a run of counts (100 mod 37 is 26), so the marks and large
            // records interrupt that run.
            if (with_other) recs.insert(recs.begin() + 100, edges.begin(), edges.end());
            // The filler makes an entry that of_row leaves unwritten show up in the comparison.
            std::vector<uint8_t> row(recs.size(), 0xEE);
            colours.of_row(recs.data(), static_cast<int>(recs.size()), row.data());
            for (size_t i = 0; i < recs.size(); ++i)
                ASSERT_EQ(row[i], record_colour(recs[i]))
                    << "KINDCOL " << kindcol << ", record " << recs[i] << " at " << i;
        }
    }
}

// Visits of one interlaced walk, as (column, row) in order.
std::vector<std::pair<int, int>> interlaced_visits(int yoko, int tate) {
    std::vector<std::pair<int, int>> visits;
    // The first callback runs as a row starts, the second for each pixel; returning true from both
    // lets the walk reach its end.
    walk_interlaced(
        yoko, tate, [](int) { return true; },
        [&](int l, int m) {
            visits.emplace_back(l, m);
            return true;
        });
    return visits;
}

TEST(Schedule, InterlacedFrameVisitsEveryInnerPixelOnce) {
    struct Case {
        int yoko, tate;
        size_t visits;
    };
    // The border is left out, so the totals are (640 - 2) * (400 - 2) = 253924 and 198 * 158 =
    // 31284.
    for (const Case c : {Case{640, 400, 253924}, {200, 160, 31284}}) {
        const auto visits = interlaced_visits(c.yoko, c.tate);
        ASSERT_EQ(visits.size(), c.visits);
        std::vector<int> seen(c.yoko * c.tate, 0);
        for (const auto& [l, m] : visits) {
            ASSERT_TRUE(l >= 1 && l <= c.yoko - 2 && m >= 1 && m <= c.tate - 2) << l << "," << m;
            ++seen[m * c.yoko + l];
        }
        for (int m = 1; m <= c.tate - 2; ++m)
            for (int l = 1; l <= c.yoko - 2; ++l) ASSERT_EQ(seen[m * c.yoko + l], 1);
    }
}

TEST(Schedule, InterlacedRowsComeInThreePassesLeftToRight) {
    const auto visits = interlaced_visits(640, 400);
    std::vector<int> rows;
    // A full row is 638 visits, so each step lands on the first pixel of the next row.
    for (size_t i = 0; i < visits.size(); i += 638) {
        rows.push_back(visits[i].second);
        for (int l = 1; l <= 638; ++l) ASSERT_EQ(visits[i + l - 1].first, l);
    }
    ASSERT_EQ(rows.size(), 398u);
    EXPECT_EQ(std::vector<int>(rows.begin(), rows.begin() + 3), (std::vector<int>{3, 6, 9}));
    // The passes take rows 3 to 396, 2 to 398 and 1 to 397 in steps of 3: 132, 133 and 133 rows,
    // hence the indices 131, 264 and 397.
    EXPECT_EQ(rows[131], 396);  // last row of the first pass
    EXPECT_EQ(rows[132], 2);
    EXPECT_EQ(rows[264], 398);  // last row of the second pass
    EXPECT_EQ(rows[265], 1);
    EXPECT_EQ(rows.back(), 397);
}

TEST(Schedule, InterlacedWalkStopsWhereItsCallbacksSay) {
    std::vector<int> started;
    const bool done = walk_interlaced(
        640, 400,
        [&](int m) {
            started.push_back(m);
            return m != 9;
        },
        [](int, int) { return true; });
    EXPECT_FALSE(done);
    // The refused row is logged too, because the callback records it before it returns false.
    EXPECT_EQ(started, (std::vector<int>{3, 6, 9}));

    int pixels = 0;
    // Column 10 of the first row is the first to return false, and it is counted before the test,
    // so the total is 10.
    EXPECT_FALSE(walk_interlaced(
        640, 400, [](int) { return true; }, [&](int l, int) { return ++pixels, l < 10; }));
    EXPECT_EQ(pixels, 10);
}

TEST(Schedule, CentreOutColumns) {
    std::vector<int> columns;
    EXPECT_TRUE(walk_centre_out([&](int n) {
        columns.push_back(n);
        return true;
    }));
    // Pair k visits 320 - k, then 319 + k, for k from 0 to 319. Pairs 0 and 1 both hold 319 and
    // 320, so 640 visits cover 638 columns.
    ASSERT_EQ(columns.size(), 640u);
    EXPECT_EQ(std::vector<int>(columns.begin(), columns.begin() + 8),
              (std::vector<int>{320, 319, 319, 320, 318, 321, 317, 322}));
    EXPECT_EQ(columns[638], 1);
    EXPECT_EQ(columns[639], 638);
    std::map<int, int> count;
    for (int n : columns) ++count[n];
    EXPECT_EQ(count.size(), 638u);
    for (const auto& [n, k] : count) {
        EXPECT_TRUE(n >= 1 && n <= 638) << n;
        EXPECT_EQ(k, (n == 319 || n == 320) ? 2 : 1) << "column " << n;
    }

    int visited = 0;
    EXPECT_FALSE(walk_centre_out([&](int) { return ++visited < 5; }));
    EXPECT_EQ(visited, 5);
}

TEST(PixelMapping, PlaneYPointsUpAndLargeOriginsDoNotOverflow) {
    EXPECT_EQ(plane_x(260, 200, 60), 1.0);
    EXPECT_EQ(plane_x(80, 200, 60), -2.0);
    EXPECT_EQ(plane_y(260, 260, 60), 0.0);
    EXPECT_EQ(plane_y(200, 260, 60), 1.0);
    EXPECT_EQ(plane_y(320, 260, 60), -1.0);
    // 1 - INT32_MIN is 2147483649, beyond 32 bits, so the difference has to be formed in a wider
    // type; a double holds it exactly.
    EXPECT_EQ(plane_x(1, INT32_MIN, 1), 2147483649.0);
    EXPECT_EQ(plane_y(1, INT32_MAX, 2), 1073741823.0);
    EXPECT_DOUBLE_EQ(plane_x(5, 200, 120000), (5.0 - 200.0) / 120000.0);
}

// The text of a console row, padded with blanks to 80 columns.
std::string row_text(int row) {
    std::string t = platform::console_row_text(row);
    // A blank row comes back as an empty string, so padding lets the tests compare blanks at the
    // end of the text.
    t.resize(80, ' ');
    return t;
}

TEST(FormulaLine, FirstCallIsSilentLaterCallsShowAtMost66Characters) {
    clrscr();
    // With the flag at 0, frafunc only sets it to 1 and leaves the row blank; the later calls
    // print because it stays 1.
    openflg = 0;
    std::strcpy(Infunc1, ":M+rp(80)+k(8)");
    frafunc();
    EXPECT_EQ(openflg, 1);
    EXPECT_EQ(platform::console_row_text(1), "");

    frafunc();
    EXPECT_EQ(row_text(1).substr(0, 20), " y_1=:M+rp(80)+k(8) ");

    // Clears the shorter formula, so that the row holds only what the next call writes.
    clrscr();
    const std::string seventy = ":MD[z*z+u]+rp(80)+k(8)+" + std::string(47, 'a');
    ASSERT_EQ(seventy.size(), 70u);
    std::strcpy(Infunc1, seventy.c_str());
    frafunc();
    // Compares 72 columns: the 5 of the prefix, 66 of the formula and a closing blank, where an
    // uncut formula would show its 67th character, an 'a'.
    EXPECT_EQ(row_text(1).substr(0, 5 + 66 + 1), " y_1=" + seventy.substr(0, 66) + " ");
}

}  // namespace
