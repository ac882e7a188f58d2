// Build-time generator of the screen fonts: reads the 8x8 and 8x16 VGA console fonts (PSF) and
// the Japanese unifont (.hex) and writes the glyph tables of platform/fonts.h as C++ source.
#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int ascii_first = 0x20;
constexpr int ascii_count = 0x7F - ascii_first;
constexpr int kana_first = 0xA1;
constexpr int kana_count = 0xE0 - kana_first;
constexpr int lead_count = 60;
constexpr int trail_count = 188;

using Glyph16 = std::array<uint16_t, 16>;  // 16x16, bit 15 leftmost
using Glyph8x16 = std::array<uint8_t, 16>;

// The glyphs of a console font, with the code points each glyph stands for.
struct PsfFont {
    int height = 0;
    std::vector<std::vector<uint8_t>> glyphs;
    std::map<uint32_t, int> by_code;
};

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
    return d.at(at) | d.at(at + 1) << 8 | d.at(at + 2) << 16 |
           static_cast<uint32_t>(d.at(at + 3)) << 24;
}

// Decodes one UTF-8 sequence at d[pos] (PSF2 Unicode tables), advancing pos.
uint32_t utf8_at(const std::vector<uint8_t>& d, size_t& pos) {
    uint8_t b = d.at(pos++);
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) cp = cp << 6 | (d.at(pos++) & 0x3F);
    return cp;
}

PsfFont parse_psf(const std::string& path, int width) {
    std::vector<uint8_t> d = read_file(path);
    PsfFont font;
    size_t count = 0, header = 0, charsize = 0;
    bool has_table = false, psf2 = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        count = (d[2] & 0x01) ? 512 : 256;
        has_table = (d[2] & 0x06) != 0;
        charsize = d[3];
        header = 4;
        font.height = d[3];
    } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572u) {
        psf2 = true;
        header = le32(d, 8);
        has_table = (le32(d, 12) & 1) != 0;
        count = le32(d, 16);
        charsize = le32(d, 20);
        font.height = static_cast<int>(le32(d, 24));
        if (le32(d, 28) != static_cast<uint32_t>(width))
            throw std::runtime_error(path + ": unexpected width");
    } else {
        throw std::runtime_error(path + ": not a PSF font");
    }
    if (charsize != static_cast<size_t>(font.height) * ((width + 7) / 8))
        throw std::runtime_error(path + ": unexpected glyph size");
    for (size_t g = 0; g < count; ++g) {
        auto first = d.begin() + static_cast<long>(header + g * charsize);
        font.glyphs.emplace_back(first, first + static_cast<long>(charsize));
    }
    size_t pos = header + count * charsize;
    if (!has_table) {
        for (size_t g = 0; g < count; ++g)
            font.by_code.emplace(static_cast<uint32_t>(g), static_cast<int>(g));
        return font;
    }
    // Each glyph's entry lists single code points, then (after a sequence marker) combining
    // sequences, which are skipped; the entry ends with a terminator.
    for (size_t g = 0; g < count && pos < d.size(); ++g) {
        bool in_sequence = false;
        while (pos < d.size()) {
            if (psf2) {
                uint8_t b = d[pos];
                if (b == 0xFF) {
                    ++pos;
                    break;
                }
                if (b == 0xFE) {
                    ++pos;
                    in_sequence = true;
                    continue;
                }
                uint32_t cp = utf8_at(d, pos);
                if (!in_sequence) font.by_code.emplace(cp, static_cast<int>(g));
            } else {
                uint32_t v = d.at(pos) | d.at(pos + 1) << 8;
                pos += 2;
                if (v == 0xFFFF) break;
                if (v == 0xFFFE) {
                    in_sequence = true;
                    continue;
                }
                if (!in_sequence) font.by_code.emplace(v, static_cast<int>(g));
            }
        }
    }
    return font;
}

// unifont .hex: "XXXX:" then 32 hex digits (8x16) or 64 (16x16).
std::map<uint32_t, std::string> parse_hex(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::map<uint32_t, std::string> glyphs;
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string bits = line.substr(colon + 1);
        while (!bits.empty() && (bits.back() == '\r' || bits.back() == ' ')) bits.pop_back();
        if (bits.size() != 32 && bits.size() != 64) continue;
        glyphs.emplace(static_cast<uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16)), bits);
    }
    return glyphs;
}

// A glyph of the hex font as 16x16; narrow (8x16) glyphs are centred.
Glyph16 to_glyph16(const std::string& bits) {
    Glyph16 g{};
    bool wide = bits.size() == 64;
    for (int row = 0; row < 16; ++row) {
        if (wide) {
            g[row] = static_cast<uint16_t>(std::stoul(bits.substr(row * 4, 4), nullptr, 16));
        } else {
            g[row] = static_cast<uint16_t>(std::stoul(bits.substr(row * 2, 2), nullptr, 16) << 4);
        }
    }
    return g;
}

// A glyph of the hex font as 8x16: narrow glyphs as they are, wide ones squeezed by OR-ing
// neighbouring column pairs.
Glyph8x16 to_glyph8(const std::string& bits) {
    Glyph8x16 g{};
    for (int row = 0; row < 16; ++row) {
        if (bits.size() == 32) {
            g[row] = static_cast<uint8_t>(std::stoul(bits.substr(row * 2, 2), nullptr, 16));
        } else {
            unsigned wide = static_cast<unsigned>(std::stoul(bits.substr(row * 4, 4), nullptr, 16));
            uint8_t narrow = 0;
            for (int c = 0; c < 8; ++c)
                if (wide >> (14 - 2 * c) & 3) narrow |= static_cast<uint8_t>(0x80 >> c);
            g[row] = narrow;
        }
    }
    return g;
}

constexpr Glyph16 box16 = {0x0000, 0x0000, 0x3FFC, 0x2004, 0x2004, 0x2004, 0x2004, 0x2004,
                           0x2004, 0x2004, 0x2004, 0x2004, 0x2004, 0x3FFC, 0x0000, 0x0000};
constexpr Glyph8x16 box8 = {0x00, 0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42,
                            0x42, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00, 0x00};

// Converts Shift-JIS bytes to one Unicode code point; 0 when they are not one valid character.
class SjisDecoder {
public:
    SjisDecoder() {
        for (const char* name : {"CP932", "SHIFT_JIS"}) {
            cd_ = iconv_open("UTF-32LE", name);
            if (cd_ != reinterpret_cast<iconv_t>(-1)) return;
        }
        throw std::runtime_error("iconv has no Shift-JIS converter");
    }
    ~SjisDecoder() { iconv_close(cd_); }
    SjisDecoder(const SjisDecoder&) = delete;
    SjisDecoder& operator=(const SjisDecoder&) = delete;

    uint32_t decode(const std::vector<char>& bytes) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::vector<char> in = bytes;
        char out[16];
        char* inp = in.data();
        size_t inleft = in.size();
        char* outp = out;
        size_t outleft = sizeof out;
        if (iconv(cd_, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1) || inleft != 0 ||
            outp - out != 4)
            return 0;
        return static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8 |
               static_cast<uint8_t>(out[2]) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(out[3])) << 24;
    }

private:
    iconv_t cd_;
};

int lead_byte(int index) { return index < 31 ? 0x81 + index : 0xE0 + (index - 31); }
int trail_byte(int index) { return index < 63 ? 0x40 + index : 0x80 + (index - 63); }

std::string hex2(unsigned v) {
    char s[8];
    std::snprintf(s, sizeof s, "0x%02X", v);
    return s;
}
std::string hex4(unsigned v) {
    char s[8];
    std::snprintf(s, sizeof s, "0x%04X", v);
    return s;
}

void emit_bytes(std::ostream& out, const std::vector<uint8_t>& bytes) {
    out << "    {";
    for (size_t i = 0; i < bytes.size(); ++i) out << (i ? "," : "") << hex2(bytes[i]);
    out << "},\n";
}

void emit_ascii(std::ostream& out, const PsfFont& font, const char* name, int height) {
    out << "const uint8_t " << name << "[ascii_count][" << height << "] = {\n";
    for (int c = ascii_first; c < ascii_first + ascii_count; ++c) {
        auto it = font.by_code.find(static_cast<uint32_t>(c));
        std::vector<uint8_t> rows(static_cast<size_t>(height), 0);
        if (it != font.by_code.end()) rows = font.glyphs[static_cast<size_t>(it->second)];
        rows.resize(static_cast<size_t>(height));
        emit_bytes(out, rows);
    }
    out << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: fontgen VGA8.psf VGA16.psf unifont_jp.hex out.cpp\n";
        return 2;
    }
    try {
        PsfFont vga8 = parse_psf(argv[1], 8);
        PsfFont vga16 = parse_psf(argv[2], 8);
        if (vga8.height != 8 || vga16.height != 16)
            throw std::runtime_error("unexpected font heights");
        std::map<uint32_t, std::string> hex = parse_hex(argv[3]);
        SjisDecoder decoder;

        std::ostringstream out;
        out << "// Generated by tools/fontgen from the VGA console fonts and unifont; do not "
               "edit.\n"
            << "#include \"platform/fonts.h\"\n\n"
            << "namespace platform::fonts {\n\n"
            << "// clang-format off\n";
        emit_ascii(out, vga8, "vga8", 8);
        emit_ascii(out, vga16, "vga16", 16);

        out << "const uint8_t kana16[kana_count][16] = {\n";
        for (int b = kana_first; b < kana_first + kana_count; ++b) {
            uint32_t cp = decoder.decode({static_cast<char>(b)});
            auto it = hex.find(cp);
            Glyph8x16 g = (cp != 0 && it != hex.end()) ? to_glyph8(it->second) : box8;
            emit_bytes(out, {g.begin(), g.end()});
        }
        out << "};\n\n";

        // Double-byte glyphs, each distinct bitmap once; glyph 0 is the box of missing codes.
        std::vector<Glyph16> glyphs{box16};
        std::map<Glyph16, int> glyph_number{{box16, 0}};
        std::vector<int> index;
        for (int li = 0; li < lead_count; ++li) {
            for (int ti = 0; ti < trail_count; ++ti) {
                uint32_t cp = decoder.decode(
                    {static_cast<char>(lead_byte(li)), static_cast<char>(trail_byte(ti))});
                auto it = cp ? hex.find(cp) : hex.end();
                if (it == hex.end()) {
                    index.push_back(0);
                    continue;
                }
                Glyph16 g = to_glyph16(it->second);
                auto [pos, added] = glyph_number.emplace(g, static_cast<int>(glyphs.size()));
                if (added) glyphs.push_back(g);
                index.push_back(pos->second);
            }
        }
        out << "const uint16_t dbcs_index[dbcs_codes] = {\n";
        for (size_t i = 0; i < index.size(); ++i)
            out << (i % trail_count == 0 ? "    " : "") << index[i] << ","
                << ((i + 1) % trail_count == 0 ? "\n" : "");
        out << "};\n\n";
        out << "const int dbcs_glyph_count = " << glyphs.size() << ";\n";
        out << "const uint16_t dbcs_glyphs[][16] = {\n";
        for (const Glyph16& g : glyphs) {
            out << "    {";
            for (size_t r = 0; r < g.size(); ++r) out << (r ? "," : "") << hex4(g[r]);
            out << "},\n";
        }
        out << "};\n"
            << "// clang-format on\n\n"
            << "}  // namespace platform::fonts\n";

        std::ofstream file(argv[4], std::ios::binary);
        file << out.str();
        if (!file) throw std::runtime_error(std::string("cannot write ") + argv[4]);
    } catch (const std::exception& e) {
        std::cerr << "fontgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
