#include "display/ui/cursor.h"

#include <mutex>

#include "display/display_commands.h"
#include "display/present/present.h"
#include "display/ui/picture_cursor.h"
#include "display/window/engine_window.h"
#include "display/window/main_thread.h"
#include "display/window/window_device.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_ids.h"
#include "engine/base/named_tree.h"
#include "layers/layer_image.h"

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

namespace {

enum : int64_t { kCursorHidden = 0, kCursorAutoHides = 1, kCursorShown = 2 };

WindowRecord* MainRecord() { return g_WindowRecords[0]; }

// Puts the cursor at a point of the main window's client area on one axis (the other stays),
// offset to where the picture sits. Main thread.
void PutCursor(WindowRecord* main, bool xAxis, int32_t value) {
    int32_t x = 0, y = 0;
    g_WindowDevice->CursorScreenPos(&x, &y);
    // The client area's origin on the screen.
    int32_t ox = 0, oy = 0;
    g_WindowDevice->ScreenToClient(main->hwnd, &ox, &oy);
    if (xAxis) {
        main->cursorX = value;
        x = value + g_PresentOffsetX - ox;
    } else {
        main->cursorY = value;
        y = value + g_PresentOffsetY - oy;
    }
    g_WindowDevice->SetCursorScreenPos(x, y);
}

// The layer that argument `id` names, for a cursor from its picture; NULL when there is none.
const LayerImage* CursorLayer(uint32_t id, bool* failed) {
    char path[kEnginePathSize];
    *failed = NormalizeEnginePath(path, ArgString(id), g_CurrentLayerDir ? g_CurrentLayerDir : "", 0) < 0;
    if (*failed || !g_LayerRoot) return nullptr;
    const NamedNode* node = FindNodeByPath(g_LayerRoot, path, 2);
    return node ? static_cast<const LayerImage*>(node->payload) : nullptr;
}

}  // namespace

void* g_CustomCursor;

int32_t CmdMouseCursor() {
    if (DecodeCommandArgs(kCmdCursor) != 0) return -1;
    WindowRecord* main = MainRecord();
    if (!main) return 0;
    if (HasArg(kArgCursorMode)) {
        switch (ArgInt(kArgCursorMode)) {
            case kCursorHidden:
                RequestCursorShown(false);
                main->cursorIdle = 0;
                g_CursorAutoHide = 0;
                break;
            case kCursorAutoHides:
                if (!main->cursorIdle && !g_CursorVisible) RequestCursorShown(true);
                g_CursorAutoHide = 1;
                break;
            case kCursorShown:
                ShowSystemCursorForDialog();
                main->cursorIdle = 0;
                g_CursorAutoHide = 0;
                break;
            default: break;
        }
    }
    if (HasArg(kArgCursorDelay)) g_CursorAutoHideDelay = static_cast<uint32_t>(ArgInt(kArgCursorDelay));
    if (HasArg(kArgCursorMoveshows)) main->moveShowsCursor = static_cast<uint8_t>(ArgInt(kArgCursorMoveshows));
    if (HasArg(kArgCursorClickshows)) main->clickShowsCursor = static_cast<uint8_t>(ArgInt(kArgCursorClickshows));
    if (HasArg(kArgCursorWheelshows)) main->wheelShowsCursor = static_cast<uint8_t>(ArgInt(kArgCursorWheelshows));
    // Client coordinates, not scaled to the drawing.
    if (HasArg(kArgCursorX)) {
        const auto x = static_cast<int32_t>(ArgInt(kArgCursorX));
        RunOnMainThread([main, x] { PutCursor(main, true, x); });
    }
    if (HasArg(kArgCursorY)) {
        const auto y = static_cast<int32_t>(ArgInt(kArgCursorY));
        RunOnMainThread([main, y] { PutCursor(main, false, y); });
    }
    if (HasArg(kArgCursorShape)) {
        const auto shape = static_cast<int32_t>(ArgInt(kArgCursorShape));
        RunOnMainThread([main, shape] { g_WindowDevice->UseSystemCursor(main->hwnd, shape); });
    }
    const auto hotX = static_cast<int32_t>(ArgInt(kArgCursorHotx) & 0xFFFF);
    const auto hotY = static_cast<int32_t>(ArgInt(kArgCursorHoty) & 0xFFFF);
    if (HasArg(kArgCursorLayer)) {
        bool failed = false;
        const LayerImage* image = CursorLayer(kArgCursorLayer, &failed);
        if (failed) return -1;
        if (image) {
            RunOnMainThread([&] {
                void* cursor = CreateCursorFromImage(main->hwnd, image, image->width, image->height, hotX, hotY, false);
                if (!cursor) return;
                // The class takes the new cursor before the old one goes, so that it never holds a
                // destroyed one.
                g_WindowDevice->UseCursor(main->hwnd, cursor);
                g_WindowDevice->DestroyPictureCursor(g_CustomCursor, false);
                g_CustomCursor = cursor;
            });
        }
    }
    return 0;
}

void ResetCursorState() {
    g_CustomCursor = nullptr;
    g_CursorVisible = 1;
    g_CursorShowRequest = kRequestNone;
    g_CursorAutoHide = 1;
    g_CursorAutoHideDelay = kDefaultAutoHideDelay;
    g_KeyInputEnabled = 1;
    g_MouseInputEnabled = 1;
}
