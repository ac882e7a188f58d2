// Writes the seed corpora of the fuzz targets at build time: the built-in formulas and the
// strings of the formula tests, the built-in history as func.krv with some odd bytes, every
// input-screen message in both languages with the program's escapes, the input scripts the
// end-to-end tests write, and the formulas again with points for the differential target.
//
// Usage: fuzz_make_seeds OUT_DIR FORMULA_TEST_SOURCE... -- SCRIPT_TEST_SOURCE...
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "services/history.h"
#include "services/messages.h"
#include "services/state.h"

namespace {

namespace fs = std::filesystem;

class Corpus {
public:
    Corpus(const fs::path& root, const char* name) : dir_(root / name) {
        fs::create_directories(dir_);
    }
    void add(const std::string& bytes) {
        char name[16];
        std::snprintf(name, sizeof name, "seed-%04d", count_++);
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }

private:
    fs::path dir_;
    int count_ = 0;
};

// The string literals of a C++ source, with their escapes resolved (adjacent literals are
// kept apart; raw strings and character literals are skipped).
std::vector<std::string> string_literals(const std::string& source) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\'') {
            i = source.find('\'', i + (source[i + 1] == '\\' ? 3 : 2));
            if (i == std::string::npos) break;
            continue;
        }
        if (source[i] != '"' || (i > 0 && source[i - 1] == 'R')) continue;
        std::string text;
        for (++i; i < source.size() && source[i] != '"'; ++i) {
            if (source[i] != '\\') {
                text.push_back(source[i]);
                continue;
            }
            const char c = source[++i];
            if (c == 'n')
                text.push_back('\n');
            else if (c == 'r')
                text.push_back('\r');
            else if (c == 't')
                text.push_back('\t');
            else if (c == '0')
                text.push_back('\0');
            else if (c == 'x') {
                std::size_t used = 0;
                text.push_back(static_cast<char>(std::stoi(source.substr(i + 1, 2), &used, 16)));
                i += used;
            } else
                text.push_back(c);
        }
        found.push_back(text);
    }
    return found;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool looks_like_script(const std::string& text) {
    return text.find('\n') != std::string::npos &&
           (text.rfind("key ", 0) == 0 || text.rfind("text ", 0) == 0 ||
            text.find("\nkey ") != std::string::npos || text.find("\ntext ") != std::string::npos);
}

// func.krv as a save of the built-in history writes it.
std::string builtin_file() {
    std::string bytes;
    for (const char* formula : builtin_formulas) bytes.append(formula).push_back('\0');
    bytes.append(52, '\0');
    return bytes;
}

void formula_seeds(Corpus& corpus, const std::vector<std::string>& quoted) {
    // Byte 0 0 and byte 1 0: the text as typed, no extension.
    for (const char* formula : builtin_formulas) corpus.add(std::string(2, '\0') + formula);
    for (const std::string& text : quoted) {
        if (!text.empty() && text.size() < 119 && text.find_first_of("\n\0", 0, 2) == text.npos)
            corpus.add(std::string(2, '\0') + text);
    }
    // Bodies under each header wrapper and option of the target.
    for (int pick = 1; pick < 16; ++pick) {
        const char header = static_cast<char>(pick | (pick << 4));
        corpus.add(std::string{header, 0} + "z*z+u");
        corpus.add(std::string{header, 1} + "x*y-{(1)(3)(k*x)}");
        corpus.add(std::string{header, 2} + "z-(z*z*z-1)/(3*z*z)");
    }
}

// A value of the differential target's point list: a fixed-point value (tag 0) or the raw
// bytes of a double (tag 1).
void add_fixed(std::string& bytes, double v) {
    const auto fixed = static_cast<uint16_t>(static_cast<int16_t>(v * 4096.0));
    bytes += {'\0', static_cast<char>(fixed & 0xFF), static_cast<char>(fixed >> 8)};
}
void add_raw(std::string& bytes, double v) {
    char raw[sizeof v];
    std::memcpy(raw, &v, sizeof v);
    bytes.push_back('\1');
    bytes.append(raw, sizeof raw);
}

// Each formula with the differential target's six setting bytes and a few points (z, u): inside
// and outside the unit circle, on the axes, and with an infinity, a NaN, a huge and a tiny part.
void differential_seeds(Corpus& corpus, const std::vector<std::string>& quoted) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::string points;
    for (const double v : {0.0, 0.0, -0.75, 0.125, 0.5, -0.5, 0.25, 0.0, -2.0, 1.0, 1.0, -1.0})
        add_fixed(points, v);
    for (const double v : {1e300, -0.0, inf, 0.5, nan, 1.0, 5e-324, 1e-300}) add_raw(points, v);
    const auto add = [&](const std::string& text, int pick) {
        const std::string settings{static_cast<char>(pick * 0x25),   static_cast<char>(pick * 7),
                                   static_cast<char>(9 + pick * 11), static_cast<char>(0x48 + pick),
                                   static_cast<char>(24 + pick),     static_cast<char>(pick)};
        corpus.add(settings + text + '\0' + points);
    };
    int pick = 0;
    for (const char* formula : builtin_formulas) add(formula, pick++);
    for (const std::string& text : quoted) {
        if (!text.empty() && text.size() < 119 && text.find_first_of("\n\0", 0, 2) == text.npos)
            add(text, pick++);
    }
    for (const char* body :
         {"z*z+u", "z-(z*z*z-1)/(3*z*z)", "sin(z)/u+z^3", "sqrt(z)*abs(u)-cnj(z)"})
        for (int header = 0; header < 8; ++header) add(body, header);
}

void history_seeds(Corpus& corpus) {
    const std::string builtins = builtin_file();
    corpus.add(builtins);
    corpus.add(std::string("x+\r1") + '\0' + "sin(x)" + '\0' + '\x1a' + "tail");
    corpus.add(std::string("(x-2)^2") + '\0' + "cos(x)" + '\xff' + "rest");
    corpus.add(std::string(130, 'x') + '\0' + "1/x");
    corpus.add(builtins.substr(0, 300));
}

void console_seeds(Corpus& corpus) {
    const std::array<std::string, 7> escapes = {
        "\x1b[1m", "\x1b[0m", "\x1b[31m", "\x1b[1;36m", "\x1b[K", "\x1b[s\x1b[K\x1b[1D", "\x1b[u"};
    for (int language = 0; language <= 1; ++language) {
        EGAVGA = language;
        for (int m = 0; m <= static_cast<int>(Msg::just_a_moment); ++m) {
            const std::string text = message(static_cast<Msg>(m));
            const std::string mode{static_cast<char>(m % 8), static_cast<char>(1 + m * 9),
                                   static_cast<char>(1 + m % 5)};
            corpus.add(mode + escapes[static_cast<std::size_t>(m) % escapes.size()] + text +
                       escapes[(static_cast<std::size_t>(m) + 3) % escapes.size()] + text);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: fuzz_make_seeds OUT_DIR FORMULA_TEST_SOURCE... -- "
                     "SCRIPT_TEST_SOURCE...\n";
        return 2;
    }
    const fs::path root = argv[1];
    fs::remove_all(root);
    // The strings of the formula tests, and those of the tests that write input scripts.
    std::vector<std::string> formulas, quoted;
    bool scripts = false;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--") {
            scripts = true;
            continue;
        }
        for (std::string& text : string_literals(read_file(argv[i])))
            (scripts ? quoted : formulas).push_back(text);
    }

    Corpus formula(root, "formula_pipeline");
    formula_seeds(formula, formulas);
    Corpus differential(root, "batch_differential");
    differential_seeds(differential, formulas);
    Corpus history(root, "history_file");
    history_seeds(history);
    Corpus console(root, "console_output");
    console_seeds(console);
    Corpus script(root, "input_script");
    for (const std::string& text : quoted) {
        if (looks_like_script(text)) script.add(text);
    }
    return 0;
}
