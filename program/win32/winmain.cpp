// The program's entry: one copy per executable, the main loop, shutdown and the restart.
#include <windows.h>
#include <objbase.h>

#include <string>

#include "display/window/input.h"
#include "engine/base/errors.h"
#include "engine/base/trace.h"
#include "engine/base/win32/text_win32.h"
#include "program/frame_step.h"
#include "program/screen_saver.h"
#include "program/shutdown.h"
#include "program/startup.h"
#include "program/win32/system_win32.h"

HANDLE g_InstanceMutexes[2];  // [0] start-up, [1] this executable's instance

namespace {

constexpr int kStartupMutex = 0;
constexpr int kInstanceMutex = 1;

// Each handle is closed once, whichever way the run ends.
void CloseMutex(int which) {
    if (!g_InstanceMutexes[which]) return;
    CloseHandle(g_InstanceMutexes[which]);
    g_InstanceMutexes[which] = nullptr;
}

enum class MutexResult { Created, Exists, Failed };

MutexResult CreateOwnMutex(int which, const std::wstring& name) {
    HANDLE h = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!h) return MutexResult::Failed;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        return MutexResult::Exists;
    }
    g_InstanceMutexes[which] = h;
    return MutexResult::Created;
}

HWND RunningCopyWindow() { return FindWindowW(SjisToWide(g_InstanceName).c_str(), nullptr); }

// Never waits on the copy: ShowWindow on another process's window waits until that process
// answers, forever for a hung one.
void BringRunningCopyToFront() {
    HWND other = RunningCopyWindow();
    if (!other) return;
    if (IsIconic(other)) ShowWindowAsync(other, SW_RESTORE);
    SetForegroundWindow(other);
}

// A copy holds the instance mutex from before its window exists until after its window is gone:
// the player who closes the game and starts it again at once meets one that is still shutting
// down. This start then waits until that copy has ended (and starts) or shows a window (and is
// brought forward), for a while; a copy that does neither by then is left alone, and this start
// ends. It waits without the start-up mutex, which would turn away every other game's start for
// as long: the instance mutex alone decides between two starts of this game.
constexpr DWORD kWindowlessCopyWaitMs = 30000;
constexpr DWORD kWindowlessCopyPollMs = 50;

MutexResult TakeInstanceMutex() {
    const std::wstring name = SjisToWide(g_InstanceName);
    MutexResult result = CreateOwnMutex(kInstanceMutex, name);
    if (result != MutexResult::Exists || RunningCopyWindow()) return result;
    CloseMutex(kStartupMutex);
    Trace("start: waiting for a copy without a window");
    const DWORD start = GetTickCount();
    do {
        Sleep(kWindowlessCopyPollMs);
        result = CreateOwnMutex(kInstanceMutex, name);
    } while (result == MutexResult::Exists && !RunningCopyWindow() && GetTickCount() - start < kWindowlessCopyWaitMs);
    return result;
}

WPARAM g_LastMessageParam;

// Runs every waiting message; WM_QUIT ends the main loop.
void DrainMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1) break;
        g_LastMessageParam = msg.wParam;
        if (got == 0) {
            g_RunMainLoop = 0;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void RunMainLoop() {
    DrainMessages();
    while (g_RunMainLoop) {
        if (g_QuitRequested) {
            Sleep(1);
        } else {
            PollInput();
            if (g_UseFrameThread) Sleep(1);
            else if (StepFrame() != 0) RequestQuit();
        }
        DrainMessages();
    }
}

// Starts this executable again. The path is the application name, so a path with spaces can
// never be read as another program followed by arguments.
void RestartExecutable() {
    std::wstring path = SjisToWide(g_ExePath);
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW si;
    GetStartupInfoW(&si);
    si.cb = sizeof si;
    si.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                       nullptr, &si, &pi)) {
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
}

int RunProgram(HINSTANCE instance, int showCommand) {
    // Another engine in its first milliseconds: leave it the start.
    if (CreateOwnMutex(kStartupMutex, L"velkor1") != MutexResult::Created) return 0;
    g_Instance = instance;
    if (!InitHostPaths()) {
        // Let go first: other games start while the player reads the box.
        CloseMutex(kStartupMutex);
        ShowEndingBox("実行ファイルのパスが長すぎます。\n短いパスのフォルダに置いてください。", "エラー", kBoxSystemModal);
        return 0;
    }

    MutexResult instanceMutex = TakeInstanceMutex();
    // Let go before touching the running copy: other games start whatever that copy does.
    CloseMutex(kStartupMutex);
    if (instanceMutex != MutexResult::Created) {
        if (instanceMutex == MutexResult::Exists) BringRunningCopyToFront();
        return 0;
    }
    g_ShowCommand = showCommand;
    SetCurrentDirectoryW(SjisToWide(g_DataRoot).c_str());

    g_ExeImageSize = ReadExeSizeResource();
    g_ExeFileLength = ReadAppendedBlockHeader();
    if (g_ExeImageSize == 0) ShowMessageBoxF("", "%s", "FS");
    DetectAppendedArchive();
    if (g_ScreenSaverMode && RunScreenSaverMode() != 0) {
        CloseMutex(kInstanceMutex);
        return 0;
    }

    HRESULT com = CoInitialize(nullptr);
    if ((InitEngine() & 0xFF) == 0) RunMainLoop();
    Shutdown();
    Trace("shutdown: done");
    if (SUCCEEDED(com)) CoUninitialize();
    CloseMutex(kInstanceMutex);

    if (g_RestartRequested) RestartExecutable();
    return static_cast<int>(g_LastMessageParam);
}

}  // namespace

// The first trace line says the program ran at all; the last says how the run ended: Wine may end
// a process whose threads have all ended before its libraries let it leave, and its exit code is
// then lost.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    Trace("run started");
    const int code = RunProgram(instance, showCommand);
    Trace("run ended, exit code %d", code);
    return code;
}
