// Helpers of the function graph end-to-end tests: scripts that enter functions and a range,
// the colour index of a shot pixel under the default palette, axis and grid positions, the
// pointer image at a position, and text rows of a band dump.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/video.h"
#include "support/default_colours.h"
#include "support/e2e.h"

namespace graph_e2e {

// The end question from the view loop, answered yes.
constexpr const char* finish = "key Esc\nkey y\n";

// A limit field of the range prompt, cleared and typed again.
inline std::string limit(const std::string& value) {
    std::string s;
    for (int i = 0; i < 7; ++i) s += "key Backspace\n";
    return s + "text " + value + "\nkey Enter\n";
}

// Stops the opening picture, types y_1 and, when given, y_2 with the range a < x < b.
inline std::string enter(const std::string& y1, const std::string& y2 = "", int a = -10,
                         int b = 10) {
    std::string s = "key Space\ntext " + y1 + "\nkey Enter\n";
    if (y2.empty()) return s + "key n\n";
    return s + "key y\ntext " + y2 + "\nkey Enter\n" + limit(std::to_string(a)) +
           limit(std::to_string(b));
}

inline std::string repeat(const std::string& line, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += line + "\n";
    return s;
}

using e2e::default_colours;

// The drawing-area pixels inside the box of `text` at (x, y) that its 8x8 glyphs set, drawn
// here alone with the same graphics layer the program uses.
inline std::vector<bool> glyph_mask(int x, int y, const std::string& text) {
    setviewport(0, 80, 639, 479, 1);
    clearviewport();
    setcolor(15);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    outtextxy(x, y, text.c_str());
    const int width = 8 * static_cast<int>(text.size());
    std::vector<bool> mask(static_cast<std::size_t>(width) * 8);
    for (int dy = 0; dy < 8; ++dy) {
        for (int dx = 0; dx < width; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px < 0 || px >= 640 || py < 0 || py >= 400) continue;
            mask[static_cast<std::size_t>(dy * width + dx)] =
                platform::framebuffer()[(py + 80) * 640 + px] != 0;
        }
    }
    return mask;
}

// A shot read back as colour indices of the drawing area (column 0..639, row 0..399).
struct Area {
    e2e::Image shot;
    explicit Area(const std::string& path) : shot(e2e::read_png(path)) {}
    bool valid() const { return shot.width == 640 && shot.height == 480; }
    uint32_t rgb(int x, int screen_y) const { return shot.pixel(x, screen_y); }
    // The default palette index of drawing-area pixel (x, y), or -1 for another colour.
    int at(int x, int y) const {
        const uint32_t c = shot.pixel(x, y + 80);
        for (int i = 0; i < 16; ++i) {
            if (default_colours[i] == c) return i;
        }
        return -1;
    }
    int count(int colour, int left, int top, int right, int bottom) const {
        int n = 0;
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) n += at(x, y) == colour;
        }
        return n;
    }
    // Rows (inside the frame) that are solid colour 2 across: the x axis.
    std::vector<int> x_axis_rows() const {
        std::vector<int> rows;
        for (int y = 1; y < 399; ++y) {
            if (count(2, 1, y, 638, y) >= 600) rows.push_back(y);
        }
        return rows;
    }
    std::vector<int> y_axis_columns() const {
        std::vector<int> columns;
        for (int x = 1; x < 639; ++x) {
            if (count(2, x, 1, x, 398) >= 370) columns.push_back(x);
        }
        return columns;
    }
    // Columns holding dotted grid pixels (colour 3) in the rows top..bottom.
    std::set<int> grid_columns(int top, int bottom) const {
        std::set<int> s;
        for (int x = 0; x < 640; ++x) {
            if (count(3, x, top, x, bottom) > 0) s.insert(x);
        }
        return s;
    }
    std::set<int> grid_rows(int left, int right) const {
        std::set<int> s;
        for (int y = 0; y < 400; ++y) {
            if (count(3, left, y, right, y) > 0) s.insert(y);
        }
        return s;
    }
    // Every drawing-area pixel equal to that of another shot.
    bool same_area(const Area& other) const {
        for (int y = 80; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                if (shot.pixel(x, y) != other.shot.pixel(x, y)) return false;
            }
        }
        return true;
    }
    // True when `text` stands at (x, y) in `colour`: its glyph pixels have that colour and no
    // other pixel of its box has it.
    bool text_at(int x, int y, const std::string& text, int colour) const {
        const std::vector<bool> mask = glyph_mask(x, y, text);
        const int width = 8 * static_cast<int>(text.size());
        for (int dy = 0; dy < 8; ++dy) {
            for (int dx = 0; dx < width; ++dx) {
                const int px = x + dx, py = y + dy;
                if (px < 0 || px >= 640 || py < 0 || py >= 400) continue;
                if (mask[static_cast<std::size_t>(dy * width + dx)] != (at(px, py) == colour)) {
                    return false;
                }
            }
        }
        return true;
    }
    // True when the pointer image `shape` (16 words of screen mask, 16 of cursor mask, hot
    // spot 7,7) stands with its hot spot at screen (x, y): every pixel the screen mask clears
    // shows white or black by the cursor mask, whatever lies below.
    bool pointer_at(int x, int y, const uint16_t* shape) const {
        for (int row = 0; row < 16; ++row) {
            for (int col = 0; col < 16; ++col) {
                const int px = x - 7 + col, py = y - 7 + row;
                if (px < 0 || px >= 640 || py < 0 || py >= 480) continue;
                const uint16_t bit = static_cast<uint16_t>(0x8000 >> col);
                if (shape[row] & bit) continue;
                const uint32_t expected = (shape[16 + row] & bit) ? default_colours[15] : 0;
                if (shot.pixel(px, py) != expected) return false;
            }
        }
        return true;
    }
};

// The text of a dump row from `column` on (rows and columns count from 1).
inline std::string from_column(const std::vector<std::string>& rows, int row, int column) {
    if (row < 1 || row > static_cast<int>(rows.size())) return "";
    const std::string& r = rows[row - 1];
    return r.size() >= static_cast<std::size_t>(column) ? r.substr(column - 1) : "";
}

// True when the dump row holds `text` starting at `column`.
inline bool shows_at(const std::vector<std::string>& rows, int row, int column,
                     const std::string& text) {
    return from_column(rows, row, column).compare(0, text.size(), text) == 0;
}

}  // namespace graph_e2e
