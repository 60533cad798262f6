#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "display/pixels/pixel_test_support.h"
#include "display/pixels/render_workers.h"
#include "display/present/direct3d.h"
#include "display/present/headless/present_device_headless.h"
#include "display/present/present.h"
#include "display/window/engine_window.h"
#include "display/window/screen.h"
#include "display/window/window_input.h"
#include "engine/base/headless/headless_host.h"
#include "hang_guard.h"
#include "layers/layer_image.h"
#include "media/movie/flash.h"
#include "media/movie/movie.h"
#include "media/sound/sound.h"
#include "program/shutdown.h"
#include "program/startup.h"
#include "program/user_settings.h"

namespace {

HeadlessHost& Host() { return DefaultHeadlessHost(); }

class RunStateTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        ResetRunState();
        ResetSoundState();
        ResetMovieState();
        ResetWindowInputState();
        ResetUserSettings();
        ResetPresentState();
        DefaultHeadlessPresentDevice().Reset();
        Host().calls.clear();
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> g(Host().recordLock);
        return Host().calls;
    }
};

const std::vector<std::string> kReleasesOfAPartialStart = {
    "ReleaseMovieGraph", "Mci stop vkmcimovie", "Mci close vkmcimovie", "ReleaseDirectSound",
    "DestroyMenuSet 0",  "DestroyMenuSet 1",    "DestroyMenuSet 2",     "ShowCursor 1",
    "ReleaseGdiObjects",
};

TEST_F(RunStateTest, ShutdownAfterAFailedStartWaitsForNothing) {
    // Neither thread was ever started: both done flags still say so.
    ShutdownEngine();
    EXPECT_EQ(g_QuitRequested.load(), 1);
    EXPECT_EQ(Calls(), kReleasesOfAPartialStart);
}

// A stand-in sound thread with the real one's protocol: running under the lock, ends when it
// sees the quit flag.
uint32_t SoundThreadUntilQuit(void*) {
    {
        std::lock_guard<std::recursive_mutex> lock(g_EngineLock);
        g_SoundThreadDone = 0;
    }
    while (!g_QuitRequested) Host().SleepMs(1);
    Host().Record("sound thread ended");
    std::lock_guard<std::recursive_mutex> lock(g_EngineLock);
    g_SoundThreadDone = 1;
    return 0;
}

std::atomic<int> g_StepsRun;

int32_t StepUntilQuit() {
    ++g_StepsRun;
    Host().SleepMs(1);
    return g_QuitRequested ? 1 : 0;
}

TEST_F(RunStateTest, ShutdownOfAFullRunStopsThreadsBeforeReleasingInOrder) {
    WindowRecord main{};
    main.width = 640;
    main.height = 480;
    g_WindowRecords[0] = &main;
    g_UseDirect3D = 1;
    g_PixelShaderLevel = 2;
    ASSERT_EQ(InitDirect3D(), 0);
    g_SoundThread = Host().StartThread(SoundThreadUntilQuit, nullptr, -1);
    ASSERT_TRUE(StartFrameThread(StepUntilQuit));
    EXPECT_EQ(g_FrameThreadDone, 0);
    g_FullScreen = g_MaximisedFullScreen = 1;
    InitTimerResolution();
    int flashWindow = 0;
    g_FlashWindow = &flashWindow;
    g_FlashControlRefs = 1;
    Host().calls.clear();

    // The run ended by an outside close: nobody but shutdown raises the quit flag.
    ShutdownEngine();

    EXPECT_EQ(g_SoundThreadDone, 1);
    EXPECT_EQ(g_FrameThreadDone, 1);
    EXPECT_EQ(g_SoundThread, nullptr);
    EXPECT_EQ(g_FrameThread, nullptr);
    EXPECT_EQ(g_FullScreen, 0);
    EXPECT_EQ(g_MaximisedFullScreen, 0);
    EXPECT_EQ(g_FlashWindow, nullptr);
    std::vector<std::string> calls = Calls();
    // The frame thread's own RequestQuit on its way out closes the main window; it may come
    // before or after the sound thread's end, but both precede every release.
    std::vector<std::string> expected = {"sound thread ended", "Release Effect", "Release VertexDeclaration",
                                         "Release BackBuffer", "Release ReadBackSurface", "Release Device",
                                         "Release Direct3D", "ReleaseMovieGraph", "Mci stop vkmcimovie",
                                         "Mci close vkmcimovie", "ReleaseDirectSound",
                                         "DestroyMenuSet 0", "DestroyMenuSet 1", "DestroyMenuSet 2",
                                         // back to the desktop's mode, the windows' places and the monitor
                                         "RestoreDisplayMode", "RestorePlacements", "EnumerateMonitors",
                                         "CursorPos 0,0", "ShowCursor 1", "TimerEndPeriod 1", "ReleaseGdiObjects",
                                         "ReleaseFlashControl", "DestroyWindow"};
    std::erase(calls, std::string("PostClose"));
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(main.closeMode, kCloseQuit);
    EXPECT_EQ(g_ClientWidth, 640);
    EXPECT_EQ(g_ClientHeight, 480);
    std::free(g_ScaledFrameBuffer);
    g_ScaledFrameBuffer = nullptr;
}

TEST_F(RunStateTest, FrameThreadMarksItselfAndAsksToQuitWhenAStepSaysSo) {
    WindowRecord main{};
    main.hwnd = &main;
    g_WindowRecords[0] = &main;
    g_StepsRun = 0;
    static std::atomic<int> stepsBeforeQuit;
    stepsBeforeQuit = 5;
    ASSERT_TRUE(StartFrameThread([]() -> int32_t { return --stepsBeforeQuit == 0 ? 1 : 0; }));
    // Shutdown's wait ends only when the thread has marked itself finished.
    ShutdownEngine();
    EXPECT_EQ(stepsBeforeQuit.load(), 0);
    EXPECT_EQ(g_FrameThreadDone, 1);
    EXPECT_EQ(main.closeMode, kCloseQuit);
    std::vector<std::string> calls = Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "PostClose");
}

TEST_F(RunStateTest, RequestQuitWithAndWithoutAMainWindow) {
    RequestQuit();
    EXPECT_EQ(g_QuitRequested.load(), 1);
    EXPECT_TRUE(Calls().empty());

    g_QuitRequested = 0;
    WindowRecord main{};
    main.closeMode = kCloseConfirm;
    main.hwnd = &main;
    g_WindowRecords[0] = &main;
    RequestQuit();
    EXPECT_EQ(g_QuitRequested.load(), 1);
    EXPECT_EQ(main.closeMode, kCloseQuit);
    EXPECT_EQ(Calls(), std::vector<std::string>{"PostClose"});
}

TEST_F(RunStateTest, TimerPeriodIsEndedOnlyWhenBegun) {
    EndTimerPeriod();
    EXPECT_TRUE(Calls().empty());
    InitTimerResolution();
    EndTimerPeriod();
    EndTimerPeriod();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"TimerBeginPeriod 1", "TimerEndPeriod 1"}));
}

// A frame step that composes a few layers on the render workers, as composition does, and keeps
// note of any batch that came back with rows undrawn.
struct RenderedFrame {
    static constexpr int kWidth = 64, kHeight = 32;
    std::vector<uint32_t> src, dst;
    LayerImage srcImage{}, dstImage{};
    std::atomic<bool> rowsLost{false};
    RenderedFrame() : src(kWidth * (kHeight + 1) + 1), dst(src.size()) {
        std::mt19937 random(3);
        for (uint32_t& p : src) p = random();
        for (LayerImage* image : {&srcImage, &dstImage}) {
            image->width = kWidth;
            image->height = kHeight;
            image->opacity = 256;
            image->rulePhase = 256;
        }
        srcImage.pixels = src.data();
        dstImage.pixels = dst.data();
    }
};
RenderedFrame* g_RenderedFrame;

int32_t ComposeUntilQuit() {
    RenderedFrame& f = *g_RenderedFrame;
    PresentationLock composing;
    for (int layer = 0; layer < 4; ++layer) {
        std::fill(f.dst.begin(), f.dst.end(), 0u);
        RenderJob job{};
        job.type = kJobBlendOpaque;  // Normal at full opacity: a copy
        job.width = RenderedFrame::kWidth;
        job.srcImage = &f.srcImage;
        job.dstImage = &f.dstImage;
        RunRenderJobs(job, 0, RenderedFrame::kHeight);
        if (!std::equal(f.dst.begin(), f.dst.begin() + RenderedFrame::kWidth * RenderedFrame::kHeight, f.src.begin()))
            f.rowsLost = true;
    }
    return g_QuitRequested ? 1 : 0;
}

// Shutdown raises the quit flag while the frame thread is somewhere in its batches: the workers
// end, and the frame thread must draw their rows itself and finish, or shutdown waits forever.
TEST_F(RunStateTest, ShutdownEndsAFrameThreadThatIsRendering) {
    RunnablePaths();
    HangGuard guard("shutdown waited for a frame thread stuck in a render batch");
    const uint8_t savedCount = g_WorkerCount;
    g_WorkerCount = 2;
    RenderedFrame frame;
    g_RenderedFrame = &frame;
    std::mt19937 random(5);
    for (int round = 0; round < 200; ++round) {
        Clear();
        CreateRenderWorkers();
        ASSERT_TRUE(StartFrameThread(ComposeUntilQuit));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
        ShutdownEngine();
        ASSERT_EQ(g_FrameThreadDone, 1) << "round " << round;
        ASSERT_FALSE(frame.rowsLost.load()) << "round " << round;
    }
    g_RenderedFrame = nullptr;
    g_WorkerCount = savedCount;
}

}  // namespace
