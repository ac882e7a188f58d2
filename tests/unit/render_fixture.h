// The fixture of the renderer and image-file tests: default parameters, a fresh image file,
// and the 640 x 400 drawing area below the text band filled with a marker colour, so that
// the tests see which pixels a render drew; and a headless display driven by a script.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "formula/params.h"
#include "fpfault/errflags.h"
#include "platform/graphics.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "render/colour.h"
#include "render/imagefile.h"
#include "support/e2e.h"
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

// A headless display driven by an input script for the length of one test: `press` lines
// arrive at the render's next key test, `key` lines at the next blocking read. It takes the
// place of a display opened before (compiling opens one without a script).
class Scripted {
public:
    explicit Scripted(const std::string& script) {
        platform::close_display();
        const std::string path = e2e::fresh_dir("script") + "/render_script.txt";
        std::ofstream(path) << script;
        dos_key_flush();
        setenv("FPLOT_VIDEO", "headless", 1);
        setenv("FPLOT_INPUT", path.c_str(), 1);
        std::string reason;
        opened_ = platform::open_display(reason);
        EXPECT_TRUE(opened_) << reason;
    }
    ~Scripted() {
        platform::close_display();
        dos_key_flush();
        unsetenv("FPLOT_INPUT");
        unsetenv("FPLOT_VIDEO");
    }
    bool opened() const { return opened_; }

private:
    bool opened_ = false;
};

}  // namespace render_test
