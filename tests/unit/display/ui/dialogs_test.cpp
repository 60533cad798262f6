// The message-box command's flags and answers, its input dialog, and the tray icon command, on
// compiled scripts against the headless host and window device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiled_vm_fixture.h"
#include "display/ui/dialogs.h"
#include "display/ui/menus.h"
#include "display/ui/tray.h"
#include "engine/base/error_codes.h"
#include "engine/base/host.h"
#include "tests/unit/display/ui/menu_fixture.h"
#include "tests/unit/layers/layer_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// From these cases: yesnocancel wins over okcancel and yesno wins over okcancel. Only default
// buttons 2 and 3 add a bit, so 1, 4 and -2 add none. Icons 1 to 4 give information, question,
// warning and error, while 0 and 5 give none.
TEST(MessageBoxMap, ArgumentsGiveTheStyleAndAnswersTheResult) {
    struct Case {
        bool okCancel, yesNo, yesNoCancel;
        int64_t defaultButton, icon;
        uint32_t style;
    } styles[] = {
        {false, false, false, 0, 0, kBoxOk},
        {true, false, false, 2, 1, kBoxOkCancel | kBoxDefaultButton2 | kBoxIconInformation},
        {false, true, false, 3, 2, kBoxYesNo | kBoxDefaultButton3 | kBoxIconQuestion},
        {true, false, true, 1, 3, kBoxYesNoCancel | kBoxIconWarning},  // the later wins
        {true, true, false, 4, 4, kBoxYesNo | kBoxIconError},
        {false, false, false, -2, 5, kBoxOk},
    };
    for (const Case& c : styles)
        EXPECT_EQ(MessageBoxStyle(c.okCancel, c.yesNo, c.yesNoCancel, c.defaultButton, c.icon), c.style)
            << c.defaultButton << " " << c.icon;

    // The result is the pressed button's place in the style's set: OK or Yes is 1, No or
    // OK-Cancel's Cancel is 2, and Yes-No-Cancel's Cancel is 3. Icon and default-button bits do
    // not change it. An answer outside the set, such as OK on a Yes-No box, or 0 gives 0.
    struct Answer {
        uint32_t style;
        int answer;
        int64_t result;
    } answers[] = {
        {kBoxOk, kBoxAnswerOk, 1},
        {kBoxOkCancel | kBoxIconError, kBoxAnswerOk, 1},
        {kBoxOkCancel, kBoxAnswerCancel, 2},  // also the close button's answer
        {kBoxYesNo, kBoxAnswerYes, 1},
        {kBoxYesNo | kBoxDefaultButton2, kBoxAnswerNo, 2},
        {kBoxYesNoCancel, kBoxAnswerNo, 2},
        {kBoxYesNoCancel, kBoxAnswerCancel, 3},
        {kBoxYesNo, kBoxAnswerOk, 0},
        {kBoxOk, 0, 0},  // the box could not be shown
    };
    for (const Answer& a : answers) EXPECT_EQ(MessageBoxResult(a.style, a.answer), a.result) << a.style << " " << a.answer;
}

class BoxCommandTest : public vmtest::CompiledVmTest {
protected:
    // The main window's handle and slot 0 are set so that the box can take the main window as its
    // owner. Tray state is reset before and after each test so that an icon from one test does not
    // reach the next.
    void SetUp() override {
        vmtest::CompiledVmTest::SetUp();
        mainWindow.hwnd = &handle_;
        g_WindowSlots[0] = 1;
        ResetTrayState();
    }
    void TearDown() override {
        ResetTrayState();
        ResetMenuState();
        vmtest::CompiledVmTest::TearDown();
    }
    // Runs `statements` (one pass) after the globals v (int), r (real), s (text); the device's
    // requests.
    Lines Run(const std::string& statements) {
        // The three globals take the ids 1000, 1001 and 1002 in their order of declaration, which
        // are kV, kR and kS. The appended v += 1000 shows that the statements ran to the end. An
        // answer of 3 stored in v reads 1003, and a box with no out leaves -9 + 1000 = 991.
        StartProject({{"main.vks", "global int v = -9\nglobal real r = -9\nglobal str s = \"-\"\n*SYSTEM_START\n" +
                                       statements + "    v += 1000\n    wait frames=9\n"}});
        TagCodes({kErrGroupNotFound, kErrWrongType});
        // The calls are cleared after the project starts, so the returned list holds only the
        // requests made by this pass.
        host.calls.clear();
        Passes(1);
        return host.calls;
    }
    static constexpr uint32_t kV = 1000, kR = 1001, kS = 1002;
    int handle_ = 0;
};

TEST_F(BoxCommandTest, TheBoxIsOwnedByTheMainWindowAndItsAnswerStored) {
    struct Case {
        const char* arguments;
        int answer;
        uint32_t style;
        const char* result;  // v, r or s afterwards
    } cases[] = {
        {"caption=\"題\" text=\"本文\" yesnocancel defbutton=3 icon=2 out=v", kBoxAnswerCancel,
         kBoxYesNoCancel | kBoxDefaultButton3 | kBoxIconQuestion, "v 1003"},
        {"caption=\"題\" text=\"本文\" yesno out=v", kBoxAnswerNo, kBoxYesNo, "v 1002"},
        {"caption=\"題\" text=\"本文\" okcancel out=r", kBoxAnswerCancel, kBoxOkCancel, "r 2.000000"},
        {"caption=\"題\" text=\"本文\" out=v", kBoxAnswerOk, kBoxOk, "v 1001"},
        {"caption=\"題\" text=\"本文\"", kBoxAnswerOk, kBoxOk, "v 991"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        host.boxes.clear();
        host.boxAnswer = c.answer;
        Run(std::string("    messagebox ") + c.arguments + "\n");
        EXPECT_EQ(LastCode(), 0u);
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, "本文");
        EXPECT_EQ(host.boxes[0].caption, "題");
        EXPECT_EQ(host.boxes[0].style, c.style);
        EXPECT_EQ(host.boxes[0].owner, kBoxOwnerMain);
        // std::to_string prints six decimals, so Cancel's 2 in r reads 2.000000. The added 1000
        // goes only to v.
        const std::string result = c.result[0] == 'r' ? "r " + std::to_string(RealVar(kR)) : "v " + std::to_string(IntVar(kV));
        EXPECT_EQ(result, c.result);
    }
    // The answer number cannot be stored in the text variable s, so the command reports a wrong
    // type.
    Run("    messagebox text=\"x\" out=s\n");
    EXPECT_EQ(LastCode(), static_cast<uint32_t>(kErrWrongType));
}

TEST_F(BoxCommandTest, TheInputDialogStoresOneAndTheTextWithinItsLimit) {
    // Each character of this text takes two bytes. maxlength 7 therefore holds three characters in
    // 6 bytes, because a fourth would end at byte 8. OK stores 1, which reads 1001 after the added
    // 1000. The dialog goes through the window device, so the host's box list stays empty.
    window.inputText = "あいうえおか";
    EXPECT_EQ(Run("    messagebox inputbox caption=\"名前\" text=\"入力\" default=\"既定\" maxlength=7 out=v input=s\n"),
              (Lines{"InputDialog owned \"名前\" \"入力\" \"既定\" 7"}));
    EXPECT_EQ(IntVar(kV), 1001);
    EXPECT_EQ(TextVar(kS), "あいう");  // 7 bytes hold three characters
    EXPECT_TRUE(host.boxes.empty());

    // With no out, v only gets the added 1000 and reads 991. The empty answer still clears s.
    window.inputText = "";
    Run("    messagebox inputbox okcancel input=s\n");
    EXPECT_EQ(TextVar(kS), "");
    EXPECT_EQ(IntVar(kV), 991);

    // A dialog that cannot be shown ends the thread's turn and stores nothing.
    window.inputAnswer = -1;
    // v reads -9 rather than 991 because the pass ends before v += 1000 runs. No error code is
    // recorded.
    Run("    messagebox inputbox out=v input=s\n");
    EXPECT_EQ(IntVar(kV), -9);
    EXPECT_EQ(TextVar(kS), "-");
    EXPECT_EQ(LastCode(), 0u);
}

// The layer and menu trees are members, so they exist before SetUp and are freed after TearDown.
// This lets layer= and menu= paths resolve.
class TrayCommandTest : public BoxCommandTest {
protected:
    layertest::LayerTreeScope layers_;
    menutest::MenuTreeScope menus_;
};

TEST_F(TrayCommandTest, ShownOnceThenChangedThenRemoved) {
    // The first show adds the icon with the program's icon, and a show while already shown only
    // modifies it.
    EXPECT_EQ(Run("    trayicon show=1 tip=\"ヒント\"\n"), (Lines{"TrayIcon add program \"ヒント\""}));
    EXPECT_EQ(g_TrayIconShown, 1);
    EXPECT_EQ(Run("    trayicon show=1\n"), (Lines{"TrayIcon modify program \"ヒント\""}));
    EXPECT_EQ(Run("    trayicon tip=\"別\"\n"), Lines{});  // kept for the next show
    EXPECT_EQ(Run("    trayicon show=0\n    trayicon show=2\n"), (Lines{"TrayIcon delete"}));
    EXPECT_EQ(g_TrayIconShown, 0);
    EXPECT_EQ(Run("    trayicon show=1\n"), (Lines{"TrayIcon add program \"別\""}));

    // The tip field holds 63 bytes, cut between characters.
    std::string tip = "ab";
    // "ab" plus 40 two-byte characters makes 82 bytes. Byte 63 would fall inside the 31st
    // character, so the tip keeps 2 + 30 × 2 = 62 bytes.
    for (int i = 0; i < 40; ++i) tip += "あ";
    Run("    trayicon tip=\"" + tip + "\"\n");
    EXPECT_EQ(std::string(g_TrayTip), tip.substr(0, 62));
}

TEST_F(TrayCommandTest, OnlyASixteenPixelLayerMakesTheIcon) {
    layertest::LayerTreeScope::Plain("W0/big", 1, 32, 32);
    layertest::LayerTreeScope::Plain("W0/small", 2, 16, 16, 0xFF00FF00u);
    // The 32x32 layer is refused with an ownerless box, but the icon is still added with the
    // program's icon and an empty tip.
    EXPECT_EQ(Run("    trayicon show=1 layer=\"big\"\n"), (Lines{"TrayIcon add program \"\""}));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "ICON ERR.\r\nレイヤサイズが 16x16 ではありません。");
    EXPECT_EQ(host.boxes[0].owner, kBoxOwnerNone);

    EXPECT_EQ(Run("    trayicon show=1 layer=\"small\"\n"), (Lines{"MakeIcon 16x16 at 0,0", "TrayIcon modify picture \"\""}));
    // The next icon replaces it; removing the icon destroys it.
    EXPECT_EQ(Run("    trayicon show=1 layer=\"small\"\n"),
              (Lines{"DestroyIcon", "MakeIcon 16x16 at 0,0", "TrayIcon modify picture \"\""}));
    EXPECT_EQ(Run("    trayicon show=0\n"), (Lines{"TrayIcon delete", "DestroyIcon"}));
    EXPECT_EQ(g_TrayIcon, nullptr);

    host.boxes.clear();
    // The device error field that fails a picture cursor also fails the icon here. MakeIcon is
    // still asked, a box reports the failure, and the tray falls back to the program's icon. The
    // call is an add because show=0 removed the icon above.
    window.pictureCursorError = kPictureCursorNoHandle;
    EXPECT_EQ(Run("    trayicon show=1 layer=\"small\"\n"), (Lines{"MakeIcon 16x16 at 0,0", "TrayIcon add program \"\""}));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "ICON CreateIconIndirect エラー");

    // A layer that does not exist ends the command before anything else.
    EXPECT_EQ(Run("    trayicon show=0 layer=\"none\"\n"), Lines{});
    // The flag stays 1 because the missing layer ended the command before show=0 took effect. A
    // missing layer is no error, while a missing group is.
    EXPECT_EQ(g_TrayIconShown, 1);
    EXPECT_EQ(LastCode(), 0u);
    Run("    trayicon show=0 layer=\"none/x\"\n");
    EXPECT_EQ(LastCode(), static_cast<uint32_t>(kErrGroupNotFound));
}

TEST_F(TrayCommandTest, TheTrayMenuIsBuiltAsAPopupIntoItsOwnSet) {
    // Set 2 is emptied and rebuilt from tray/: its first entry is the MENUSET wrapper, followed by
    // the item 終了. The second trayicon names nothing and asks the device for nothing.
    EXPECT_EQ(Run("    definemenu path=\"tray/\" text=\"t\" key=1\n"
                  "    definemenu path=\"tray/quit\" text=\"終了\" key=1 id=9\n"
                  "    trayicon menu=\"tray/\"\n"
                  "    trayicon menu=\"nothing\"\n"),
              (Lines{"DestroyMenuSet 2", "BuildMenus 2 menus, 2 items"}));
    ASSERT_EQ(window.menuBuilds.size(), 1u);
    EXPECT_STREQ(window.menuBuilds[0].items[0].text, "MENUSET");
    EXPECT_STREQ(window.menuBuilds[0].items[1].text, "終了");
    EXPECT_NE(g_MenuSets[kTrayMenuSet][0], nullptr);
    EXPECT_EQ(g_PopupMenuRequest, 0);  // shown by a click on the icon
}

}  // namespace
