// Randomised test of the formula compiler: every text a user can type either compiles into
// well-formed postfix code or is refused with one of the compiler's messages.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "formula/compiler.h"
#include "formula/params.h"
#include "platform/console.h"
#include "support/formula_texts.h"
#include "support/in_process.h"

namespace {

// Feeds 100000 generated texts through adjfunc and then the compiler, and checks the whole outcome
// of each. Both buffers are filled with marker values beforehand, so a missing terminator or a
// stray write shows up. A refusal must show a known message and leave the code buffer alone, while
// an acceptance must fill exactly entries 1 to count.
constexpr double untouched = 7777.0;

const std::set<std::string> messages = {
    "Over INMAX character. Push any key!!",
    "Wrong function end.Push any key!!",
    "'(' is necessary after '{'.Push any key!!",
    "First item number is Minus!!.Push any key!!",
    "A numeral is too long. Push any key!!",
    "A numeral is over 999. Push any key!!",
    "Wrong character. Push any key!!",
    "Wrong parenthesis.Push any key!!",
    "Wrong FRACTAL parameter.Push any key!!",
    "']' or '>' is necessary.Push any key!!",
    "Long LIMIT number.Push any key!!",
    "Wrong LIMIT number.Push any key!!",
    "Long parameter.Push any key!!",
    "Wrong color number. Push any key!!",
    "Wrong number N1. Push any key!!",
    "Wrong number N2. Push any key!!",
    "Wrong number N3. Push any key!!",
};

// A literal passes on range alone, so 0.5 is accepted. Anything else must be a whole number inside
// one of two opcode ranges: -3.5 truncates to -3, differs, and is rejected.
bool is_postfix_entry(double e) {
    if (e >= 0.0 && e <= 999.0) return true;
    const int code = static_cast<int>(e);
    if (code != e) return false;
    return (code >= op::ADD && code <= op::LOG) || (code >= op::X && code <= op::CNJ);
}

TEST(FormulaFuzz, EveryTypedTextCompilesOrIsRefused) {
    formula_texts::TextGenerator generator(20240601u);
    std::array<char, FUNCMAX + 8> func;
    std::array<double, POLMAX> polish;
    int refused = 0, accepted = 0;
    std::set<std::string> seen;
    for (int round = 0; round < 100000; ++round) {
        const std::string typed = generator.next();
        SCOPED_TRACE(typed);
        // With no zero byte beforehand, strnlen stays below FUNCMAX only if adjfunc wrote a
        // terminator. The last eight bytes are guards against overrun.
        func.fill('#');
        adjfunc(typed.c_str(), func.data());
        ASSERT_LT(strnlen(func.data(), FUNCMAX), static_cast<std::size_t>(FUNCMAX));
        for (std::size_t i = FUNCMAX; i < func.size(); ++i) ASSERT_EQ(func[i], '#');

        polish.fill(untouched);
        const in_process::Compiled c = in_process::compile_normalised(
            func.data(), polish.data(), static_cast<int16_t>(round % 3));
        const int16_t count = c.count;

        ASSERT_EQ(c.key_taken, c.funcerr == 1);
        if (c.funcerr == 1) {
            ++refused;
            ASSERT_EQ(count, 1);
            const std::string row = platform::console_row_text(12);
            // The message starts at column 29, behind blanks only.
            ASSERT_EQ(row.substr(0, 29), std::string(29, ' '));
            ASSERT_TRUE(messages.count(c.message)) << row;
            ASSERT_EQ(row.substr(29), c.message);
            seen.insert(c.message);
            for (double entry : polish) ASSERT_EQ(entry, untouched);
            continue;
        }
        ++accepted;
        ASSERT_GE(count, 0);
        // Entries are counted from 1, so count may reach POLMAX - 1 at most.
        ASSERT_LT(count, POLMAX);
        ASSERT_EQ(polish[0], untouched);
        // The two entries after SERIES_START are exempt from the check. The i >= 2 test keeps the
        // index from going below 0.
        for (int i = 1; i <= count; ++i)
            ASSERT_TRUE(is_postfix_entry(polish[i]) || polish[i - 1] == op::SERIES_START ||
                        (i >= 2 && polish[i - 2] == op::SERIES_START))
                << "entry " << i << " = " << polish[i];
        for (int i = count + 1; i < POLMAX; ++i) ASSERT_EQ(polish[i], untouched);
        const std::set<int> kinds = {0, 1, 2, 3, 6, 7, 8, 9};
        ASSERT_TRUE(kinds.count(FRACTAL));
        // These two kinds carry no formula, hence no code.
        if (FRACTAL == 1 || FRACTAL == 2) {
            ASSERT_EQ(count, 0);
        }
    }
    RecordProperty("refused", refused);
    RecordProperty("accepted", accepted);
    // The generator must exercise both outcomes in earnest.
    EXPECT_GT(refused, 20000);
    EXPECT_GT(accepted, 20000);
    // A message that no text provoked would otherwise go untested unnoticed.
    for (const std::string& m : messages) EXPECT_TRUE(seen.count(m)) << "never shown: " << m;
}

}  // namespace
