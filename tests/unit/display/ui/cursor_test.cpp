// The one way the cursor is shown or hidden: requests that keep the system's display count
// balanced, and the input switches that take the cursor away with the mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiled_vm_fixture.h"
#include "display/present/present.h"
#include "display/ui/cursor.h"
#include "engine/base/error_codes.h"
#include "tests/unit/layers/layer_fixture.h"

namespace {

using Calls = std::vector<std::string>;

class CursorTest : public vmtest::CompiledVmTest {
protected:
    void SetUp() override {
        vmtest::CompiledVmTest::SetUp();
        ResetCursorState();
    }
    void TearDown() override {
        ResetCursorState();
        vmtest::CompiledVmTest::TearDown();
    }
    // What the frame's application of the request does to the system's cursor.
    Calls Apply() {
        host.calls.clear();
        ApplyCursorVisibilityRequest();
        return host.calls;
    }
};

// Within one frame a hide and a show (the auto-hide hiding and input waking the cursor) cancel:
// the count is never raised above where it began, which would keep the cursor from hiding again.
TEST_F(CursorTest, RequestsWithinAFrameLeaveTheDisplayCountBalanced) {
    enum Ask { kHide, kShow, kDialog };
    struct Case {
        std::vector<Ask> asks;
        Calls calls;
        uint8_t visible;
    };
    const Case cases[] = {
        {{kHide}, {"ShowCursor 0"}, 0},
        {{kHide, kShow}, {}, 1},
        {{kHide, kDialog}, {}, 1},
        {{kHide, kShow, kHide}, {"ShowCursor 0"}, 0},
        {{kHide, kHide}, {"ShowCursor 0"}, 0},
        {{kShow}, {}, 1},
        {{kDialog}, {}, 1},
    };
    for (const Case& c : cases) {
        ResetCursorState();
        window.cursorCount = 0;
        for (Ask a : c.asks) {
            if (a == kDialog) ShowSystemCursorForDialog();
            else RequestCursorShown(a == kShow);
        }
        EXPECT_EQ(Apply(), c.calls) << c.asks.size();
        EXPECT_EQ(g_CursorVisible, c.visible) << c.asks.size();
        EXPECT_EQ(Apply(), Calls{}) << "applied twice";
        // A modal box afterwards brings back a hidden cursor, and only that.
        ShowSystemCursorForDialog();
        Apply();
        EXPECT_EQ(window.cursorCount, 0) << c.asks.size();
    }
}

TEST_F(CursorTest, MouseInputOffHidesTheCursorOnceAndOnShowsIt) {
    Start("    inputswitches mouse=0\n    inputswitches mouse=0, keys=0\n    wait frames=9\n");
    Passes(1);
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(g_MouseInputEnabled, 0);
    EXPECT_EQ(g_KeyInputEnabled, 0);
    EXPECT_EQ(Apply(), Calls{"ShowCursor 0"});
    Start("    inputswitches mouse=1\n    inputswitches mouse=1, keys=1\n    wait frames=9\n");
    Passes(1);
    EXPECT_EQ(g_MouseInputEnabled, 1);
    EXPECT_EQ(g_KeyInputEnabled, 1);
    EXPECT_EQ(Apply(), Calls{"ShowCursor 1"});
}

class CursorCommandTest : public CursorTest {
protected:
    void SetUp() override {
        CursorTest::SetUp();
        mainWindow.hwnd = &handle_;
        g_WindowSlots[0] = 1;
    }
    Calls Run(const std::string& statements) {
        Start(statements + "    wait frames=9\n");
        TagCodes({kErrGroupNotFound});
        host.calls.clear();
        Passes(1);
        return host.calls;
    }
    int handle_ = 0;
};

TEST_F(CursorCommandTest, ModesHideShowAndSwitchTheAutoHide) {
    struct Step {
        const char* statement;
        uint8_t idleBefore, idleAfter;
        uint8_t visible, autoHide;
        Calls applied;
    } steps[] = {
        {"cursor mode=0", 1, 0, 0, 0, {"ShowCursor 0"}},
        {"cursor mode=0", 0, 0, 0, 0, {}},  // hidden once
        {"cursor mode=1", 1, 1, 0, 1, {}},  // an idle cursor stays hidden
        {"cursor mode=1", 0, 0, 1, 1, {"ShowCursor 1"}},
        {"cursor mode=0", 0, 0, 0, 0, {"ShowCursor 0"}},
        {"cursor mode=2", 1, 0, 1, 0, {"ShowCursor 1"}},
        {"cursor mode=7", 1, 1, 1, 0, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.statement);
        mainWindow.cursorIdle = s.idleBefore;
        Run(std::string("    ") + s.statement + "\n");
        EXPECT_EQ(g_CursorVisible, s.visible);
        EXPECT_EQ(g_CursorAutoHide, s.autoHide);
        EXPECT_EQ(Apply(), s.applied);
        EXPECT_EQ(mainWindow.cursorIdle, s.idleAfter);
    }
    EXPECT_EQ(window.cursorCount, 0);
    Run("    cursor delay=700 moveshows=1 clickshows=0x100 wheelshows=2\n");
    EXPECT_EQ(g_CursorAutoHideDelay, 700u);
    EXPECT_EQ(mainWindow.moveShowsCursor, 1);
    EXPECT_EQ(mainWindow.clickShowsCursor, 0);  // its low byte
    EXPECT_EQ(mainWindow.wheelShowsCursor, 2);
}

TEST_F(CursorCommandTest, APositionIsInTheClientAreaWhereThePictureSits) {
    window.clientOriginX = 50;
    window.clientOriginY = 60;
    window.cursorX = 7;
    window.cursorY = 8;
    g_PresentOffsetX = 10;
    g_PresentOffsetY = 20;
    EXPECT_EQ(Run("    cursor x=100\n    cursor y=30\n    cursor x=5 y=6\n"),
              (Calls{"CursorPos 160,8", "CursorPos 160,110", "CursorPos 65,110", "CursorPos 65,86"}));
    EXPECT_EQ(mainWindow.cursorX, 5);  // unscaled
    EXPECT_EQ(mainWindow.cursorY, 6);
    g_PresentOffsetX = g_PresentOffsetY = 0;
}

TEST_F(CursorCommandTest, AShapeOrACursorFromALayer) {
    layertest::LayerTreeScope layers;
    layertest::LayerTreeScope::Plain("W0/arrow", 1, 32, 24, 0xFF112233u);
    EXPECT_EQ(Run("    cursor shape=11\n"), Calls{"CursorShape 11"});
    EXPECT_EQ(Run("    cursor layer=\"arrow\" hotx=0x10003 hoty=4\n"), (Calls{"MakeCursor 32x24 at 3,4", "UseCursor 0"}));
    // The window takes the new cursor before the old one goes.
    EXPECT_EQ(Run("    cursor layer=\"arrow\"\n"), (Calls{"MakeCursor 32x24 at 0,0", "UseCursor 1", "DestroyCursor"}));
    // One that cannot be made leaves the last one in place and says why.
    window.pictureCursorError = kPictureCursorNoBitmap;
    EXPECT_EQ(Run("    cursor layer=\"arrow\"\n"), (Calls{"MakeCursor 32x24 at 0,0"}));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "CURSOR CreateDIBSection エラー");
    EXPECT_NE(g_CustomCursor, nullptr);
    // A layer that is not there changes nothing; a missing group is reported.
    EXPECT_EQ(Run("    cursor layer=\"none\"\n"), Calls{});
    EXPECT_EQ(LastCode(), 0u);
    Run("    cursor layer=\"none/x\"\n");
    EXPECT_EQ(LastCode(), static_cast<uint32_t>(kErrGroupNotFound));
}

// A box brings back a hidden cursor first; the count stays balanced around it.
TEST_F(CursorCommandTest, AMessageBoxShowsTheHiddenCursorFirst) {
    Run("    cursor mode=0\n");
    Apply();
    EXPECT_EQ(window.cursorCount, -1);
    EXPECT_EQ(Run("    messagebox text=\"x\"\n"), Calls{"ShowCursor 1"});
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(window.cursorCount, 0);
    EXPECT_EQ(g_CursorVisible, 1);
    EXPECT_EQ(Run("    messagebox text=\"y\"\n"), Calls{});
    EXPECT_EQ(window.cursorCount, 0);
}

}  // namespace
