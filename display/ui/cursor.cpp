#include "display/ui/cursor.h"

#include <mutex>

#include "display/display_commands.h"
#include "display/window/engine_window.h"
#include "display/window/main_thread.h"
#include "display/window/window_device.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_ids.h"

namespace {

enum : uint8_t { kRequestNone = 0, kRequestShow = 1, kRequestHide = 2 };
constexpr uint32_t kDefaultAutoHideDelay = 2500;

// The frame step and the main thread's modal boxes both change the view and the request.
std::mutex g_CursorLock;

void AskFor(bool shown) {
    if (g_CursorVisible == (shown ? 1 : 0)) return;
    g_CursorVisible = shown ? 1 : 0;
    uint8_t opposite = shown ? kRequestHide : kRequestShow;
    if (!g_CursorShowRequest.compare_exchange_strong(opposite, kRequestNone))
        g_CursorShowRequest = shown ? kRequestShow : kRequestHide;
}

}  // namespace

std::atomic<uint8_t> g_CursorVisible{1};
std::atomic<uint8_t> g_CursorShowRequest{kRequestNone};
uint8_t g_CursorAutoHide = 1;
uint32_t g_CursorAutoHideDelay = kDefaultAutoHideDelay;
uint8_t g_KeyInputEnabled = 1;
uint8_t g_MouseInputEnabled = 1;

void RequestCursorShown(bool shown) {
    std::lock_guard<std::mutex> lock(g_CursorLock);
    AskFor(shown);
}

void ShowSystemCursorForDialog() {
    std::lock_guard<std::mutex> lock(g_CursorLock);
    if (g_CursorVisible == 1) return;
    if (WindowRecord* main = g_WindowRecords[0]) main->cursorIdle = 0;
    AskFor(true);
}

void ApplyCursorVisibilityRequest() {
    // Taken once: each change moves the system's display count by one, so it must not be made
    // twice. The hand-over waits for the main thread, which may be asking for a change: not
    // under the lock.
    uint8_t request;
    {
        std::lock_guard<std::mutex> lock(g_CursorLock);
        request = g_CursorShowRequest.exchange(kRequestNone);
    }
    if (request != kRequestShow && request != kRequestHide) return;
    RunOnMainThread([request] { g_WindowDevice->ShowCursor(request == kRequestShow); });
}

int32_t CmdSetInputSwitches() {
    if (DecodeCommandArgs(kCmdInputswitches) != 0) return -1;
    if (HasArg(kArgInputswitchesKeys)) g_KeyInputEnabled = static_cast<uint8_t>(ArgInt(kArgInputswitchesKeys));
    if (HasArg(kArgInputswitchesMouse)) {
        const uint8_t on = static_cast<uint8_t>(ArgInt(kArgInputswitchesMouse));
        // Without the mouse the cursor goes; it comes back with it.
        if (g_MouseInputEnabled == 1 && on == 0) RequestCursorShown(false);
        else if (g_MouseInputEnabled == 0 && on == 1) RequestCursorShown(true);
        g_MouseInputEnabled = on;
    }
    return 0;
}

void ResetCursorState() {
    g_CursorVisible = 1;
    g_CursorShowRequest = kRequestNone;
    g_CursorAutoHide = 1;
    g_CursorAutoHideDelay = kDefaultAutoHideDelay;
    g_KeyInputEnabled = 1;
    g_MouseInputEnabled = 1;
}
