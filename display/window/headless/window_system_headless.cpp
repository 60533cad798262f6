#include "display/window/headless/window_system_headless.h"

#include "display/window/window_input.h"
#include "engine/base/headless/headless_host.h"

namespace {

void SetSizingBorder(void*, bool on) {
    HeadlessWindows().borders.push_back(on);
    RecordHeadlessCall(on ? "SizingBorder 1" : "SizingBorder 0");
}
bool IsMinimised(void*) { return HeadlessWindows().minimised; }
bool Confirm(void*, const char*, const char*) {
    ++HeadlessWindows().confirmations;
    return HeadlessWindows().closeAnswer;
}

// Also in the host's call list, where the window command's order of requests is read.
void Hide(void* window) {
    HeadlessWindows().hidden.push_back(window);
    RecordHeadlessCall("HideWindow");
}

const WindowSystem kHeadless = {SetSizingBorder, IsMinimised, Confirm, Hide};

}  // namespace

HeadlessWindowSystem& HeadlessWindows() {
    static HeadlessWindowSystem state;
    return state;
}

const WindowSystem* g_WindowSystem = &kHeadless;
