// The window's drawing code run into the emulated framebuffer, the drawing area read back.
#include "window_pictures.h"

#include <algorithm>

#include "graph/panel.h"
#include "platform/graphics.h"
#include "platform/video.h"
#include "services/state.h"
#include "shell/drawing_area.h"

namespace {

constexpr int area_top = 80;
constexpr int area_width = 640, area_height = 400;

void enter_drawing_area() {
    platform::set_graphics_mode(true);
    setviewport(0, area_top, area_width - 1, area_top + area_height - 1, 1);
    yy_1.assign(area_width, 0);
    yy_2.assign(area_width, 0);
}

std::vector<uint8_t> read_drawing_area() {
    const uint8_t* fb = platform::framebuffer() + area_top * platform::screen_width;
    return {fb, fb + area_width * area_height};
}

}  // namespace

bool draw_function_graph(std::vector<uint8_t>& area) {
    enter_drawing_area();
    draw_area_background();
    if (!compute_rows()) return false;
    draw_curves();
    if (SGLFLG == 0) disp_func(&nogrflg);
    area = read_drawing_area();
    return true;
}

std::vector<uint8_t> fractal_background() {
    enter_drawing_area();
    draw_area_background();
    return read_drawing_area();
}

Palette16 current_palette() {
    Palette16 p{};
    for (int i = 0; i < 16; ++i) {
        const platform::Rgb6 c = platform::dac_register(platform::palette_register(i));
        p[i] = {platform::dac_to_8bit(c.r), platform::dac_to_8bit(c.g), platform::dac_to_8bit(c.b)};
    }
    return p;
}
