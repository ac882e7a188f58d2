// The screen fonts, generated at build time (tools/fontgen): 8x8 and 8x16 ASCII glyphs and the
// Japanese glyphs of every Shift-JIS code, with the helpers that find a code's glyph.
#pragma once
#include <cstdint>

namespace platform::fonts {

constexpr int ascii_first = 0x20;  // the tables hold U+0020..U+007E
constexpr int ascii_count = 0x7F - ascii_first;
constexpr int kana_first = 0xA1;  // half-width katakana 0xA1..0xDF
constexpr int kana_count = 0xE0 - kana_first;
constexpr int dbcs_leads = 60;    // 0x81..0x9F, 0xE0..0xFC
constexpr int dbcs_trails = 188;  // 0x40..0x7E, 0x80..0xFC
constexpr int dbcs_codes = dbcs_leads * dbcs_trails;

// Rows top to bottom, bit 7 the leftmost pixel.
extern const uint8_t vga8[ascii_count][8];
extern const uint8_t vga16[ascii_count][16];
extern const uint8_t kana16[kana_count][16];
// Glyph number of each double-byte code (lead index * dbcs_trails + trail index); glyph 0 is
// the box shown for codes without a glyph. Glyph rows have bit 15 as the leftmost pixel.
extern const uint16_t dbcs_index[dbcs_codes];
extern const int dbcs_glyph_count;
extern const uint16_t dbcs_glyphs[][16];

constexpr bool is_sjis_lead(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr bool is_sjis_trail(uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}
constexpr bool is_halfwidth_kana(uint8_t b) {
    return b >= kana_first && b < kana_first + kana_count;
}

// The 16x16 glyph of a lead and trail byte (both valid).
inline const uint16_t* dbcs_glyph(uint8_t lead, uint8_t trail) {
    int li = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
    int ti = trail <= 0x7E ? trail - 0x40 : trail - 0x80 + 63;
    return dbcs_glyphs[dbcs_index[li * dbcs_trails + ti]];
}

// The 8x16 glyph of a single byte: ASCII or half-width katakana; nullptr for a blank cell.
inline const uint8_t* single_glyph16(uint8_t b) {
    if (b >= ascii_first && b < ascii_first + ascii_count) return vga16[b - ascii_first];
    if (is_halfwidth_kana(b)) return kana16[b - kana_first];
    return nullptr;
}

}  // namespace platform::fonts
