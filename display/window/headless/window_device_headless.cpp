#include "display/window/headless/window_device_headless.h"

#include <cstring>
#include <string>

#include "display/window/engine_window.h"
#include "display/window/main_thread.h"
#include "display/window/window_input.h"
#include "display/window/window_region.h"
#include "engine/base/headless/headless_host.h"
#include "layers/layer_image.h"

namespace {

HeadlessWindowDevice g_DefaultWindowDevice;

}  // namespace

HeadlessWindowDevice& DefaultHeadlessWindowDevice() { return g_DefaultWindowDevice; }
WindowDevice* g_WindowDevice = &g_DefaultWindowDevice;

bool HeadlessWindowDevice::PumpMessages() {
    RunMainThreadCalls();
    return !quitMessage;
}

bool HeadlessWindowDevice::WakeMainThread() {
    ++wakes;
    return !noMainWindow.load();
}

void HeadlessWindowDevice::KeyboardState(uint8_t out[256]) { std::memcpy(out, keys, sizeof keys); }

void HeadlessWindowDevice::ClearKeyboardState() { std::memset(keys, 0, sizeof keys); }

void HeadlessWindowDevice::ScreenToClient(void* window, int32_t* x, int32_t* y) {
    if (!window) return;
    *x -= clientOriginX;
    *y -= clientOriginY;
}

void HeadlessWindowDevice::PostCloseMessage(void* window) {
    if (window) RecordHeadlessCall("PostClose");
}

void HeadlessWindowDevice::PostMenuCommand(void* window, uint32_t command) {
    if (window) RecordHeadlessCall("Command " + std::to_string(command));
}

int HeadlessWindowDevice::ShowCursor(bool show) {
    cursorCount += show ? 1 : -1;
    RecordHeadlessCall(show ? "ShowCursor 1" : "ShowCursor 0");
    return cursorCount;
}

void HeadlessWindowDevice::DestroyWindow(void* window) {
    if (window) RecordHeadlessCall("DestroyWindow");
}

void HeadlessWindowDevice::ShowWindowNow(void* window) {
    if (window) RecordHeadlessCall("ShowWindow");
}

bool HeadlessWindowDevice::IsWindowMinimised(void* window) {
    std::lock_guard<std::mutex> g(answersLock);
    for (void* w : minimisedWindows)
        if (w && w == window) return true;
    return false;
}

void HeadlessWindowDevice::RemoveSizingBorder(void* window) {
    if (window) RecordHeadlessCall("Unframe");
}

void HeadlessWindowDevice::BeginCaptionDrag(void* window, uint32_t clientPoint) {
    if (window)
        RecordHeadlessCall("Drag " + std::to_string(clientPoint & 0xFFFF) + "," + std::to_string(clientPoint >> 16));
}

int32_t HeadlessWindowDevice::CreateEngineWindow(WindowRecord* record, const char* className, const char* title) {
    RecordHeadlessCall(std::string("CreateWindow ") + className + " \"" + title + "\"");
    if (createFails || record->index < 0 || record->index >= kWindowCount) return 0;
    record->hwnd = &windows[record->index];
    return 1;
}

void HeadlessWindowDevice::SetClientSize(void* window, int32_t w, int32_t h) {
    if (window) RecordHeadlessCall("ClientSize " + std::to_string(w) + "x" + std::to_string(h));
}

void HeadlessWindowDevice::SetWindowTitle(void* window, const char* title) {
    if (window) RecordHeadlessCall(std::string("Title \"") + title + "\"");
}

void HeadlessWindowDevice::MoveWindowTo(void* window, int32_t x, int32_t y) {
    if (window) RecordHeadlessCall("Move " + std::to_string(x) + "," + std::to_string(y));
}

void HeadlessWindowDevice::StackWindow(void* window, WindowStacking place, void* behind) {
    static const char* const kNames[] = {"topmost", "not topmost", "top", "bottom", "behind"};
    if (!window) return;
    std::string call = std::string("Stack ") + kNames[place];
    if (place == kStackBehind) call += behind ? " a window" : " nothing";
    RecordHeadlessCall(call);
}

int32_t HeadlessWindowDevice::FlashWindow(void* window, uint32_t timeout, uint32_t count) {
    if (window) RecordHeadlessCall("Flash " + std::to_string(count) + "," + std::to_string(timeout));
    return flashAnswer;
}

// The runs are collected as the Windows build does, so that a shape that needs too many
// rectangles is refused here too.
int32_t HeadlessWindowDevice::SetWindowShape(const LayerImage* image) {
    RecordHeadlessCall("Shape");
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0) return -1;
    std::vector<WindowRect> rects(kMaxRegionRects);
    return CollectRegionRuns(image->pixels, image->width, image->height, rects.data()) < 0 ? -1 : 0;
}

void HeadlessWindowDevice::SetMaximiseBox(void* window, bool on) {
    if (window) RecordHeadlessCall(on ? "MaximiseBox 1" : "MaximiseBox 0");
}

void HeadlessWindowDevice::BringToForeground(void* window) {
    if (window) RecordHeadlessCall("Foreground");
}

void HeadlessWindowDevice::FocusWindow(void* window) {
    if (window) RecordHeadlessCall("Focus");
}

void HeadlessWindowDevice::MinimiseAndHide(void* window) {
    if (window) RecordHeadlessCall("MinimiseAndHide");
}

void HeadlessWindowDevice::RestoreWindow(void* window) {
    if (window) RecordHeadlessCall("Restore");
}

void HeadlessWindowDevice::PostSystemCommand(void* window, uint32_t command) {
    if (window) RecordHeadlessCall("SysCommand " + std::to_string(command));
}

void HeadlessWindowDevice::FrameSize(void*, int32_t* w, int32_t* h) {
    *w = frameWidth;
    *h = frameHeight;
}

void HeadlessWindowDevice::OuterRect(void*, WindowRect* rect) { *rect = {outerLeft, outerTop, outerRight, outerBottom}; }

void HeadlessWindowDevice::ClientSize(void*, int32_t* w, int32_t* h) {
    *w = clientWidth;
    *h = clientHeight;
}

uint32_t HeadlessWindowDevice::TrackPopupMenuAt(void*, int32_t x, int32_t y, void*) {
    RecordHeadlessCall("Popup " + std::to_string(x) + "," + std::to_string(y));
    return popupAnswer;
}

// No menus, display modes or DirectDraw here: the release steps only leave their mark.
void HeadlessWindowDevice::DestroyMenuSet(int32_t set) { RecordHeadlessCall("DestroyMenuSet " + std::to_string(set)); }

int32_t HeadlessWindowDevice::SwitchToFullScreen(WindowRecord*) {
    RecordHeadlessCall("SwitchToFullScreen");
    return 0;
}

int32_t HeadlessWindowDevice::SwitchToWindowed(WindowRecord*) {
    RecordHeadlessCall("SwitchToWindowed");
    return 0;
}

int32_t HeadlessWindowDevice::ReleaseDirectDraw() {
    RecordHeadlessCall("ReleaseDirectDraw");
    return 1;
}
