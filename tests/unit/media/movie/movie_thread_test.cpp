// The movie part on real threads: a frame thread plays and stops movies and asks the frame gate
// while the main thread pumps, ends the movies as the graph's message does and follows resizes.
// Every player call is the main thread's. Also built alone for the ThreadSanitizer run
// (tests/CMakeLists.txt, preset native-tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "display/window/engine_window.h"
#include "display/window/headless/window_device_headless.h"
#include "display/window/screen.h"
#include "display/window/window_input.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/run_state.h"
#include "engine/base/threads.h"
#include "engine/base/user_settings_values.h"
#include "hang_guard.h"
#include "media/movie/flash.h"
#include "media/movie/headless/movie_device_headless.h"
#include "media/movie/movie.h"
#include "media/movie/movie_args.h"

namespace {

// The fake player, counting the calls made anywhere but on the main thread.
class ThreadCheckingMovieDevice : public HeadlessMovieDevice {
public:
    bool PlayDirectShow(void* window, const char* file, const MovieRect& rect, int32_t volume, uint32_t* result) override {
        Count();
        ++plays;
        return HeadlessMovieDevice::PlayDirectShow(window, file, rect, volume, result);
    }
    int32_t SetVideoWindowRect(const MovieRect& rect) override {
        Count();
        return HeadlessMovieDevice::SetVideoWindowRect(rect);
    }
    void ReleaseMovieGraph() override {
        Count();
        ++releases;
        HeadlessMovieDevice::ReleaseMovieGraph();
    }
    bool TakeMovieEnd() override {
        Count();
        return HeadlessMovieDevice::TakeMovieEnd();
    }
    std::atomic<int> calls{0}, offMainThread{0}, plays{0}, releases{0};

private:
    void Count() {
        ++calls;
        if (!OnMainThread()) ++offMainThread;
    }
};

ThreadCheckingMovieDevice* g_Player;

// The play command's part that reaches the player, run as the commands are.
int32_t Play() {
    const MainDrawing main = MainDrawingNow();
    g_MovieRect = {0, 0, main.width, main.height};
    uint32_t failure = 0;
    if (PlayMovieDirectShow(main.window, "clip.avi", DirectShowMovieRect(g_MovieRect, main.width, main.height),
                            g_MovieVolume, &failure) == 0)
        g_MoviePlaying = 1;
    return 0;
}

int32_t Stop() {
    ReleaseMovieGraph();
    g_MoviePlaying = 0;
    return 0;
}

TEST(MovieThreadTest, TheFrameThreadsMoviesPlayOnTheMainThreadWhichEndsAndMovesThem) {
    HangGuard guard("the frame thread's movie and the main thread stopped each other");
    HeadlessHost host;
    Host* savedHost = g_Host;
    g_Host = &host;
    HeadlessWindowDevice windows;
    WindowDevice* savedWindows = g_WindowDevice;
    g_WindowDevice = &windows;
    ThreadCheckingMovieDevice player;
    g_Player = &player;
    MovieDevice* savedPlayer = g_MovieDevice;
    g_MovieDevice = &player;
    ResetWindowInputState();
    ResetMovieState();
    ResetUserSettings();
    WindowRecord main{};
    main.width = 64;
    main.height = 48;
    main.hwnd = &main;
    g_WindowRecords[0] = &main;
    g_ClientWidth = g_DisplayWidth = 128;
    g_ClientHeight = g_DisplayHeight = 96;

    constexpr int kPlays = 200;
    std::atomic<bool> done{false};
    // The graph's end is held back over the first play, so that it is seen covering the screen
    // whatever the main thread's pace; then the end may come at any moment.
    std::atomic<bool> endsHeld{true};
    std::atomic<bool> firstCovered{false};
    std::atomic<int> coveredAfterStop{0};
    std::thread frame([&] {
        for (int i = 0; i < kPlays; ++i) {
            RunMovieCommand(Play);
            if (i == 0) {
                firstCovered = MovieCoversScreen();
                endsHeld = false;
            }
            for (int k = 0; k < 3; ++k) {
                (void)MovieCoversScreen();  // beside the main thread's ends
                std::this_thread::yield();
            }
            if (i % 3 == 0) {
                RunMovieCommand(Stop);
                // Only this thread plays: nothing covers the screen again before its next play.
                if (MovieCoversScreen()) ++coveredAfterStop;
            }
        }
        done = true;
    });
    for (int turn = 0; !done; ++turn) {
        windows.PumpMessages();
        // The graph's end comes now and then, and the window is sized now and then.
        if (turn % 7 == 0 && !endsHeld) {
            player.movieEnded = true;
            OnMovieGraphMessage();
        }
        if (turn % 5 == 0) LayoutMovieWindow(2.0, 2.0);
        std::this_thread::yield();
    }
    frame.join();
    windows.PumpMessages();

    EXPECT_TRUE(firstCovered) << "a playing movie was not seen covering the screen";
    EXPECT_EQ(coveredAfterStop, 0) << "a stopped movie still covered the screen";
    // How often the main thread's own turns reach the player depends on the scheduler; what the
    // frame thread asked for does not.
    EXPECT_EQ(player.plays, kPlays);
    EXPECT_GE(player.releases, kPlays + (kPlays + 2) / 3);  // each play releases the last graph first
    EXPECT_EQ(player.offMainThread, 0);
    ResetMovieState();
    g_WindowRecords[0] = nullptr;
    g_ClientWidth = g_DisplayWidth = g_ClientHeight = g_DisplayHeight = 0;
    ResetWindowInputState();
    g_MovieDevice = savedPlayer;
    g_WindowDevice = savedWindows;
    g_Host = savedHost;
}

}  // namespace
