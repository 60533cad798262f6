// The one way the cursor is shown or hidden: requests that keep the system's display count
// balanced, and the input switches that take the cursor away with the mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiled_vm_fixture.h"
#include "display/ui/cursor.h"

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

}  // namespace
