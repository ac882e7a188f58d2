// The text console shared by both modes: the 80x25 text screen, the text grid painted over the
// graphics screen, the one cursor, and the ANSI and Shift-JIS interpretation of output.
#include "platform/console.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/host.h"
#include "platform/internal.h"
#include "platform/sjis.h"
#include "platform/text_screen.h"
#include "platform/video.h"

namespace platform {
namespace {

constexpr int cell_width = 8;
constexpr int cell_height = 16;
constexpr int graphics_text_rows = screen_height / cell_height;  // 30
constexpr int shown_band_rows = 5;
constexpr uint8_t default_attribute = 0x07;

// A cell keeps its byte; a lead byte and the trail byte after it form one double-width glyph.
enum class CellKind : uint8_t { Single, Lead, Trail };

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = default_attribute;  // background in bits 4..6, foreground in bits 0..3
    CellKind kind = CellKind::Single;
    bool operator==(const Cell&) const = default;
};

using Row = std::array<Cell, text_columns>;

// ANSI colour n (30 + n, 40 + n) as a VGA colour index.
// clang-format off
constexpr std::array<uint8_t, 8> ansi_to_vga = {
//  black red green yellow blue magenta cyan white
    0,    4,  2,    6,     1,   5,      3,   7,
};
// clang-format on

std::array<Row, text_rows> text_screen;
std::array<Row, graphics_text_rows> graphics_text;

int cursor_column = 1, cursor_row = 1;
bool cursor_shown = true;
int saved_column = 1, saved_row = 1;
int foreground = 7, background = 0;
bool bold = false;
// The cell of the last byte written when it was a Shift-JIS lead byte waiting for its trail.
struct PendingLead {
    bool active = false;
    int column = 0, row = 0;
};
PendingLead pending_lead;
// Set when output changed a cell or a pixel; rewriting the same text leaves the screen settled.
bool screen_changed = false;

enum class ParseState { Text, Escape, Csi };
ParseState parse_state = ParseState::Text;
std::string csi_parameters;

int row_count() { return graphics_mode() ? graphics_text_rows : text_rows; }

// Row `row` (from 1) of the screen shown.
Row& shown_row(int row) {
    auto r = static_cast<size_t>(row - 1);
    return graphics_mode() ? graphics_text[r] : text_screen[r];
}

// Cell `col` (from 0) of a row.
const Cell& cell_at(const Row& row, int col) { return row[static_cast<size_t>(col)]; }

uint8_t current_attribute() {
    return static_cast<uint8_t>(background << 4 | (foreground | (bold ? 8 : 0)));
}

// Pixels of scan line `line` of cell `col` (0-based), bit 7 leftmost; halves of a broken pair
// show blank.
uint8_t glyph_line(const Row& row, int col, int line) {
    const Cell& c = cell_at(row, col);
    switch (c.kind) {
    case CellKind::Single: {
        const uint8_t* g = fonts::single_glyph16(c.ch);
        return g ? g[line] : 0;
    }
    case CellKind::Lead:
        if (col + 1 < text_columns && cell_at(row, col + 1).kind == CellKind::Trail)
            return static_cast<uint8_t>(fonts::dbcs_glyph(c.ch, cell_at(row, col + 1).ch)[line] >>
                                        8);
        return 0;
    case CellKind::Trail:
        if (col > 0 && cell_at(row, col - 1).kind == CellKind::Lead)
            return static_cast<uint8_t>(fonts::dbcs_glyph(cell_at(row, col - 1).ch, c.ch)[line] &
                                        0xFF);
        return 0;
    }
    return 0;
}

// Paints a cell of the graphics text grid into the framebuffer, background included.
void paint_graphics_cell(int row, int col) {
    const Row& cells = graphics_text[static_cast<size_t>(row - 1)];
    uint8_t attr = cell_at(cells, col - 1).attr;
    uint8_t fg = attr & 15, bg = attr >> 4 & 7;
    uint8_t* fb = framebuffer();
    for (int line = 0; line < cell_height; ++line) {
        uint8_t bits = glyph_line(cells, col - 1, line);
        size_t y = static_cast<size_t>((row - 1) * cell_height + line);
        uint8_t* pixel = fb + y * screen_width + (col - 1) * cell_width;
        for (int x = 0; x < cell_width; ++x) {
            uint8_t colour = (bits & (0x80 >> x)) ? fg : bg;
            if (pixel[x] != colour) {
                pixel[x] = colour;
                screen_changed = true;
            }
        }
    }
}

void set_cell(Cell& cell, const Cell& value) {
    if (cell == value) return;
    cell = value;
    screen_changed = true;
}

// Stores a byte in a cell of the shown screen. A double-width pair that loses one half has its
// other half blanked, so no half glyph is left behind. Over graphics, the cells that changed
// are painted (the lead cell too when a trail byte completes its glyph).
void store_cell(int col, int row, uint8_t ch, uint8_t attr, CellKind kind) {
    Row& cells = shown_row(row);
    size_t i = static_cast<size_t>(col - 1);
    bool left_changed = kind == CellKind::Trail, right_changed = false;
    // A lead byte over a lead byte keeps the old trail until its own trail arrives (see
    // drop_pending_lead), so rewriting the same text changes nothing on the way.
    if (cells[i].kind == CellKind::Lead && kind != CellKind::Lead && i + 1 < cells.size() &&
        cells[i + 1].kind == CellKind::Trail) {
        set_cell(cells[i + 1], {' ', cells[i + 1].attr, CellKind::Single});
        right_changed = true;
    }
    if (cells[i].kind == CellKind::Trail && kind != CellKind::Trail && i > 0 &&
        cells[i - 1].kind == CellKind::Lead) {
        set_cell(cells[i - 1], {' ', cells[i - 1].attr, CellKind::Single});
        left_changed = true;
    }
    set_cell(cells[i], {ch, attr, kind});
    if (graphics_mode()) {
        paint_graphics_cell(row, col);
        if (left_changed && col > 1) paint_graphics_cell(row, col - 1);
        if (right_changed) paint_graphics_cell(row, col + 1);
    }
}

void clear_rows(auto& rows) {
    for (Row& r : rows)
        for (Cell& c : r) set_cell(c, Cell{});
}

void scroll_text_screen() {
    for (size_t r = 1; r < text_screen.size(); ++r)
        for (size_t c = 0; c < text_screen[r].size(); ++c)
            set_cell(text_screen[r - 1][c], text_screen[r][c]);
    for (Cell& c : text_screen.back()) set_cell(c, Cell{});
}

// Marks the screen changed when output changed it, or moved the cursor it shows.
void finish_change(TextCursor before) {
    TextCursor now = text_cursor();
    bool cursor_moved =
        now.column != before.column || now.row != before.row || now.visible != before.visible;
    if (screen_changed || (!graphics_mode() && (now.visible || before.visible) && cursor_moved))
        mark_dirty();
    screen_changed = false;
}

// A line feed: the next row; the text screen scrolls at its last row, the graphics grid stays.
void line_feed() {
    if (cursor_row < row_count()) {
        ++cursor_row;
    } else if (!graphics_mode()) {
        scroll_text_screen();
    }
}

// A lead byte that gets no trail byte: an old trail byte still after it loses its pair.
void drop_pending_lead() {
    if (!pending_lead.active) return;
    pending_lead.active = false;
    if (pending_lead.column >= text_columns) return;
    Cell& next = shown_row(pending_lead.row)[static_cast<size_t>(pending_lead.column)];
    if (next.kind != CellKind::Trail) return;
    set_cell(next, {' ', next.attr, CellKind::Single});
    if (graphics_mode()) paint_graphics_cell(pending_lead.row, pending_lead.column + 1);
}

void put_character(uint8_t ch) {
    CellKind kind = CellKind::Single;
    if (pending_lead.active && fonts::is_sjis_trail(ch)) {
        kind = CellKind::Trail;
        pending_lead.active = false;
    } else {
        drop_pending_lead();
        if (fonts::is_sjis_lead(ch)) {
            kind = CellKind::Lead;
            pending_lead = {true, cursor_column, cursor_row};
        }
    }
    store_cell(cursor_column, cursor_row, ch, current_attribute(), kind);
    if (++cursor_column > text_columns) {
        cursor_column = 1;
        line_feed();
    }
}

// A parameter larger than any the console acts on; longer digit strings stop growing here
// (bytes read from func.krv reach the console too, so the digits can be any number).
constexpr int parameter_cap = 10000;

// Numeric parameters of a control sequence; empty ones are 0.
std::vector<int> parameters() {
    std::vector<int> values{0};
    for (char c : csi_parameters) {
        if (c == ';') {
            values.push_back(0);
        } else if (c >= '0' && c <= '9') {
            values.back() = std::min(values.back() * 10 + (c - '0'), parameter_cap);
        }
    }
    return values;
}

void select_graphic_rendition() {
    for (int p : parameters()) {
        if (p == 0) {
            foreground = 7;
            background = 0;
            bold = false;
        } else if (p == 1) {
            bold = true;
        } else if (p >= 30 && p <= 37) {
            foreground = ansi_to_vga[static_cast<size_t>(p - 30)];
        } else if (p >= 40 && p <= 47) {
            background = ansi_to_vga[static_cast<size_t>(p - 40)];
        }
    }
}

void erase_to_end_of_line() {
    for (int c = cursor_column; c <= text_columns; ++c)
        store_cell(c, cursor_row, ' ', current_attribute(), CellKind::Single);
}

void control_sequence(char final_byte) {
    switch (final_byte) {
    case 'm':
        select_graphic_rendition();
        break;
    case 's':
        saved_column = cursor_column;
        saved_row = cursor_row;
        break;
    case 'u':
        cursor_column = saved_column;
        cursor_row = std::min(saved_row, row_count());
        break;
    case 'K':
        erase_to_end_of_line();
        break;
    case 'D':
        cursor_column = std::max(1, cursor_column - std::max(1, parameters().front()));
        break;
    default:
        break;
    }
}

void put_byte(uint8_t b) {
    switch (parse_state) {
    case ParseState::Escape:
        if (b == '[') {
            parse_state = ParseState::Csi;
            csi_parameters.clear();
            return;
        }
        parse_state = ParseState::Text;
        break;
    case ParseState::Csi:
        if (b >= 0x40 && b <= 0x7E) {
            parse_state = ParseState::Text;
            drop_pending_lead();
            control_sequence(static_cast<char>(b));
        } else {
            csi_parameters.push_back(static_cast<char>(b));
        }
        return;
    case ParseState::Text:
        break;
    }
    switch (b) {
    case 0x1B:
        parse_state = ParseState::Escape;
        return;
    case '\n':
        cursor_column = 1;
        line_feed();
        break;
    case '\r':
        cursor_column = 1;
        break;
    case '\b':
        cursor_column = std::max(1, cursor_column - 1);
        break;
    case '\a':
        break;
    case '\t':
        do put_character(' ');
        while ((cursor_column - 1) % 8 != 0);
        break;
    default:
        put_character(b);
        return;
    }
    drop_pending_lead();
}

bool echo_without_display = true;

// All console output passes here; until a display is open it also reaches the real stdout,
// unless the echo was turned off.
void console_write(const char* text, size_t length) {
    TextCursor before = text_cursor();
    for (size_t i = 0; i < length; ++i) put_byte(static_cast<uint8_t>(text[i]));
    finish_change(before);
    if (!display_open() && echo_without_display) {
        std::fwrite(text, 1, length, stdout);
        std::fflush(stdout);
    }
}

}  // namespace

void set_console_echo(bool on) { echo_without_display = on; }

TextCursor text_cursor() { return {cursor_column, cursor_row, cursor_shown}; }

void draw_text_screen(uint8_t* image, bool cursor_on) {
    constexpr int source_height = text_rows * cell_height;  // 400 lines, shown over 480
    for (int y = 0; y < screen_height; ++y) {
        int source = y * source_height / screen_height;
        int row = source / cell_height, line = source % cell_height;
        const Row& cells = text_screen[static_cast<size_t>(row)];
        uint8_t* out = image + static_cast<size_t>(y) * screen_width;
        for (int col = 0; col < text_columns; ++col) {
            uint8_t attr = cell_at(cells, col).attr;
            uint8_t fg = attr & 15, bg = attr >> 4 & 7;
            bool underline =
                cursor_on && line >= 14 && col == cursor_column - 1 && row == cursor_row - 1;
            uint8_t bits = underline ? 0xFF : glyph_line(cells, col, line);
            for (int x = 0; x < cell_width; ++x)
                out[col * cell_width + x] = (bits & (0x80 >> x)) ? fg : bg;
        }
    }
}

void console_mode_set(bool graphics) {
    if (graphics) {
        clear_rows(graphics_text);
    } else {
        clear_rows(text_screen);
    }
    cursor_column = cursor_row = 1;
    cursor_shown = true;
    pending_lead.active = false;
    screen_changed = false;
}

std::string console_row_text(int row) {
    if (row < 1 || row > row_count()) return {};
    const Row& cells = shown_row(row);
    std::string bytes;
    for (int col = 0; col < text_columns; ++col) {
        const Cell& c = cell_at(cells, col);
        if (c.kind == CellKind::Lead && col + 1 < text_columns &&
            cell_at(cells, col + 1).kind == CellKind::Trail) {
            bytes += static_cast<char>(c.ch);
            bytes += static_cast<char>(cell_at(cells, ++col).ch);
        } else if (c.kind == CellKind::Single && fonts::single_glyph16(c.ch)) {
            bytes += static_cast<char>(c.ch);
        } else {
            bytes += ' ';
        }
    }
    bytes.erase(bytes.find_last_not_of(' ') + 1);
    return sjis_to_utf8(bytes);
}

int console_rows_shown() { return graphics_mode() ? shown_band_rows : text_rows; }

}  // namespace platform

void gotoxy(int column, int row) {
    if (column < 1 || column > platform::text_columns || row < 1 || row > platform::row_count())
        return;
    platform::TextCursor before = platform::text_cursor();
    platform::cursor_column = column;
    platform::cursor_row = row;
    platform::drop_pending_lead();
    platform::finish_change(before);
}

int wherex() { return platform::cursor_column; }

int wherey() { return platform::cursor_row; }

int con_printf(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        std::vector<char> text(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        platform::console_write(text.data(), static_cast<size_t>(length));
    }
    va_end(again);
    return length;
}

void con_puts(const char* text) {
    con_fputs(text);
    platform::console_write("\n", 1);
}

void con_fputs(const char* text) { platform::console_write(text, std::strlen(text)); }

void con_putc(int c) {
    char ch = static_cast<char>(c);
    platform::console_write(&ch, 1);
}

void clrscr() {
    platform::TextCursor before = platform::text_cursor();
    platform::clear_rows(platform::text_screen);
    platform::cursor_column = platform::cursor_row = 1;
    platform::drop_pending_lead();
    platform::finish_change(before);
}

void bios_set_cursor_shape(int start, [[maybe_unused]] int end) {
    platform::TextCursor before = platform::text_cursor();
    platform::cursor_shown = (start & 0x20) == 0;
    platform::finish_change(before);
}
