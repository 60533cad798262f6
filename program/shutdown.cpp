#include "program/shutdown.h"

#include <mutex>

#include "display/pixels/render_workers.h"
#include "display/present/direct3d.h"
#include "display/ui/menus.h"
#include "display/window/engine_window.h"
#include "display/window/main_thread.h"
#include "display/window/screen.h"
#include "display/window/window_device.h"
#include "engine/base/trace.h"
#include "layers/text/font_device.h"
#include "media/movie/flash.h"
#include "media/movie/movie.h"
#include "media/sound/sound.h"
#include "media/sound/sound_device.h"
#include "program/startup.h"
#include "program/user_settings.h"
#include "save/save_data.h"

namespace {

// The thread writes its done flag under the engine lock, so it is read under the lock too;
// the sleep between reads lets a thread that holds the lock for a whole tick finish it.
void WaitForThread(const int8_t& doneFlag, HostThread*& thread) {
    auto read = [&doneFlag] {
        std::lock_guard<std::recursive_mutex> lock(g_EngineLock);
        return doneFlag;
    };
    if (read() != -1) {
        while (read() == 0) SleepInThreadWait(1);
    }
    // The handle goes too; a thread that ended before it ever marked itself running is
    // still waited for here.
    if (thread) {
        g_Host->JoinThreads(&thread, 1);
        thread = nullptr;
    }
}

}  // namespace

void ShutdownEngine() {
    // The main thread pumps no more messages: a frame thread waiting for it, or asking it later,
    // is told so at once instead of waiting for ever.
    CloseMainThreadCalls();
    // Every engine thread ends only when it sees the quit flag, so it goes up before any wait.
    g_QuitRequested = 1;
    WaitForThread(g_SoundThreadDone, g_SoundThread);
    WaitForThread(g_FrameThreadDone, g_FrameThread);
    ReleaseRenderWorkers();
    // Each stage in the trace: a run that dies in its close says where (the players' libraries
    // under Wine are not ours).
    Trace("shutdown: the engine's threads have ended");

    if (g_UseDirect3D) ReleaseDirect3D();
    ReleaseMovieGraph();
    CloseMciMovie();
    Trace("shutdown: the device and the movie players are released");
    g_SoundSystem->ReleaseDirectSound();
    Trace("shutdown: the sound device is released");
    for (int set = 0; set < kMenuSetCount; ++set) g_WindowDevice->DestroyMenuSet(set);

    if (g_FullScreen) {
        if (g_WindowRecords[0]) SwitchToWindowed(g_WindowRecords[0]);
        g_FullScreen = 0;
        g_MaximisedFullScreen = 0;
    }
    g_WindowDevice->ShowCursor(true);
    ReleaseDirectDraw();
    EndTimerPeriod();
    g_FontDevice->ReleaseGdiObjects();
    FreeStagedSaveEntry(-1);
    ReleaseFlashControl();
    g_WindowDevice->DestroyWindow(g_FlashWindow);
    g_FlashWindow = nullptr;
}

void Shutdown() { ShutdownEngine(); }
