// Tests of the seven renderers: pixel values against independent computations, the DIV
// tests of the formula-driven kinds, the plane plots, and a render interrupted by the user.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "complex/cmplx.h"
#include "formula/params.h"
#include "fpfault/errflags.h"
#include "fpfault/mathhook.h"
#include "graph/geometry.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "render/colour.h"
#include "render/imagefile.h"
#include "render/pixel_kernels.h"
#include "render/renderers.h"
#include "render/schedule.h"
#include "services/state.h"
#include "support/e2e.h"
#include "support/in_process.h"
#include "unit/render_fixture.h"

namespace {

using render_test::kUntouched;
using render_test::Scripted;

// First k at which |z_(k+1)|^2 > th under z <- z^2 + c, iterating without a limit up to max
// steps; -1 when the point never escapes within them.
int reference_escape(double zr, double zi, double cr, double ci, double th, int max) {
    for (int k = 0; k < max; ++k) {
        const double nr = zr * zr - zi * zi + cr;
        zi = 2 * zr * zi + ci;
        zr = nr;
        if (zr * zr + zi * zi > th) return k;
    }
    return -1;
}

// Compiles a typed formula into F1pol/F1sp as the top-level loop does.
void compile(const char* text) { ASSERT_TRUE(in_process::compile_y1(text)) << text; }

class Renderers : public render_test::RenderArea {
protected:
    static bool frame_untouched(int yoko, int tate) {
        for (int l = 0; l < yoko; ++l)
            if (getpixel(l, 0) != kUntouched || getpixel(l, tate - 1) != kUntouched) return false;
        for (int m = 0; m < tate; ++m)
            if (getpixel(0, m) != kUntouched || getpixel(yoko - 1, m) != kUntouched) return false;
        return true;
    }
};

TEST_F(Renderers, EscapeCountsOfSinglePoints) {
    struct Case {
        const char* what;
        uint16_t got;
        uint16_t expected;
    };
    const Case cases[] = {
        {"mandel (1, 0): iterates 1, 2, 5", mandel_count(1, 0, 4, 100), 2},
        {"mandel (-2, 0): |z|^2 stays 4", mandel_count(-2, 0, 4, 100), REC_INTERIOR},
        {"mandel (0, 0)", mandel_count(0, 0, 4, 100), REC_INTERIOR},
        {"mandel (3, 0) escapes at once", mandel_count(3, 0, 4, 100), 0},
        {"julia far start", julia_count(5, 5, -0.75, 0.2, 4, 100), 0},
        {"radius 0: escapes at once", mandel_count(0.5, 0, 0, 100), 0},
        {"radius 0, first iterate 0", mandel_count(0, 0, 0, 100), REC_INTERIOR},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST_F(Renderers, MandelbrotAndJuliaFramesMatchAnIndependentIteration) {
    Yoko = 200;
    Tate = 160;
    RPLIMIT = 12;
    KINDCOL = 1;
    NUMCOLOR = 16;
    JAre = -0.75;
    JAim = 0.2;
    struct Kind {
        bool julia;
        int last;  // the last count that can still colour a point
    };
    for (const Kind kind : {Kind{false, 11}, Kind{true, 12}}) {
        fill_area(kUntouched);
        if (kind.julia) {
            dr_julia(100, 80, 50, 50);
        } else {
            dr_mandel(130, 80, 50, 50);
        }
        int at_last = 0, beyond_last = 0;
        for (int m = 1; m <= Tate - 2; ++m) {
            for (int l = 1; l <= Yoko - 2; ++l) {
                const double x = plane_x(l, kind.julia ? 100 : 130, 50), y = plane_y(m, 80, 50);
                const int k = kind.julia ? reference_escape(x, y, JAre, JAim, 4, 1000)
                                         : reference_escape(0, 0, x, y, 4, 1000);
                at_last += k == kind.last;
                beyond_last += k == kind.last + 1;
                const int expected = (k >= 0 && k <= kind.last) ? k_col(k, 16, 1) : 0;
                ASSERT_EQ(getpixel(l, m), expected)
                    << (kind.julia ? "julia " : "mandel ") << l << "," << m << " escape " << k;
            }
        }
        EXPECT_GT(at_last, 0) << "the view holds points escaping at the last count";
        EXPECT_GT(beyond_last, 0) << "and points escaping one count later";
        EXPECT_TRUE(frame_untouched(Yoko, Tate));
        EXPECT_TRUE(last_render_complete());
    }
}

TEST_F(Renderers, MandelbrotStartViewPointsOfTheCyclicColours) {
    RPLIMIT = 100;
    dr_mandel(200, 260, 60, 60);
    EXPECT_EQ(getpixel(260, 260), 3);  // (1, 0) escapes at count 2
    EXPECT_EQ(getpixel(80, 260), 0);   // (-2, 0) is interior
    EXPECT_EQ(getpixel(200, 260), 0);  // (0, 0)
    EXPECT_TRUE(frame_untouched(640, 400));
}

TEST_F(Renderers, OverflowingEscapeRadiusLeavesNoFaultFlagBehind) {
    Yoko = 200;
    Tate = 160;
    RPLIMIT = 10;
    SIKIT = 1e200;
    dr_mandel(100, 80, 50, 50);
    EXPECT_FALSE(fp_fault_raised());
    EXPECT_TRUE(last_render_complete());
}

// The count recorded for start iterate z and variable u under the compiled formula.
uint16_t formula_record(int last, cmplx z, cmplx u) {
    const FormulaIteration it{F1pol, F1sp, DIV, SIKIT * SIKIT, NEWTON * NEWTON, last};
    const FormulaPixel px = formula_count(it, z, u);
    EXPECT_FALSE(px.abandoned);
    return px.record;
}

TEST_F(Renderers, FormulaTestsOfConvergenceDivergenceAndBoth) {
    struct Case {
        const char* formula;
        cmplx z, u;
        uint16_t expected;
        const char* why;
    };
    const Case cases[] = {
        {":MD[z*z+u]", {0, 0}, {1, 0}, 2, "iterates 1, 2, 5 as in dr_mandel"},
        {":MD[z*z+u]", {0, 0}, {3, 0}, 0, "divergence can record 0"},
        {":MD[z*z+u]", {0, 0}, {-2, 0}, REC_INTERIOR, "|z|^2 stays 4"},
        {":MB[z*z+u]", {0, 0}, {3, 0}, 1, "both: not coloured at count 0, again at 1"},
        {":MN[z*z+u]", {0, 0}, {3, 0}, REC_ERROR, "no divergence test: runs on to overflow"},
        {":JN[z*z]", {1, 0}, {1000, 0}, 1, "a fixed point converges at count 1"},
        {":JB[z*z]", {1, 0}, {1000, 0}, 1, "both: the fixed point converges at 1"},
        {":JN[z*0+5+i]", {7, 7}, {1000, 0}, 1, "first two iterates coincide"},
        {":MN[z*z+u]", {0, 0}, {0, 0}, 1, "0 is a fixed point"},
    };
    for (const Case& c : cases) {
        compile(c.formula);
        EXPECT_EQ(formula_record(99, c.z, c.u), c.expected) << c.formula << ": " << c.why;
    }
}

TEST_F(Renderers, FormulaRenderersColourLikeTheirCountsAndSeeUOf1000InJulia) {
    Yoko = 200;
    Tate = 160;
    compile(":MD[z*z+u]+rp(12)");
    dr_Nmandel(130, 80, 50, 50);
    for (int m = 1; m <= 158; ++m) {
        for (int l = 1; l <= 198; ++l) {
            const int k = reference_escape(0, 0, plane_x(l, 130, 50), plane_y(m, 80, 50), 4, 12);
            ASSERT_EQ(getpixel(l, m), k >= 0 ? k_col(k, 8, 1) : 0) << l << "," << m;
        }
    }
    EXPECT_TRUE(frame_untouched(200, 160));
    EXPECT_TRUE(last_render_complete());

    // u - 1000 is 0 at every pixel when u is 1000 + 0i: nothing ever diverges.
    fill_area(kUntouched);
    compile(":JD[z*0+u-999-1]+rp(10)");
    dr_Njulia(100, 80, 50, 50);
    for (int m = 1; m <= 158; ++m)
        for (int l = 1; l <= 198; ++l) ASSERT_EQ(getpixel(l, m), 0) << l << "," << m;
}

TEST_F(Renderers, FormulaFailingAtEveryPixelDrawsErrorColourAndRecords) {
    Yoko = 200;
    Tate = 160;
    compile(":MN[1/z]+rp(10)");
    dr_Nmandel(100, 80, 50, 50);
    EXPECT_EQ(FUNCERR, 0);
    for (int m = 1; m <= 158; ++m)
        for (int l = 1; l <= 198; ++l) ASSERT_EQ(getpixel(l, m), 15) << l << "," << m;
    EXPECT_TRUE(frame_untouched(200, 160));
    std::rewind(Fdt);
    std::vector<unsigned char> block(32000);
    ASSERT_EQ(std::fread(block.data(), 1, block.size(), Fdt), block.size());
    EXPECT_EQ(block[0], 0x0E);
    EXPECT_EQ(block[1], 0xFF);
    EXPECT_EQ(block[2 * 15998], 0x0E);
}

TEST(PlaneValue, TruncatedValuesKeepTheirLow16Bits) {
    struct Case {
        double v;
        int16_t expected;
    };
    for (const Case c : {Case{70000.7, 4464},
                         {-70000.7, -4464},
                         {0.99, 0},
                         {-0.99, 0},
                         {65535.9, -1},
                         {32768.0, -32768},
                         {-32768.5, -32768},
                         {1e20, 0},
                         {INFINITY, 0},
                         {NAN, 0}})
        EXPECT_EQ(low16_of_trunc(c.v), c.expected) << c.v;
}

TEST_F(Renderers, RealMapOfXShowsBandsThatMeetAtZero) {
    compile(":RE<x>+k(8)");
    dr_real(200, 260, 60, 60);
    for (int m = 1; m <= 398; ++m) {
        for (int l = 1; l <= 638; ++l) {
            const int band = static_cast<int>(std::trunc((l - 200) / 60.0));
            ASSERT_EQ(getpixel(l, m), std::abs(band) % 7 + 1) << l << "," << m;
        }
    }
    EXPECT_EQ(getpixel(230, 100), 1);  // 0 <= x < 1
    EXPECT_EQ(getpixel(170, 100), 1);  // -1 < x < 0
    EXPECT_EQ(getpixel(290, 100), 2);  // 1 <= x < 2
    EXPECT_TRUE(frame_untouched(640, 400));

    compile(":RE<700*100+0.7>");
    const PlaneValue v = real_value(F1pol, F1sp, 0.5, 0.5);
    EXPECT_EQ(v.status, PlaneValue::drawn);
    EXPECT_EQ(v.ival, 4464);
}

TEST_F(Renderers, RealMapSkipsPixelsWhoseEvaluationFails) {
    compile(":RE<1/x>+k(8)");
    dr_real(200, 260, 60, 60);
    EXPECT_EQ(getpixel(200, 50), kUntouched);  // x = 0
    EXPECT_EQ(getpixel(230, 50), k_col(2, 8, 1));
    EXPECT_EQ(FUNCERR, 0);
}

TEST_F(Renderers, ComplexMapOfZShowsRingsOfTheModulus) {
    compile(":CX<z>+k(8)");
    dr_Complex(200, 260, 60, 60);
    for (int m = 1; m <= 398; m += 7) {
        for (int l = 1; l <= 638; l += 3) {
            const double r = c_abs(c_conv(plane_x(l, 200, 60), plane_y(m, 260, 60)));
            ASSERT_EQ(getpixel(l, m), static_cast<int>(r) % 7 + 1) << l << "," << m;
        }
    }
    EXPECT_TRUE(frame_untouched(640, 400));
}

// The logistic column of x as an independent iteration draws it: rows by chany, colour of
// the largest index landing on each row.
std::vector<int> expected_logistic_column(double x, double start, int limit) {
    std::vector<int> column(400, kUntouched);
    double y = start;
    for (int m = 0; m < limit; ++m) {
        const double v = x * y * (1 - y);
        if (v > 1000.0 || v < -1000.0) break;
        y = v;
        const int32_t row = chany(260, 60, v);
        if (m >= limit / 2 && row >= 0 && row < 400) column[row] = k_col(m, 8, 1);
    }
    return column;
}

TEST_F(Renderers, LogisticDiagramDrawsTheSecondHalfOfEachOrbit) {
    for (const int rp : {100, 11}) {
        fill_area(kUntouched);
        const std::string text = ":LG[x*y*(1-y)]+rp(" + std::to_string(rp) + ")+LA(0.1)";
        compile(text.c_str());
        dr_logist(200, 260, 60, 60);
        int drawn = 0;
        for (int n = 1; n <= 638; ++n) {
            const auto expected = expected_logistic_column(plane_x(n, 200, 60), 0.1, rp);
            for (int m = 0; m < 400; ++m) {
                ASSERT_EQ(getpixel(n, m), expected[m]) << text << " column " << n << " row " << m;
                drawn += expected[m] != kUntouched;
            }
        }
        EXPECT_GT(drawn, 638) << text;
        EXPECT_EQ(getpixel(0, 200), kUntouched);
        EXPECT_EQ(getpixel(639, 200), kUntouched);
    }
}

TEST_F(Renderers, LogisticOrbitEndsOutsideThousandOrAtAFailure) {
    struct Case {
        const char* formula;
        double start;
        int count;
    };
    const Case cases[] = {
        {":LG[y+500]", 0.0, 2},      // 500, 1000 continue; 1500 ends
        {":LG[y+500.25]", 0.0, 1},   // 1000.5 ends
        {":LG[y-500]", 0.0, 2},      // -1000 continues
        {":LG[150]", 0.0, 20},       // invisible but never ending
        {":LG[1/(y-0.5)]", 0.5, 0},  // division by zero at once
    };
    std::vector<double> iterates(20);
    for (const Case& c : cases) {
        compile(c.formula);
        const LogisticOrbit orbit = logistic_orbit(F1pol, F1sp, 1.0, c.start, 20, iterates.data());
        EXPECT_EQ(orbit.count, c.count) << c.formula;
        EXPECT_FALSE(orbit.abandoned) << c.formula;
    }
    compile(":LG[150]+rp(20)");
    dr_logist(200, 260, 60, 60);
    for (int n = 0; n < 640; n += 5)
        for (int m = 0; m < 400; m += 5) ASSERT_EQ(getpixel(n, m), kUntouched);
}

long file_size(std::FILE* f) {
    std::fflush(f);
    std::fseek(f, 0, SEEK_END);
    return std::ftell(f);
}

TEST_F(Renderers, InterruptedRenderAsksAndStopsOnNLeavingTheRowsDrawn) {
    const std::string dump = e2e::fresh_dir("dump") + "/render_question.txt";
    Scripted input("press x\ndump " + dump + "\nkey y\npress x\nkey n\nkey Esc\n");
    ASSERT_TRUE(input.opened());
    RPLIMIT = 30;
    std::strcpy(Infunc1, ":M+rp(30)");
    dr_mandel(200, 260, 60, 60);

    std::ifstream rows(dump);
    std::string row1, row2;
    std::getline(rows, row1);
    std::getline(rows, row2);
    EXPECT_EQ(row1, "");
    EXPECT_EQ(row2, " Continue ? (y/n)");

    // The first answer went on with row 3; the second stopped before row 6.
    for (int l = 1; l <= 638; ++l) {
        const uint16_t rec = mandel_count(plane_x(l, 200, 60), plane_y(3, 260, 60), 4.0, 30);
        ASSERT_EQ(getpixel(l, 3), record_colour(rec)) << l;
        ASSERT_EQ(getpixel(l, 6), kUntouched) << l;
        ASSERT_EQ(getpixel(l, 2), kUntouched) << l;
    }
    EXPECT_FALSE(last_render_complete());
    EXPECT_EQ(file_size(Fdt), 32000);        // the stop flushed the partly filled buffer
    EXPECT_EQ(bios_key_peek(true), 0x011B);  // each question read exactly one key
}

TEST_F(Renderers, InterruptedPlanePlotStopsBetweenColumns) {
    compile(":RE<x>+k(8)");
    Scripted input("press x\nkey y\npress x\nkey N\nkey Esc\n");
    ASSERT_TRUE(input.opened());
    dr_real(200, 260, 60, 60);
    for (int m = 1; m <= 398; ++m) {
        ASSERT_EQ(getpixel(320, m), 3) << m;  // x = 2: the first column was drawn
        ASSERT_EQ(getpixel(319, m), kUntouched) << m;
    }
    EXPECT_EQ(file_size(Fdt), 0);
    EXPECT_EQ(bios_key_peek(true), 0x011B);
}

// A formula the evaluator cannot run ends every renderer at its first evaluation, with the
// message's one key read, no pixel drawn and no record written.
TEST_F(Renderers, UnrunnableFormulaEndsTheRenderAtOnce) {
    struct Case {
        const char* formula;
        void (*renderer)(int32_t, int32_t, int32_t, int32_t);
        bool records;  // an escape-time kind, whose stored image must not count as complete
    };
    for (const Case c : {Case{":RE<z>", dr_real, false},
                         {":LG[z]", dr_logist, false},
                         {":MD[z*x]", dr_Nmandel, true},
                         {":JD[z*x]", dr_Njulia, true},
                         {":CX<z*x>", dr_Complex, false}}) {
        compile(c.formula);
        Scripted input("key Enter\nkey Esc\n");
        ASSERT_TRUE(input.opened());
        set_render_complete(true);
        fill_area(kUntouched);
        c.renderer(200, 260, 60, 60);
        EXPECT_EQ(FUNCERR, 1) << c.formula;
        EXPECT_EQ(bios_key_peek(true), 0x011B) << c.formula << ": the message was shown once";
        for (int m = 0; m < 400; m += 3)
            for (int l = 0; l < 640; l += 3)
                ASSERT_EQ(getpixel(l, m), kUntouched) << c.formula << " " << l << "," << m;
        EXPECT_EQ(file_size(Fdt), 0) << c.formula;
        if (c.records) {
            EXPECT_FALSE(last_render_complete()) << c.formula;
        }
    }
}

}  // namespace
