// The key help of the view loop, one table per message language, and its display (disp_hlp).
#include <array>

#include "graph/panel.h"
#include "platform/console.h"
#include "platform/sjis.h"
#include "services/state.h"

namespace {

struct HelpText {
    std::array<const char*, 4> lines;  // rows 1 to 4 from column 1; Japanese as UTF-8
    int back_row;                      // row of "'H':back" at column 70
};

// clang-format off
constexpr HelpText help_english = {{
    "'W':Magnify Y scale. 'S':Reduce Y scale. 'D':Magnify X. 'A':Reduce X.",
    "'(Ctrl+)U':Magnify '(Ctrl+)J':Reduce '(Ctrl+)Arrow':Move origin.",
    "'L':Amend a functional formula 'N':Next X value 'Esc':Finish",
    "'M':Shift to (Display coordinate only). And back.",
}, 3};

constexpr HelpText help_japanese = {{
    "・'W':Y方向拡大　'S':Y方向縮小  'D':X方向拡大  'A':X方向縮小",
    "・'(Ctrl+)U':拡大　'(Ctrl+)J':縮小　'(Ctrl+)矢印ｷｰ':原点を移動",
    "・'L':関数式の修正　'N':ｘ座標値更新  'C':FUNC.KRV 保存",
    "・'M'：座標軸高速移動ﾓｰﾄﾞ移行,解除　'Esc':END",
}, 1};
// clang-format on

}  // namespace

void disp_hlp() {
    const bool english = EGAVGA == 1;
    const HelpText& help = english ? help_english : help_japanese;
    for (int row = 0; row < 4; ++row) {
        gotoxy(1, row + 1);
        con_fputs(english ? help.lines[row] : platform::sjis(help.lines[row]));
    }
    gotoxy(70, help.back_row);
    con_fputs("'H':back");
}
