// Conversion between the UTF-8 of the source texts and the Shift-JIS the console holds
// (glibc iconv, code page 932 where it exists).
#include "platform/sjis.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

namespace platform {
namespace {

// One iconv conversion descriptor, opened once with the first charset name that iconv knows.
class Converter {
public:
    Converter(const char* to, const char* to_fallback, const char* from,
              const char* from_fallback) {
        cd_ = iconv_open(to, from);
        if (cd_ == invalid()) cd_ = iconv_open(to_fallback, from_fallback);
        if (cd_ == invalid())
            throw std::runtime_error("iconv cannot convert between UTF-8 and Shift-JIS");
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in`; a byte that cannot be converted becomes `replacement` and is skipped.
    std::string convert(const std::string& in, char replacement) {
        std::string out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string input = in;
        char* inp = input.data();
        size_t inleft = input.size();
        char buffer[256];
        while (inleft > 0) {
            char* outp = buffer;
            size_t outleft = sizeof buffer;
            size_t result = iconv(cd_, &inp, &inleft, &outp, &outleft);
            out.append(buffer, static_cast<size_t>(outp - buffer));
            if (result == static_cast<size_t>(-1) && errno != E2BIG) {
                out += replacement;
                ++inp;
                --inleft;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        char* outp = buffer;
        size_t outleft = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &outp, &outleft);
        out.append(buffer, static_cast<size_t>(outp - buffer));
        return out;
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t cd_;
};

Converter& to_sjis() {
    static Converter c("CP932", "SHIFT_JIS", "UTF-8", "UTF-8");
    return c;
}

Converter& from_sjis() {
    static Converter c("UTF-8", "UTF-8", "CP932", "SHIFT_JIS");
    return c;
}

}  // namespace

const char* sjis(const char* utf8) {
    // Converted texts by content (node storage keeps their c_str() valid for good), and the
    // last pointer each text came from, so repeated calls with the same literal are one lookup.
    static std::unordered_map<std::string, std::string> by_text;
    static std::unordered_map<const char*, const std::pair<const std::string, std::string>*>
        by_pointer;
    auto seen = by_pointer.find(utf8);
    if (seen != by_pointer.end() && seen->second->first == utf8)
        return seen->second->second.c_str();
    auto it = by_text.find(utf8);
    if (it == by_text.end()) it = by_text.emplace(utf8, to_sjis().convert(utf8, '?')).first;
    by_pointer[utf8] = &*it;
    return it->second.c_str();
}

std::string sjis_to_utf8(const std::string& sjis_bytes) {
    return from_sjis().convert(sjis_bytes, '?');
}

}  // namespace platform
