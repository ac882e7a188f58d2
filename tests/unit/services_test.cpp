// Tests of the shell's console, keyboard and mouse services: key polling, row blanking, the
// end and backup questions, and the graphics pointers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/console.h"
#include "platform/host.h"
#include "platform/internal.h"
#include "platform/keyboard.h"
#include "platform/sjis.h"
#include "services/services.h"
#include "services/state.h"
#include "support/e2e.h"

namespace {

class Services : public ::testing::Test {
protected:
    void SetUp() override {
        key_clr();
        clrscr();
        EGAVGA = 1;
    }
    void TearDown() override {
        platform::close_display();
        unsetenv("FPLOT_VIDEO");
        unsetenv("FPLOT_INPUT");
        key_clr();
    }
    // The user's answers arrive through a headless input script, after the question's flush.
    void answer_with(const std::string& script) {
        platform::close_display();
        const std::string path = e2e::fresh_dir("services") + "/script.txt";
        e2e::write_file(path, script);
        setenv("FPLOT_VIDEO", "headless", 1);
        setenv("FPLOT_INPUT", path.c_str(), 1);
        std::string reason;
        ASSERT_TRUE(platform::open_display(reason)) << reason;
    }
};

TEST_F(Services, InkeyPeeksAndReportsOneWhenNoKeyWaits) {
    EXPECT_EQ(dos_inkey(), 1);
    platform::key_push(0x48E0);
    EXPECT_EQ(dos_inkey(), 0x48E0);
    EXPECT_EQ(dos_inkey(), 0x48E0);
    key_clr();
    EXPECT_EQ(dos_inkey(), 1);
    platform::key_push(0x1615);
    EXPECT_EQ(getkey_c(), 0x1615);
    EXPECT_EQ(dos_inkey(), 1);
}

TEST_F(Services, BlankingTouchesOnlyTheRowsAsked) {
    for (int row = 1; row <= 8; ++row) {
        gotoxy(1, row);
        con_fputs("text on this row");
    }
    blank_disp(4);
    for (int row = 1; row <= 4; ++row) EXPECT_EQ(platform::console_row_text(row), "") << row;
    EXPECT_EQ(platform::console_row_text(5), "text on this row");
    disp_blank(6, 7);
    EXPECT_EQ(platform::console_row_text(5), "text on this row");
    EXPECT_EQ(platform::console_row_text(6), "");
    EXPECT_EQ(platform::console_row_text(7), "");
    EXPECT_EQ(platform::console_row_text(8), "text on this row");
}

TEST_F(Services, EndQuestionTakesOnlyYesAsYes) {
    const std::pair<const char*, int> cases[] = {
        {"y", 1}, {"Y", 1}, {"n", 0}, {"Enter", 0}, {"Esc", 0}, {"a", 0},
    };
    for (const auto& [key, yes] : cases) {
        gotoxy(1, 5);
        con_fputs("below the band");
        platform::key_push(0x1579);  // typed before the question: flushed
        answer_with(std::string("key ") + key + "\n");
        EXPECT_EQ(owari(4), yes) << key;
        const std::string row2 = platform::console_row_text(2);
        if (yes) {
            EXPECT_EQ(row2, std::string(" Do you finish ? (y/n)") + key);
        } else {
            EXPECT_EQ(row2, "") << key;
        }
        EXPECT_EQ(platform::console_row_text(5), "below the band");
    }
}

TEST_F(Services, EndQuestionInJapanese) {
    EGAVGA = 0;
    answer_with("key y\n");
    EXPECT_EQ(owari(25), 1);
    EXPECT_EQ(platform::console_row_text(2), " プログラムを終わりますか？ (y/n)y");
}

TEST_F(Services, BackupQuestionTexts) {
    answer_with("key Y\nkey n\n");
    EXPECT_EQ(hozon(), 1);
    EXPECT_EQ(platform::console_row_text(2),
              " Do you save FUNC.KRV (FUNC.OLD will be lost.)? (y/n)Y");
    EGAVGA = 0;
    EXPECT_EQ(hozon(), 0);
    EXPECT_EQ(platform::console_row_text(2),
              " FUNC.KRV を保存しますか（現在の FUNC.OLD は失われます）？ (y/n)n");
}

TEST_F(Services, GraphicsPointersGoToTheDriverWithTheirHotSpot) {
    for (const uint16_t* image : {gc_Mouse_Image, gc_Mouse_cursor, stpf}) {
        for (int type : {0, 1}) {
            Set_gcCursor(7, 7, image, 1, 16, type);
            const platform::PointerState state = platform::pointer_state();
            EXPECT_EQ(state.hotx, 7);
            EXPECT_EQ(state.hoty, 7);
            for (int row = 0; row < 16; ++row) {
                EXPECT_EQ(state.screen_mask[row], image[row]);
                EXPECT_EQ(state.cursor_mask[row], image[16 + row]);
            }
        }
    }
    // The default pointer is a cross-hair: the middle row of its cursor mask spans the width.
    EXPECT_EQ(gc_Mouse_Image[16 + 7], 0xFC7E);
    EXPECT_EQ(stpf[7], 0x0381);
}

TEST_F(Services, MouseCalls) {
    EXPECT_NE(init_Mouse(), 0);
    EXPECT_EQ(show_Mousecursor(), 0);
    EXPECT_TRUE(platform::pointer_state().visible);
    EXPECT_EQ(hide_Mousecursor(), 0);
    EXPECT_FALSE(platform::pointer_state().visible);
    set_Mousecursor(320, 280);
    int button = -1, x = 0, y = 0;
    EXPECT_EQ(get_Mouseposition(&button, &x, &y), 0);
    EXPECT_EQ(std::make_tuple(x, y), std::make_tuple(320, 280));
}

}  // namespace
