#include "display/window/headless/window_device_headless.h"

#include <string>

#include "engine/base/headless/headless_host.h"

namespace {

HeadlessWindowDevice g_DefaultWindowDevice;

}  // namespace

HeadlessWindowDevice& DefaultHeadlessWindowDevice() { return g_DefaultWindowDevice; }
WindowDevice* g_WindowDevice = &g_DefaultWindowDevice;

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

uint32_t HeadlessWindowDevice::TrackPopupMenuAt(void*, int32_t x, int32_t y, void*) {
    RecordHeadlessCall("Popup " + std::to_string(x) + "," + std::to_string(y));
    return popupAnswer;
}

// No menus, display modes or DirectDraw here: the release steps only leave their mark.
void HeadlessWindowDevice::DestroyMenuSet(int32_t set) { RecordHeadlessCall("DestroyMenuSet " + std::to_string(set)); }

int32_t HeadlessWindowDevice::SwitchToWindowed(WindowRecord*) {
    RecordHeadlessCall("SwitchToWindowed");
    return 0;
}

int32_t HeadlessWindowDevice::ReleaseDirectDraw() {
    RecordHeadlessCall("ReleaseDirectDraw");
    return 1;
}
