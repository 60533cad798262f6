// The order in which every subsystem is set up.
#include <windows.h>
#include <commctrl.h>
#include <imm.h>

#include <cstring>

#include "display/pixels/pixel_ops.h"
#include "display/pixels/render_workers.h"
#include "display/present/direct3d.h"
#include "display/ui/menus.h"
#include "display/window/engine_window.h"
#include "display/window/screen.h"
#include "display/window/window_device.h"
#include "engine/base/errors.h"
#include "engine/data/compiler_bridge.h"
#include "engine/data/pack_archive.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/script_loader.h"
#include "engine/script/vm.h"
#include "media/sound/sound.h"
#include "program/engine_tables.h"
#include "program/frame_step.h"
#include "program/startup.h"
#include "program/user_settings.h"
#include "program/win32/system_win32.h"

namespace {

// The arguments are handed on while line still exists, because its pointers point into its own
// texts and end with it.
void KeepCommandLine() {
    const SjisCommandLine line;
    CopyCommandLineArgs(line.argc(), line.argv());
}

// Compares without regard to case, so "/VKCFG" matches "/vkcfg".
bool IsSwitch(const char* arg, const char* name) { return _stricmp(arg, name) == 0; }

void StartSoundThread() {
    AllocRequestNameBuffers();
    // Running from before the start, so that shutdown waits for a thread that has not yet
    // reached its first line.
    {
        std::lock_guard<std::recursive_mutex> lock(g_EngineLock);
        g_SoundThreadDone = 0;
    }
    g_SoundThread = g_Host->StartThread(SoundThreadMain, nullptr, g_ProcessorCount - 1);
    if (!g_SoundThread) {
        std::lock_guard<std::recursive_mutex> lock(g_EngineLock);
        // Marks a thread that never started with -1 instead of leaving the running value 0.
        g_SoundThreadDone = -1;
    }
}

}  // namespace

// Returns 0 when the main loop should run. Every early exit returns -1, and a script boot failure
// returns 1; the caller tests only the low byte against 0.
int32_t InitEngine() {
    KeepCommandLine();
    // Settings must load first: InitPixelOps reads the SSE permission flags that the settings file
    // may change.
    LoadUserSettings();
    InitPixelOps(g_AllowExtPixelOpsSse, g_AllowExtPixelOpsSse2);
    DetectSystem();
    // DetectSystem fills g_OsVersionCode. Codes 1 through 19 end the start with a system-modal
    // box.
    if (g_OsVersionCode >= 1 && g_OsVersionCode <= 19) {
        ShowEndingBox("Windows95/NT3.5/NT4 では起動できません。", "エラー", kBoxSystemModal);
        return -1;
    }
    if (InitDataDecodeTables() != 0) return -1;

    // "/vkcfg" only starts the settings program, and "/info" only shows the licence notice;
    // neither creates a window.
    if (IsSwitch(CommandLineArgs[1], "/vkcfg")) {
        StartSettingsProgram();
        return -1;
    }
    if (IsSwitch(CommandLineArgs[1], "/info")) {
        g_DebugWindowTitle = "License Information";
        ReportErrorNoArgs(kErrLicenceNotice, 1);
        return -1;
    }

    if (BuildPackIndex() != 0) return -1;
    // A packaged game uses the data root as its project folder; otherwise the scripts are compiled
    // first.
    if (g_IsPackaged) {
        std::memcpy(g_ProjectFolder, g_DataRoot, sizeof g_ProjectFolder);
    } else if (RunScriptCompiler() != 0) {
        return -1;
    }
    InitEngineTables();
    CheckWritableFolder();
    InitCommonControls();

    if (CreateWindowRecords() != 0) return -1;
    if (LoadProjectConfig() != 0) return -1;
    // Record 0 is the main window. The project configuration must already be loaded before its
    // screen sizes are set.
    WindowRecord* main = g_WindowRecords[0];
    InitScreenSizes(main);
    AllocScaledFrameBuffer();
    PrepareWindowRecord(main, g_WindowTitle);
    g_WindowSlots[0] = 1;
    if (!CreateEngineWindow(main, g_Instance, g_ShowCommand, g_InstanceName, g_WindowTitle)) {
        ShowEndingBox("ウィンドウが生成できませんでした。", "エラー", kBoxSystemModal);
        return -1;
    }
    // Leaves the display count where it was, with the cursor shown.
    g_WindowDevice->ShowCursor(false);
    g_WindowDevice->ShowCursor(true);
    if (g_ScreenSaverMode) ImmAssociateContext(static_cast<HWND>(main->hwnd), nullptr);
    InitTimerResolution();
    SwitchDisplayModeDirectDraw(0);
    g_FullScreenBitsPerPixel = g_DesktopBitsPerPixel;
    CreateMenuStripWindow();
    CreateRootObjects();

    // Clears the sound flag unless DirectSound reports 1, so later sound steps are skipped.
    if (g_SoundEnabled && InitDirectSound() != 1) g_SoundEnabled = 0;
    g_FrameTime = 0;
    g_StartLocalTime = g_Host->LocalTime();
    if (g_UseDirect3D) WriteSystemReport();

    if (BootScripts() != 0) {
        RequestQuit();
        return 1;
    }
    CreateRenderWorkers();
    StartSoundThread();
    if (g_SoundEnabled && QueueSoundRoot() != 0) return -1;

    uint32_t now = g_Host->TimeMs();
    // Every script clock starts from the same instant.
    for (uint32_t& base : g_ScriptClockBase) base = now;

    // When InitDirect3D returns 1, the engine falls back to CPU drawing with smoothing and no
    // shader level, and tells the player.
    if (g_UseDirect3D && InitDirect3D() == 1) {
        ReleaseDirect3D();
        g_PixelShaderLevel = 0;
        g_SmoothScaling = 1;
        g_UseDirect3D = 0;
        ShowModalBox("GPU描画が出来ませんでした。CPU描画に移行します。", "", kBoxOk, 0);
    }
    // With a frame thread, that thread runs StepFrame; otherwise the main loop calls it.
    if (g_UseFrameThread) StartFrameThread(StepFrame);
    return 0;
}
