#include "display/ui/cursor.h"

#include "display/window/engine_window.h"
#include "display/window/main_thread.h"
#include "display/window/window_device.h"

namespace {

enum : uint8_t { kRequestNone = 0, kRequestShow = 1, kRequestHide = 2 };
constexpr uint32_t kDefaultAutoHideDelay = 2500;

}  // namespace

std::atomic<uint8_t> g_CursorVisible{1};
std::atomic<uint8_t> g_CursorShowRequest{kRequestNone};
uint8_t g_CursorAutoHide = 1;
uint32_t g_CursorAutoHideDelay = kDefaultAutoHideDelay;
uint8_t g_KeyInputEnabled = 1;
uint8_t g_MouseInputEnabled = 1;

void ShowSystemCursorForDialog() {
    if (g_CursorVisible.exchange(1) != 0) return;
    if (WindowRecord* main = g_WindowRecords[0]) main->cursorIdle = 0;
    g_CursorShowRequest = kRequestShow;
}

void ApplyCursorVisibilityRequest() {
    // Taken once: each change moves the system's display count by one, so it must not be made twice.
    const uint8_t request = g_CursorShowRequest.exchange(kRequestNone);
    if (request != kRequestShow && request != kRequestHide) return;
    RunOnMainThread([request] { g_WindowDevice->ShowCursor(request == kRequestShow); });
}

void ResetCursorState() {
    g_CursorVisible = 1;
    g_CursorShowRequest = kRequestNone;
    g_CursorAutoHide = 1;
    g_CursorAutoHideDelay = kDefaultAutoHideDelay;
    g_KeyInputEnabled = 1;
    g_MouseInputEnabled = 1;
}
