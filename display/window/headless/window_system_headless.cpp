#include "display/window/headless/window_system_headless.h"

#include "display/window/window_input.h"

namespace {

void SetSizingBorder(void*, bool on) { HeadlessWindows().borders.push_back(on); }
bool IsMinimised(void*) { return HeadlessWindows().minimised; }
bool Confirm(void*, const char*, const char*) {
    ++HeadlessWindows().confirmations;
    return HeadlessWindows().closeAnswer;
}

void Hide(void* window) { HeadlessWindows().hidden.push_back(window); }

const WindowSystem kHeadless = {SetSizingBorder, IsMinimised, Confirm, Hide};

}  // namespace

HeadlessWindowSystem& HeadlessWindows() {
    static HeadlessWindowSystem state;
    return state;
}

const WindowSystem* g_WindowSystem = &kHeadless;
