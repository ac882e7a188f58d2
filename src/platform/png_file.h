// Writing 8-bit RGB pictures as PNG files (the `shot` event of input scripts).
#pragma once
#include <cstdint>
#include <string>

namespace platform {
// Writes `width` x `height` RGB888 pixels, row-major; false with a reason on failure.
bool write_png_rgb(const std::string& path, int width, int height, const uint8_t* rgb,
                   std::string& error);
}  // namespace platform
