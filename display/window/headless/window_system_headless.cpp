#include "display/window/headless/window_system_headless.h"

#include "display/window/window_input.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/threads.h"

namespace {

// These belong to the main thread, as the window device's window calls do.
void CheckMainThread(const char* call) {
    if (!OnMainThread()) g_ThreadRuleBroken(call);
}

void SetSizingBorder(void*, bool on) {
    CheckMainThread("a call of the main thread made elsewhere: SizingBorder");
    HeadlessWindows().borders.push_back(on);
    RecordHeadlessCall(on ? "SizingBorder 1" : "SizingBorder 0");
}
bool IsMinimised(void*) { return HeadlessWindows().minimised; }
bool Confirm(void*, const char*, const char*) {
    CheckMainThread("a call of the main thread made elsewhere: Confirm");
    ++HeadlessWindows().confirmations;
    return HeadlessWindows().closeAnswer;
}

// Also in the host's call list, where the window command's order of requests is read.
void Hide(void* window) {
    CheckMainThread("a call of the main thread made elsewhere: HideWindow");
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
