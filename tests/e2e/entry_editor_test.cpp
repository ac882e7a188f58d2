// The formula line editor in the running program: the scrolling window, typing at the right
// edge, Backspace, Delete and the cursor keys, history browsing and insertion, the
// parenthesis check and the limit buffers, read from the console rows and the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/history.h"
#include "support/e2e.h"

namespace {

// The first key stops the opening picture's animation and is dropped with it.
constexpr const char* opening = "key Space\n";

std::string row(const std::vector<std::string>& rows, int n) {
    return n >= 1 && n <= static_cast<int>(rows.size()) ? rows[n - 1] : std::string();
}

std::string repeat(const std::string& line, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += line;
    return s;
}

// Runs the script after the opening and returns the rows of the dump it ends with.
std::vector<std::string> rows_after(const std::string& name, const std::string& keys,
                                    const std::string& func_krv = {}) {
    const auto dir = e2e::fresh_dir(name);
    if (!func_krv.empty()) e2e::write_file(dir + "/func.krv", func_krv);
    e2e::run_fplot(dir, std::string(opening) + keys + "dump rows.txt\n");
    return e2e::read_dump(dir + "/rows.txt");
}

const std::string digits70 = repeat("0123456789", 7);
const std::string entry14 = builtin_formulas[14];  // longer than the window
// The scroll offset after inserting entry 14 into an empty line: its end at the right edge.
const size_t scrolled = entry14.size() - 65;

// One line of keys and the y_1 line it leaves on row 3.
TEST(EntryEditor, EditingKeys) {
    struct Case {
        const char* name;
        std::string keys;
        std::string line;
    };
    const Case cases[] = {
        {"spaces are ignored", "text x ^ 2\n", " y_1=x^2"},
        {"insert before the cursor", "text x2\nkey Left\ntext ^\n", " y_1=x^2"},
        {"backspace removes left of the cursor", "text x^^2\nkey Left\nkey Backspace\n",
         " y_1=x^2"},
        {"backspace at the start clears the line",
         "text abc\nkey Left\nkey Left\nkey Left\nkey Backspace\n", " y_1="},
        {"backspace at the start then typing",
         "text abc\nkey Left\nkey Left\nkey Left\n"
         "key Backspace\ntext d\n",
         " y_1=d"},
        {"delete under the cursor", "text abc\nkey Left\nkey Left\nkey Delete\n", " y_1=ac"},
        {"keypad decimal point deletes too", "text abc\nkey Left\nkey Left\nkey 0x532E\n",
         " y_1=ac"},
        {"delete at the end does nothing", "text abc\nkey Delete\n", " y_1=abc"},
        {"right stops at the end",
         "text ab\nkey Left\nkey Left\nkey Right\nkey Right\n"
         "key Right\ntext c\n",
         " y_1=abc"},
        {"left stops at the start", "text b\nkey Left\nkey Left\nkey Left\ntext a\n", " y_1=ab"},
        {"keypad arrows move too", "text ac\nkey KpLeft\ntext b\nkey KpRight\ntext d\n",
         " y_1=abcd"},
        {"control keys are ignored", "text x\nkey CtrlA\nkey F10\nkey 0x0F09\n", " y_1=x"},
        {"typing at the right edge replaces the 66th character", "text " + digits70 + "\n",
         " y_1=" + digits70.substr(0, 65) + digits70.substr(69, 1)},
        {"a history entry scrolls the window to its end", repeat("key Down\n", 6) + "key F9\n",
         " y_1<" + entry14.substr(scrolled, 65)},
        // The insertion redraws 65 columns and erases nothing: the 66th column keeps the
        // character it showed before.
        {"an insertion redraws without erasing",
         "text " + digits70 + "\n" + repeat("key Left\n", 65) + "key F1\n",
         " y_1<" + (std::string(builtin_formulas[0]) + digits70.substr(0, 65) + "9").substr(15) +
             "9"},
        {"left at the first column scrolls back",
         repeat("key Down\n", 6) + "key F9\n" + repeat("key Left\n", 66),
         " y_1<" + entry14.substr(scrolled - 1, 66)},
        {"more text behind the window shows ...",
         repeat("key Down\n", 6) + "key F9\n" + repeat("key Left\n", 67),
         " y_1<" + entry14.substr(scrolled - 2, 66) + "..."},
        {"backspace in a scrolled first column cuts the text",
         repeat("key Down\n", 6) + "key F9\n" + repeat("key Left\n", 67) + "key Backspace\n",
         " y_1<"},
        {"right at the window's edge scrolls",
         repeat("key Down\n", 6) + "key F9\n" + repeat("key Left\n", 67) +
             repeat("key Right\n", 68),
         " y_1<" + entry14.substr(scrolled, 65)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = rows_after("keys", c.keys);
        EXPECT_EQ(row(rows, 3), c.line);
    }
}

// A long formula offered again on a new pass is shown unscrolled with "..." behind it.
TEST(EntryEditor, LongTextReopensUnscrolled) {
    const auto rows = rows_after("reopen", repeat("key Down\n", 6) + "key F9\nkey Esc\nkey n\n");
    EXPECT_EQ(row(rows, 3), " y_1=" + entry14.substr(0, 66) + "...");
}

TEST(EntryEditor, HistoryPanelScrollsWithinItsLimits) {
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += "e" + std::to_string(i) + '\0';
    struct Case {
        const char* name;
        std::string keys;
        std::string func_krv;
        std::string f1, f9;
    };
    const Case cases[] = {
        {"up at the top does nothing",
         "key Up\nkey CtrlUp\n",
         {},
         builtin_formulas[0],
         builtin_formulas[8]},
        {"down stops before an empty entry",
         repeat("key Down\n", 50),
         {},
         builtin_formulas[39],
         builtin_formulas[47]},
        {"down stops at 91 in a full history", repeat("key Down\n", 100), hundred, "e91", "e99"},
        {"up comes back to the top", repeat("key Down\n", 100) + repeat("key Up\n", 95), hundred,
         "e0", "e8"},
        {"cursor block and keypad arrows",
         "key Down\nkey KpDown\nkey KpUp\n",
         {},
         builtin_formulas[1],
         builtin_formulas[9]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = rows_after("panel", c.keys, c.func_krv);
        EXPECT_EQ(row(rows, 10), "F1:y=" + c.f1);
        EXPECT_EQ(row(rows, 18), "F9:y=" + c.f9);
    }
}

// Colour classes of text pixels: green text, and white (grey) text.
bool greenish(uint32_t c) {
    const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return g > 0x40 && g > 2 * r && g > 2 * b;
}
bool whitish(uint32_t c) {
    const int r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 0x40 && r == g && g == b;
}

// Whether any pixel of a console cell of a text-mode shot is of the class.
bool cell_has(const e2e::Image& shot, int column, int row_number, bool (*in_class)(uint32_t)) {
    const int top = (row_number - 1) * shot.height / 25, bottom = row_number * shot.height / 25;
    for (int y = top; y < bottom; ++y)
        for (int x = (column - 1) * 8; x < column * 8; ++x)
            if (in_class(shot.pixel(x, y))) return true;
    return false;
}

// F3 with the panel at entry 10 inserts entry 12 before the cursor, in green; the text behind
// it stays white and the cursor ends at the end of the line.
TEST(EntryEditor, FunctionKeyInsertsTheEntryInGreen) {
    const std::string entry12 = builtin_formulas[12];
    const auto dir = e2e::fresh_dir("green");
    e2e::run_fplot(dir, std::string(opening) + "text +1\nkey Left\nkey Left\n" +
                            repeat("key Down\n", 10) +
                            "key F3\nshot green.png\ndump rows.txt\n"
                            "text 2\ndump end.txt\n");
    const auto rows = e2e::read_dump(dir + "/rows.txt");
    EXPECT_EQ(row(rows, 3), " y_1=" + entry12 + "+1");
    EXPECT_EQ(row(rows, 10), std::string("F1:y=") + builtin_formulas[10]);
    EXPECT_EQ(row(rows, 12), std::string("F3:y=") + builtin_formulas[12]);
    EXPECT_EQ(row(e2e::read_dump(dir + "/end.txt"), 3), " y_1=" + entry12 + "+12");

    const auto shot = e2e::read_png(dir + "/green.png");
    ASSERT_EQ(shot.width, 640);
    const int first = 6, behind = first + static_cast<int>(entry12.size());
    EXPECT_TRUE(cell_has(shot, first, 3, greenish));
    EXPECT_FALSE(cell_has(shot, first, 3, whitish));
    EXPECT_TRUE(cell_has(shot, behind, 3, whitish));
    EXPECT_FALSE(cell_has(shot, behind, 3, greenish));
    EXPECT_TRUE(cell_has(shot, 2, 3, whitish)) << "the prompt stays white";
    EXPECT_TRUE(cell_has(shot, 1, 10, greenish)) << "the panel is green";
}

// An insertion is cut at the buffer's limit: 119 characters for a formula.
TEST(EntryEditor, InsertionStopsAtTheBufferLimit) {
    const std::string entry = builtin_formulas[14];
    const std::string text = (entry + entry).substr(0, 119);
    const auto dir = e2e::fresh_dir("limit119");
    e2e::run_fplot(dir, std::string(opening) + repeat("key Down\n", 6) +
                            "key F9\nkey F9\n"
                            "text q\nkey Enter\nkey Space\nkey Space\n"
                            "key Space\ndump rows.txt\n");
    // Enter redraws the line unscrolled; the text typed after the limit did not get in.
    const auto rows = e2e::read_dump(dir + "/rows.txt");
    EXPECT_EQ(row(rows, 3), " y_1=" + text.substr(0, 66) + "...");
}

TEST(EntryEditor, UnbalancedParenthesesAreReportedWithTheirCounts) {
    const auto dir = e2e::fresh_dir("parens");
    e2e::run_fplot(dir, std::string(opening) + "text (sin(x)\nkey Enter\ndump message.txt\n");
    const auto rows = e2e::read_dump(dir + "/message.txt");
    EXPECT_EQ(row(rows, 15), std::string(29, ' ') + "'(':2, ')':1 Push any key!!");
    for (int r : {10, 14, 16, 18}) EXPECT_EQ(row(rows, r), "") << "row " << r;
    EXPECT_EQ(row(rows, 3), " y_1=(sin(x)");
}

TEST(EntryEditor, EscAndEmptyEnterAbandonTheLine) {
    struct Case {
        const char* name;
        std::string keys;
    };
    const Case cases[] = {
        {"Esc with unbalanced text", "text sin(x\nkey Esc\n"},
        {"Enter on an empty line", "key Enter\n"},
        {"keypad Enter on an empty line", "key KpEnter\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = rows_after("abandon", c.keys);
        EXPECT_EQ(row(rows, 2), " Do you finish ? (y/n)");
        EXPECT_EQ(row(rows, 15), "") << "no parenthesis message";
    }
}

TEST(EntryEditor, LimitBuffersHoldSixCharacters) {
    const auto rows =
        rows_after("six",
                   "text x\nkey Enter\nkey y\ntext 1\nkey Enter\nkey Backspace\nkey Backspace\n"
                   "key Backspace\ntext -1234567\nkey Down\nkey F1\n");
    EXPECT_EQ(row(rows, 8), "Input minimum limit. a=-12345");
    EXPECT_EQ(row(rows, 10), "") << "no history panel for a limit";
}

// With the panel hidden, the function keys still insert history entries into a limit.
TEST(EntryEditor, LimitTakesHistoryEntriesWithoutAPanel) {
    const auto rows = rows_after("limit_history",
                                 "text x\nkey Enter\nkey y\ntext 1\nkey Enter\nkey Left\nkey Left\n"
                                 "key Left\nkey Backspace\nkey Down\nkey F1\n");
    EXPECT_EQ(row(rows, 8),
              "Input minimum limit. a=" + std::string(builtin_formulas[1]).substr(0, 6));
}

}  // namespace
