// The thread rule on real threads: the hand-over of calls to the main thread, and a frame thread
// that steps frames while the main thread polls input, drops files, asks for menus and pumps.
// Also built alone for the ThreadSanitizer run (tests/CMakeLists.txt, preset native-tsan).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/present/device_values.h"
#include "display/present/direct3d.h"
#include "display/present/headless/present_device_headless.h"
#include "display/present/present.h"
#include "display/ui/cursor.h"
#include "display/ui/menus.h"
#include "display/window/engine_window.h"
#include "display/window/headless/window_device_headless.h"
#include "display/window/input.h"
#include "display/window/key_states.h"
#include "display/window/main_thread.h"
#include "display/window/screen.h"
#include "display/window/window_input.h"
#include "engine/base/errors.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"
#include "engine/base/threads.h"
#include "engine/base/user_settings_values.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/variables.h"
#include "engine/script/vm.h"
#include "hang_guard.h"
#include "media/sound/sound.h"
#include "program/frame_step.h"
#include "program/shutdown.h"
#include "program/startup.h"
#include "tests/unit/display/ui/menu_fixture.h"
#include "thread_rule_recorder.h"

namespace {

std::vector<std::string> BrokenRules() { return ThreadRuleRecorder::Broken(); }

// Counts the calls that belong to the main thread, and those made anywhere else.
class ThreadCheckingDevice : public HeadlessWindowDevice {
public:
    int ShowCursor(bool show) override {
        Count(show ? shows : hides);
        return HeadlessWindowDevice::ShowCursor(show);
    }
    uint32_t TrackPopupMenuAt(void* menu, int32_t x, int32_t y, void* owner, bool tray) override {
        Count(popups);
        return HeadlessWindowDevice::TrackPopupMenuAt(menu, x, y, owner, tray);
    }
    void BuildMenus(const MenuItemList& list, void** menus) override {
        Count(builds);
        HeadlessWindowDevice::BuildMenus(list, menus);
    }
    void SetMenuBar(void* window, void* menu) override {
        Count(bars);
        HeadlessWindowDevice::SetMenuBar(window, menu);
    }
    DisplayModeChange ChangeDisplayMode(const char* deviceName, const DisplayMode& mode) override {
        Count(modes);
        return HeadlessWindowDevice::ChangeDisplayMode(deviceName, mode);
    }
    DisplayModeChange RestoreDisplayMode() override {
        Count(modes);
        return HeadlessWindowDevice::RestoreDisplayMode();
    }
    void SetFullScreenStyle(void* window, bool fullScreen) override {
        Count(styles);
        HeadlessWindowDevice::SetFullScreenStyle(window, fullScreen);
    }
    std::atomic<int> shows{0}, hides{0}, popups{0}, builds{0}, bars{0}, modes{0}, styles{0}, offMainThread{0};

private:
    void Count(std::atomic<int>& n) {
        ++n;
        if (!OnMainThread()) ++offMainThread;
    }
};

class MainThreadTest : public testing::Test {
protected:
    void SetUp() override {
        savedHost_ = g_Host;
        g_Host = &host_;
        savedDevice_ = g_WindowDevice;
        g_WindowDevice = &device_;
        Clear();
    }
    void TearDown() override {
        Clear();
        g_WindowDevice = savedDevice_;
        g_Host = savedHost_;
    }
    static void Clear() {
        ResetRunState();
        ResetSoundState();
        ResetWindowInputState();
        ResetCursorState();
        ResetFrameStepState();
        g_PopupMenuRequest = 0;
    }
    // The main loop's part: pumps until `done` holds.
    template <class F>
    void PumpUntil(F done) {
        while (!done()) {
            device_.PumpMessages();
            std::this_thread::yield();
        }
    }

    ThreadRuleRecorder rules_;
    HeadlessHost host_;
    ThreadCheckingDevice device_;

private:
    Host* savedHost_ = nullptr;
    WindowDevice* savedDevice_ = nullptr;
};

TEST_F(MainThreadTest, TheMainThreadCallsAtOnceAndAnotherThreadWaitsForItsPump) {
    HangGuard guard("a hand-over never ran");
    bool onMain = false;
    EXPECT_TRUE(RunOnMainThread([&] { onMain = OnMainThread(); }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(device_.wakes, 0) << "the main thread woke itself";

    onMain = false;
    std::atomic<bool> returned{false};
    bool result = false;
    std::thread frame([&] {
        result = RunOnMainThread([&] { onMain = OnMainThread(); });
        returned = true;
    });
    while (device_.wakes == 0) std::this_thread::yield();
    EXPECT_FALSE(returned) << "returned before the main thread pumped";
    PumpUntil([&] { return returned.load(); });
    frame.join();
    EXPECT_TRUE(result);
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(BrokenRules().empty());
}

// The main thread may itself be waiting for the lock in a repaint: a hand-over under it could
// wait for ever, so it is refused on either thread.
TEST_F(MainThreadTest, AHandOverUnderPresentationLockIsRefused) {
    bool ran = false;
    {
        PresentationLock lock;
        EXPECT_FALSE(RunOnMainThread([&] { ran = true; }));
    }
    bool result = true;
    std::thread frame([&] {
        PresentationLock lock;
        result = RunOnMainThread([&] { ran = true; });
    });
    frame.join();
    EXPECT_FALSE(result);
    EXPECT_FALSE(ran);
    EXPECT_EQ(device_.wakes, 0);
    EXPECT_EQ(BrokenRules(), std::vector<std::string>(2, "a hand-over to the main thread under PresentationLock"));
}

TEST_F(MainThreadTest, OnceTheMainThreadStopsHandOversFailAtOnce) {
    HangGuard guard("a hand-over waited for a main thread that had stopped");
    std::atomic<bool> ran{false};
    // One caller already waits when the main thread closes; it is let go.
    bool waitingResult = true;
    std::thread waiting([&] { waitingResult = RunOnMainThread([&] { ran = true; }); });
    while (device_.wakes == 0) std::this_thread::yield();
    CloseMainThreadCalls();
    waiting.join();
    EXPECT_FALSE(waitingResult);
    // A later one neither waits nor wakes anybody; neither ran, even when the pump comes.
    bool laterResult = true;
    std::thread later([&] { laterResult = RunOnMainThread([&] { ran = true; }); });
    later.join();
    EXPECT_FALSE(laterResult);
    EXPECT_EQ(device_.wakes, 1);
    device_.PumpMessages();
    EXPECT_FALSE(ran);

    // With no main window to carry it out, the call fails at once too.
    OpenMainThreadCalls();
    device_.noMainWindow = true;
    bool orphanResult = true;
    std::thread orphan([&] { orphanResult = RunOnMainThread([&] { ran = true; }); });
    orphan.join();
    EXPECT_FALSE(orphanResult);
    device_.PumpMessages();
    EXPECT_FALSE(ran);
}

// Direct3D 9 allows the device's creation, its cooperative level and its release only on the
// thread of the focus window; the frame thread draws, and asks the main thread for the rest.
TEST_F(MainThreadTest, AFrameThreadHasTheMainThreadTestAndRemakeTheDeviceAndDrawsTheFrameItself) {
    HangGuard guard("the device's check never reached the main thread");
    HeadlessPresentDevice present;
    PresentDevice* savedPresent = g_PresentDevice;
    g_PresentDevice = &present;
    ResetPresentState();
    g_UseDirect3D = 1;
    g_PixelShaderLevel = 2;
    g_TextureFormat = d3d::kFormatA8R8G8B8;
    g_FrameTextureWidth = g_FrameTextureHeight = 256;
    WindowRecord main{};
    main.width = main.height = 16;
    g_WindowRecords[0] = &main;
    g_ClientWidth = g_ClientHeight = 16;
    g_DesktopWidth = 640;
    g_DesktopHeight = 480;
    ASSERT_EQ(InitDirect3D(), 0);  // as start-up makes it, on the main thread
    present.cooperativeLevels = {d3d::kDeviceNotReset};
    const std::vector<uint32_t> frame(16 * 17 + 1, 0xFF336699);
    std::atomic<bool> done{false};
    int32_t result = -2;
    std::thread frameThread([&] {
        PrepareDirect3DFrame();
        {
            PresentationLock lock;
            result = RenderFrameDirect3D(frame.data());
        }
        done = true;
    });
    PumpUntil([&] { return done.load(); });
    frameThread.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(BrokenRules().empty());
    std::vector<std::string> calls;
    {
        std::lock_guard<std::mutex> lock(host_.recordLock);
        calls = host_.calls;
    }
    for (const char* call : {"TestCooperativeLevel", "Release Device", "DrawQuad", "Present 16x16"})
        EXPECT_EQ(std::count(calls.begin(), calls.end(), call), 1) << call;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CreateDevice 0 0x42 640x480 21"), 2);

    ReleaseDirect3D();
    g_PresentDevice = savedPresent;
    ResetPresentState();
    g_UseDirect3D = 0;
    g_PixelShaderLevel = 0;
    g_FrameTextureWidth = g_FrameTextureHeight = 0;
    g_DesktopWidth = g_DesktopHeight = 0;
}

TEST_F(MainThreadTest, EachCursorRequestMovesTheDisplayCountOnceOnTheMainThread) {
    HangGuard guard("a cursor request never reached the main thread");
    WindowRecord main{};
    g_WindowRecords[0] = &main;
    g_CursorVisible = 0;
    g_CursorShowRequest = 2;
    std::atomic<bool> done{false};
    std::thread frame([&] {
        ApplyCursorVisibilityRequest();
        ApplyCursorVisibilityRequest();  // nothing is asked any more
        done = true;
    });
    PumpUntil([&] { return done.load(); });
    frame.join();
    EXPECT_EQ(device_.hides, 1);
    EXPECT_EQ(device_.cursorCount, -1);

    // A modal box on the main thread: the cursor is asked back, and the auto-hide wakes.
    main.cursorIdle = 1;
    ShowSystemCursorForDialog();
    ShowSystemCursorForDialog();  // already visible for the engine: asks nothing more
    EXPECT_EQ(main.cursorIdle, 0);
    ApplyCursorVisibilityRequest();
    EXPECT_EQ(device_.shows, 1);
    EXPECT_EQ(device_.cursorCount, 0);
    EXPECT_EQ(device_.offMainThread, 0);
}

// The window command on the frame thread: the menus it builds and the full-screen switch are
// made by the main thread, while the frame thread waits with the menu tree it owns.
TEST_F(MainThreadTest, MenusAndDisplayModesAskedOnTheFrameThreadAreMadeOnTheMainThread) {
    HangGuard guard("a menu or a display mode never reached the main thread");
    WindowRecord main{};
    main.width = 64;
    main.height = 48;
    main.hwnd = &main;
    g_WindowRecords[0] = &main;
    device_.monitors = {{0, 0, 640, 480}};
    menutest::MenuTreeScope tree;
    NamedNode* bar = menutest::MenuTreeScope::Add(menutest::MenuTreeScope::M0(), "bar", true, 1, "bar");
    menutest::MenuTreeScope::Add(bar, "a", false, 1, "A");
    std::snprintf(main.menuPath, sizeof main.menuPath, "M0/bar");

    std::atomic<bool> done{false};
    std::thread frame([&] {
        BuildMenuBar(main.menuPath, &main);
        BuildPopupMenuSet(kPopupMenuSet, bar);
        SetFullscreenMode(1);
        SetFullscreenMode(0);
        done = true;
    });
    PumpUntil([&] { return done.load(); });
    frame.join();
    // The bar twice more: onto the strip and back onto the window.
    EXPECT_EQ(device_.builds, 4);
    EXPECT_GE(device_.bars, 3);
    EXPECT_EQ(device_.modes, 2);
    EXPECT_EQ(device_.styles, 2);
    EXPECT_EQ(device_.offMainThread, 0);
    EXPECT_EQ(g_FullScreen, 0);

    std::free(g_ScaledFrameBuffer);
    g_ScaledFrameBuffer = nullptr;
    ResetMenuState();
}

// What a script reading sys_dropcount and sys_dropfile[i] between frames sees: always one whole
// drop. Drop k holds 1 + k % 7 names "d<k>-<i>"; the reader lowers the count it sees now and
// then, as scripts may.
std::atomic<int> g_DropsSeen;
std::atomic<int> g_TornReads;
int g_LastDrop = -1;

int32_t StepAndReadDrops() {
    const int32_t quit = StepFrame();
    const uint32_t n = g_DroppedFileCount;
    int drop = -1;
    for (uint32_t i = 0; i < n; ++i) {
        int k = -1;
        unsigned at = 0;
        if (std::sscanf(g_DroppedFiles[i], "d%d-%u", &k, &at) != 2 || at != i || (i > 0 && k != drop) ||
            n > static_cast<uint32_t>(1 + k % 7))
            ++g_TornReads;
        drop = k;
    }
    if (drop >= 0 && drop != g_LastDrop) {
        g_LastDrop = drop;
        if (++g_DropsSeen % 2 == 0) SetSystemIntVariable(15, 0, 1);
    }
    return quit;
}

void DropName(void* context, uint32_t i, char* out, uint32_t size) {
    std::snprintf(out, size, "d%d-%u", *static_cast<int*>(context), i);
}

// The frame thread steps frames (input edges, the cursor's auto-hide, popup menus) while the
// main thread polls the keyboard and the cursor, drops files, asks for the tray menu and pumps,
// until each kind of hand-over has happened many times; then shutdown ends the frame thread.
TEST_F(MainThreadTest, AFrameThreadStepsWhileTheMainThreadFeedsItAndShutdownEndsIt) {
    HangGuard guard("the frame thread and the main thread stopped each other");
    InstallKeyEdgeHandlers();
    NamedNode threads{};
    g_ThreadRoot = &threads;
    WindowRecord main{};
    PrepareWindowRecord(&main, "main");
    main.width = 64;
    main.height = 48;
    main.hwnd = &main;
    main.active = 1;
    g_WindowRecords[0] = &main;
    g_WindowSlots[0] = 1;
    g_ClientWidth = g_DisplayWidth = 64;
    g_ClientHeight = g_DisplayHeight = 48;
    device_.cursorX = device_.cursorY = 10;
    g_CursorAutoHideDelay = 1;
    g_MenuStripShown = 0;  // a shown strip keeps the cursor awake
    // The first frame shows the window, and a window back from full screen loses its border.
    main.shown = 1;
    g_RestoreFrameCountdown = 2;
    g_WindowResizable = 0;
    SetFrameRate(1000);
    g_DropsSeen = 0;
    g_TornReads = 0;
    g_LastDrop = -1;

    ASSERT_TRUE(StartFrameThread(StepAndReadDrops));
    int drop = 0;
    for (int turn = 0; device_.popups < 20 || device_.hides < 5 || device_.shows < 5 || g_DropsSeen < 20; ++turn) {
        device_.keys['A'] = turn % 4 < 2 ? 0x80 : 0;  // a key held now and then starts the idle timer
        // A move wakes the hidden cursor. Only then: a move while it is shown would restart the
        // idle time, and whether the delay ever passed between two moves would be the clock's.
        if (device_.hides > device_.shows) g_MouseMoved = 0x80;
        PollInput();
        if (turn % 3 == 0) {
            ++drop;
            StoreDroppedFiles(static_cast<uint32_t>(1 + drop % 7), DropName, &drop);
        }
        if (turn % 5 == 0 && !g_PopupMenuRequest) {
            g_PopupMenuX = turn;
            g_PopupMenuY = drop;
            g_PopupMenuRequest = kTrayMenuSet;
        }
        device_.PumpMessages();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ShutdownEngine();
    EXPECT_EQ(g_FrameThreadDone, 1);
    EXPECT_EQ(g_TornReads, 0);
    EXPECT_EQ(device_.offMainThread, 0);
    EXPECT_TRUE(BrokenRules().empty()) << BrokenRules()[0];
    std::vector<std::string> calls;
    {
        std::lock_guard<std::mutex> lock(host_.recordLock);
        calls = host_.calls;
    }
    for (const char* call : {"ShowWindow", "Unframe"}) EXPECT_EQ(std::count(calls.begin(), calls.end(), call), 1) << call;
    g_ThreadRoot = nullptr;
    g_MenuStripShown = 1;
    g_WindowResizable = 1;
}

// What composition's fatal error or an image operation's does in frame-thread mode: reported on
// the frame thread under PresentationLock, which the main thread's repaint may be waiting for.
// The quit flag goes up at once; the dialog, and a plain box asked under the lock too, are shown
// by the main thread after the frame thread has let go of the lock, with the cursor shown.
TEST_F(MainThreadTest, ReportsUnderTheLockOnTheFrameThreadAreShownByTheMainThreadOnceItIsLetGo) {
    HangGuard guard("a report under the lock never reached the main thread");
    WindowRecord main{};
    g_WindowRecords[0] = &main;
    g_CursorVisible = 0;  // hidden by the engine: a box brings it back
    ResetErrorState();
    std::atomic<bool> reported{false}, done{false};
    std::atomic<bool> releasing{false};
    uint8_t quitUnderLock = 0;
    size_t shownUnderLock = 99;
    std::thread frame([&] {
        {
            PresentationLock lock;
            {
                PresentationLock again;
                ReportErrorNoArgs(kErrOutOfMemory, 1);
            }
            quitUnderLock = g_QuitRequested;
            ReportErrorNoArgs(kErrFileMissing, 0);  // the dialog is shown once a run
            ShowMessageBoxF("caption", "%s", "plain");
            reported = true;
            // The main thread pumps meanwhile: nothing may reach it before the lock is let go.
            while (!releasing) std::this_thread::yield();
            std::lock_guard<std::mutex> record(host_.recordLock);
            shownUnderLock = host_.errorDialogs.size() + host_.boxes.size();
        }
        done = true;
    });
    PumpUntil([&] { return reported.load(); });
    for (int i = 0; i < 100; ++i) device_.PumpMessages();
    releasing = true;
    PumpUntil([&] { return done.load(); });
    frame.join();
    EXPECT_EQ(quitUnderLock, 1);
    EXPECT_EQ(shownUnderLock, 0u);
    ASSERT_EQ(host_.errorDialogs.size(), 1u);
    EXPECT_EQ(host_.errorDialogs[0], GetErrorMessage(kErrOutOfMemory));
    ASSERT_EQ(host_.boxes.size(), 1u);
    EXPECT_EQ(host_.boxes[0].text, "plain");
    EXPECT_EQ(host_.boxes[0].caption, "caption");
    EXPECT_EQ(host_.offMainThread, 0);
    EXPECT_EQ(device_.shows, 1);
    EXPECT_EQ(device_.cursorCount, 1);
    EXPECT_EQ(device_.offMainThread, 0);
    EXPECT_TRUE(BrokenRules().empty()) << BrokenRules()[0];
    ResetErrorState();
}

// A main thread that is going takes no box: the frame thread shows it itself, so that the player
// still reads why the run ends.
TEST_F(MainThreadTest, ABoxAskedWhileTheMainThreadIsGoingIsShownByItsOwnThread) {
    HangGuard guard("a box waited for a main thread that had stopped");
    ResetErrorState();
    CloseMainThreadCalls();
    std::thread frame([&] {
        PresentationLock lock;
        ReportErrorNoArgs(kErrOutOfMemory, 1);
    });
    frame.join();
    EXPECT_EQ(host_.errorDialogs.size(), 1u);
    EXPECT_EQ(host_.offMainThread, 1);
    EXPECT_EQ(g_QuitRequested.load(), 1);
    EXPECT_TRUE(BrokenRules().empty());
    ResetErrorState();
}

}  // namespace
