// F12 in the view loop: the composed screen to a PNG under the next free fplot-NNN.png name,
// and the matching fplot-render command line on standard output.
#include "shell/screenshot.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "formula/params.h"
#include "platform/mouse.h"
#include "platform/png_file.h"
#include "platform/video.h"
#include "services/state.h"

namespace {

constexpr int last_number = 999;

// A text as one shell word: in single quotes, each quote written as '\''.
std::string shell_word(const char* text) {
    std::string word = "'";
    for (const char* p = text; *p; ++p) {
        if (*p == '\'') {
            word += "'\\''";
        } else {
            word += *p;
        }
    }
    return word + "'";
}

// The first fplot-NNN.png that does not exist yet, or nothing when all are taken.
std::string next_free_name() {
    for (int n = 1; n <= last_number; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "fplot-%03d.png", n);
        if (!std::filesystem::exists(name)) return name;
    }
    return {};
}

}  // namespace

std::string render_command(const std::string& output) {
    std::string command = "fplot-render --view " + std::to_string(zx) + "," + std::to_string(zy) +
                          "," + std::to_string(widthx) + "," + std::to_string(widthy);
    if (MSCALE != 1) command += " --zoom " + std::to_string(MSCALE);
    if (FRACTAL == 0 && SGLFLG == 0) {
        command += " --y2 " + shell_word(Infunc2) + " --range " + std::to_string(lmt1) + "," +
                   std::to_string(lmt2);
    }
    return command + " -o " + output + " " + shell_word(Infunc1);
}

void save_screenshot() {
    const std::string name = next_free_name();
    if (name.empty()) {
        std::fprintf(stderr, "fplot: fplot-001.png to fplot-%03d.png all exist\n", last_number);
        return;
    }
    static std::array<uint8_t, platform::screen_width * platform::screen_height * 3> rgb;
    mouse_hide();
    platform::compose(rgb);
    mouse_show();
    std::string error;
    if (!platform::write_png_rgb(name, platform::screen_width, platform::screen_height, rgb.data(),
                                 error)) {
        std::fprintf(stderr, "fplot: cannot save %s: %s\n", name.c_str(), error.c_str());
        return;
    }
    const std::string render_name = name.substr(0, name.size() - 4) + "-area.png";
    std::printf("%s\n", render_command(render_name).c_str());
    std::fflush(stdout);
}
