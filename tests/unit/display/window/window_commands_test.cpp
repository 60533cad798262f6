// The hide command on compiled scripts: the main window is refused, other open windows hide.
#include <gtest/gtest.h>

#include <cstdlib>

#include "compiled_vm_fixture.h"
#include "display/window/engine_window.h"
#include "display/window/headless/window_system_headless.h"

namespace {

class WindowCommandTest : public vmtest::CompiledVmTest {
protected:
    void SetUp() override {
        vmtest::CompiledVmTest::SetUp();
        HeadlessWindows() = HeadlessWindowSystem{};
        // The fixture owns the main record; the sub-windows are this test's.
        for (int i = 1; i < kWindowCount; ++i) {
            g_WindowRecords[i] = static_cast<WindowRecord*>(std::calloc(1, sizeof(WindowRecord)));
            InitWindowRecord(g_WindowRecords[i], i);
        }
        g_WindowSlots[2] = 1;
        g_WindowRecords[2]->hwnd = &handle_;
    }
    void TearDown() override {
        for (int i = 1; i < kWindowCount; ++i) {
            std::free(g_WindowRecords[i]);
            g_WindowRecords[i] = nullptr;
            g_WindowSlots[i] = -1;
        }
        vmtest::CompiledVmTest::TearDown();
    }
    int handle_ = 0;
};

TEST_F(WindowCommandTest, HideWindow) {
    struct Case {
        const char* statement;
        size_t hidden;
        uint32_t error;
    };
    const Case cases[] = {
        {"hidewindow window=2", 1, 0},
        {"hidewindow window=3", 0, 0},  // never opened
        {"hidewindow window=7", 0, 0},
        {"hidewindow", 0, 0},
        {"hidewindow window=0", 0, 101330},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        HeadlessWindows().hidden.clear();
        Start(std::string("    ") + c.statement + "\n    wait frames=9\n");
        TagCodes({101330});
        Passes(1);
        EXPECT_EQ(HeadlessWindows().hidden.size(), c.hidden);
        if (c.hidden) {
            EXPECT_EQ(HeadlessWindows().hidden[0], &handle_);
        }
        EXPECT_EQ(LastCode(), c.error);
        EXPECT_EQ(g_QuitRequested.load(), c.error ? 1 : 0);
        EXPECT_EQ(g_WindowRecords[2]->shown, 0);
    }
}

}  // namespace
