// The window command run by a frame thread: every window it changes belongs to the main thread,
// which carries out the calls in the command's order while the script waits. The headless window
// device breaks the thread rule for a window call made anywhere else. Also built alone for the
// ThreadSanitizer run (tests/CMakeLists.txt, preset native-tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "display/window/main_thread.h"
#include "hang_guard.h"
#include "tests/unit/display/window/window_command_fixture.h"
#include "thread_rule_recorder.h"

namespace {

using WindowCommandThreadTest = WindowCommandFixture;

TEST_F(WindowCommandThreadTest, TheMainThreadMakesEveryWindowCallInTheCommandsOrder) {
    HangGuard guard("a window call never reached the main thread");
    ThreadRuleRecorder rules;
    window.frameWidth = 8;
    window.frameHeight = 30;
    StartProject({{"main.vks", "*SYSTEM_START\n"
                               "    window window=2 resizable=1 maximise=1 minimise=1 foreground=1 maxbox=1 flash=3"
                               " flashms=100 zorder=2 y=20 x=10 show=0 title=\"t\" height=200 width=300 fitwidth=100\n"
                               "    window window=2 show=1 zorder=1 minimise=0\n"
                               "    window window=3 title=\"new\"\n"
                               "    hidewindow window=3\n"
                               "    wait frames=9\n"}});
    host.calls.clear();
    std::atomic<bool> done{false};
    std::thread frame([&] {
        Passes(1);
        done = true;
    });
    while (!done) {
        RunMainThreadCalls();  // the main window's procedure, as its wake-up arrives
        std::this_thread::yield();
    }
    frame.join();
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"ClientSize 100x75", "ClientSize 300x200", "Title \"t\"", "HideWindow",
                                        "Move 10,0", "Move 10,20", "Stack not topmost", "Stack bottom", "Flash 3,100",
                                        "MaximiseBox 1", "Foreground", "MinimiseAndHide", "SysCommand 61488",
                                        "SizingBorder 1", "ShowWindow", "Stack topmost", "Restore",
                                        "CreateWindow c:game:velkor.exe_sub_3 \"new\"", "ShowWindow", "Title \"new\"",
                                        "HideWindow"}));
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_TRUE(ThreadRuleRecorder::Broken().empty()) << ThreadRuleRecorder::Broken()[0];
    EXPECT_EQ(g_SavedFrameWidth, 8);
    EXPECT_EQ(g_SavedFrameHeight, 30);
}

}  // namespace
