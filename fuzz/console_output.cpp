// Fuzz target of the console: the bytes are written as program output (ANSI escapes and
// Shift-JIS text) on the text screen or over graphics, then the rows are read back as UTF-8
// and, for some inputs, the screen is composed.
//
// Input: byte 0 picks the mode (bit 0 graphics), the way of writing (bit 1 one byte at a
// time) and whether to compose the screen (bits 2 to 4 all set: composing costs far more than
// the rest); bytes 1 and 2 the start column and row.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    fuzz::set_up();
    const bool graphics = (data[0] & 1) != 0;
    const bool bytewise = (data[0] & 2) != 0;
    const bool composed = (data[0] & 0x1C) == 0x1C;
    if (graphics)
        setgraphmode(VGAHI);
    else
        restorecrtmode();
    con_fputs("\x1b[0m");
    gotoxy(data[1] % 82, data[2] % 27);

    if (bytewise) {
        for (size_t i = 3; i < size; ++i) con_putc(data[i]);
    } else {
        // Text reaches the console as zero-terminated strings.
        std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t end = std::min(text.find('\0', start), text.size());
            con_fputs(text.substr(start, end - start).c_str());
            start = end + 1;
        }
    }
    const int x = wherex();
    const int y = wherey();
    // Over graphics the text grid covers the whole screen, 30 rows of 16 pixels.
    const int rows = graphics ? platform::screen_height / 16 : platform::text_rows;
    if (x < 1 || x > 80 || y < 1 || y > rows) std::abort();
    for (int row = 1; row <= platform::console_rows_shown(); ++row) platform::console_row_text(row);
    if (composed) {
        static auto rgb = std::make_unique<
            std::array<uint8_t, platform::screen_width * platform::screen_height * 3>>();
        platform::compose(*rgb);
    }
    return 0;
}
