// The fixture of the renderer and image-file tests: default parameters, a fresh image file,
// and the 640 x 400 drawing area below the text band filled with a marker colour, so that
// the tests see which pixels a render drew.
#pragma once
#include <gtest/gtest.h>

#include "formula/params.h"
#include "fpfault/errflags.h"
#include "platform/graphics.h"
#include "render/colour.h"
#include "render/imagefile.h"
#include "support/in_process.h"

namespace render_test {

// The colour of every pixel of the area before a test draws.
constexpr int kUntouched = 9;

class RenderArea : public ::testing::Test {
protected:
    void SetUp() override {
        in_process::reset_program_state();
        openflg = 1;
        ASSERT_TRUE(open_image_file());
        setviewport(0, 80, 639, 479, 1);
        fill_area(kUntouched);
    }
    void TearDown() override { in_process::reset_program_state(); }

    static void fill_area(int colour) {
        for (int m = 0; m < 400; ++m)
            for (int l = 0; l < 640; ++l) putpixel(l, m, colour);
    }
};

}  // namespace render_test
