// adjfunc: the character-level rewrite of a typed formula that makes series braces and
// leading minus signs explicit, bounded to the FUNCMAX-byte output buffer.
#include <cstddef>

#include "formula/compiler.h"

namespace {

// Writes into the output buffer; a character that no longer fits marks the result overlong.
class Output {
public:
    explicit Output(char* buffer) : buffer_(buffer) {}

    void put(char c) {
        if (length_ < capacity)
            buffer_[length_++] = c;
        else
            overflow_ = true;
    }
    void put(char c1, char c2) {
        put(c1);
        put(c2);
    }
    bool overflowed() const { return overflow_; }

    // Terminates the text; an overlong one ends in NORM_OVERFLOW so that repoland refuses it.
    void finish() {
        if (overflow_) buffer_[capacity - 1] = NORM_OVERFLOW;
        buffer_[length_] = '\0';
    }

private:
    static constexpr std::size_t capacity = FUNCMAX - 1;
    char* buffer_;
    std::size_t length_ = 0;
    bool overflow_ = false;
};

bool opens_group(char c) { return c == '(' || c == '[' || c == '{' || c == '<'; }

}  // namespace

void adjfunc(const char* adr1, char* adr2) {
    Output out(adr2);
    for (std::size_t i = 0; adr1[i] != '\0' && !out.overflowed(); ++i) {
        // A brace expands, and the character after it is handled in the same step without
        // being tested for a brace itself.
        if (adr1[i] == '{' || adr1[i] == '}') {
            if (adr1[i] == '{')
                out.put('(', '{');
            else
                out.put('}', ')');
            ++i;
            if (adr1[i] == '\0') break;
        }
        const char c = adr1[i];
        const bool negation = c == '-' && (i == 0 || opens_group(adr1[i - 1]));
        if (negation)
            out.put('0', '-');
        else
            out.put(c);
    }
    out.finish();
}
