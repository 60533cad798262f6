/*
 * Stands in for the system's window device in runs without real windows. Each call is written to
 * the headless call log as a text line that tests read back, and the results come from fields the
 * tests set, such as popupAnswer, inputAnswer and trayAnswer. Calls that belong to the main thread
 * also go through RecordMainThreadCall, which reports a broken thread rule when another thread
 * makes them. Handles are addresses of the device's own members (windows, menuHandles,
 * pictureCursors), so each is distinct and non-null.
 */
#include "display/window/headless/window_device_headless.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "display/window/engine_window.h"
#include "display/window/main_thread.h"
#include "display/window/window_input.h"
#include "display/window/window_region.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/sjis.h"
#include "engine/base/threads.h"
#include "layers/layer_image.h"

namespace {

// The single default device that g_WindowDevice points at unless a test replaces it.
HeadlessWindowDevice g_DefaultWindowDevice;

// A call that belongs to the main thread (HACKING.md "Threads"): recorded, and a broken rule when
// another thread makes it, as a Windows window, menu, box or cursor would misbehave there.
void RecordMainThreadCall(const std::string& call) {
    // The call is reported first and then still recorded, so the log stays complete.
    if (!OnMainThread()) g_ThreadRuleBroken(("a call of the main thread made elsewhere: " + call).c_str());
    RecordHeadlessCall(call);
}

}  // namespace

HeadlessWindowDevice& DefaultHeadlessWindowDevice() { return g_DefaultWindowDevice; }
WindowDevice* g_WindowDevice = &g_DefaultWindowDevice;

bool HeadlessWindowDevice::PumpMessages() {
    // Runs the calls queued for the main thread; the loop goes on until a test sets quitMessage.
    RunMainThreadCalls();
    return !quitMessage;
}

bool HeadlessWindowDevice::WakeMainThread() {
    // Counts wakes for tests. Returning false imitates the case with no main window.
    ++wakes;
    return !noMainWindow.load();
}

void HeadlessWindowDevice::KeyboardState(uint8_t out[256]) { std::memcpy(out, keys, sizeof keys); }

void HeadlessWindowDevice::ClearKeyboardState() { std::memset(keys, 0, sizeof keys); }

void HeadlessWindowDevice::ScreenToClient(void* window, int32_t* x, int32_t* y) {
    // A NULL window leaves the point unchanged. Example: with client origin (100, 50), screen
    // point (130, 70) becomes (30, 20).
    if (!window) return;
    *x -= clientOriginX;
    *y -= clientOriginY;
}

void HeadlessWindowDevice::PostCloseMessage(void* window) {
    // Posted messages are recorded without the main-thread check, as posting is allowed from any
    // thread.
    if (window) RecordHeadlessCall("PostClose");
}

void HeadlessWindowDevice::PostMenuCommand(void* window, uint32_t command) {
    if (window) RecordHeadlessCall("Command " + std::to_string(command));
}

int HeadlessWindowDevice::ShowCursor(bool show) {
    // Mirrors the system's display counter: starting from 0, one hide returns -1 and a show after
    // it returns 0.
    cursorCount += show ? 1 : -1;
    RecordMainThreadCall(show ? "ShowCursor 1" : "ShowCursor 0");
    return cursorCount;
}

void HeadlessWindowDevice::DestroyWindow(void* window) {
    if (window) RecordMainThreadCall("DestroyWindow");
}

void HeadlessWindowDevice::ShowWindowNow(void* window) {
    if (window) RecordMainThreadCall("ShowWindow");
}

bool HeadlessWindowDevice::IsWindowMinimised(void* window) {
    // minimisedWindows is read under answersLock, which guards the answers that tests change.
    std::lock_guard<std::mutex> g(answersLock);
    // NULL entries never match.
    for (void* w : minimisedWindows)
        if (w && w == window) return true;
    return false;
}

void HeadlessWindowDevice::RemoveSizingBorder(void* window) {
    if (window) RecordMainThreadCall("Unframe");
}

void HeadlessWindowDevice::BeginCaptionDrag(void* window, uint32_t clientPoint) {
    // The point packs x in the low 16 bits and y in the high 16: 0x00140064 records "Drag 100,20".
    if (window)
        RecordHeadlessCall("Drag " + std::to_string(clientPoint & 0xFFFF) + "," + std::to_string(clientPoint >> 16));
}

int32_t HeadlessWindowDevice::CreateEngineWindow(WindowRecord* record, const char* className, const char* title) {
    // Recorded before the failure checks, so a refused creation still shows in the log.
    RecordHeadlessCall(std::string("CreateWindow ") + className + " \"" + title + "\"");
    // With createFails set, or an index outside the four windows, the result is 0 and hwnd is left
    // as it was.
    if (createFails || record->index < 0 || record->index >= kWindowCount) return 0;
    // Each window's handle is its own slot in windows, so the four handles differ.
    record->hwnd = &windows[record->index];
    return 1;
}

void HeadlessWindowDevice::SetClientSize(void* window, int32_t w, int32_t h) {
    if (window) RecordMainThreadCall("ClientSize " + std::to_string(w) + "x" + std::to_string(h));
}

void HeadlessWindowDevice::SetWindowTitle(void* window, const char* title) {
    if (window) RecordMainThreadCall(std::string("Title \"") + title + "\"");
}

void HeadlessWindowDevice::MoveWindowTo(void* window, int32_t x, int32_t y) {
    if (window) RecordMainThreadCall("Move " + std::to_string(x) + "," + std::to_string(y));
}

void HeadlessWindowDevice::StackWindow(void* window, WindowStacking place, void* behind) {
    // Indexed by WindowStacking, in the order of its values.
    static const char* const kNames[] = {"topmost", "not topmost", "top", "bottom", "behind"};
    if (!window) return;
    std::string call = std::string("Stack ") + kNames[place];
    if (place == kStackBehind) call += behind ? " a window" : " nothing";
    RecordMainThreadCall(call);
}

int32_t HeadlessWindowDevice::FlashWindow(void* window, uint32_t timeout, uint32_t count) {
    // flashAnswer is returned even for a NULL window.
    if (window) RecordMainThreadCall("Flash " + std::to_string(count) + "," + std::to_string(timeout));
    return flashAnswer;
}

// The runs are collected as the Windows build does, so that a shape that needs too many
// rectangles is refused here too.
int32_t HeadlessWindowDevice::SetWindowShape(const LayerImage* image) {
    RecordMainThreadCall("Shape");
    // A picture that is missing or empty is refused after it has been recorded.
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0) return -1;
    // Room for kMaxRegionRects rectangles; CollectRegionRuns returns a negative value when the
    // shape needs more.
    std::vector<WindowRect> rects(kMaxRegionRects);
    return CollectRegionRuns(image->pixels, image->width, image->height, rects.data()) < 0 ? -1 : 0;
}

void HeadlessWindowDevice::SetMaximiseBox(void* window, bool on) {
    if (window) RecordMainThreadCall(on ? "MaximiseBox 1" : "MaximiseBox 0");
}

void HeadlessWindowDevice::BringToForeground(void* window) {
    if (window) RecordMainThreadCall("Foreground");
}

void HeadlessWindowDevice::FocusWindow(void* window) {
    if (window) RecordMainThreadCall("Focus");
}

void HeadlessWindowDevice::MinimiseAndHide(void* window) {
    if (window) RecordMainThreadCall("MinimiseAndHide");
}

void HeadlessWindowDevice::RestoreWindow(void* window) {
    if (window) RecordMainThreadCall("Restore");
}

void HeadlessWindowDevice::PostSystemCommand(void* window, uint32_t command) {
    if (window) RecordHeadlessCall("SysCommand " + std::to_string(command));
}

// Answers set by tests; the window is not looked at.
void HeadlessWindowDevice::FrameSize(void*, int32_t* w, int32_t* h) {
    *w = frameWidth;
    *h = frameHeight;
}

void HeadlessWindowDevice::OuterRect(void*, WindowRect* rect) { *rect = {outerLeft, outerTop, outerRight, outerBottom}; }

void HeadlessWindowDevice::ClientSize(void*, int32_t* w, int32_t* h) {
    *w = clientWidth;
    *h = clientHeight;
}

// popupAnswer plays the command id of the item chosen.
uint32_t HeadlessWindowDevice::TrackPopupMenuAt(void*, int32_t x, int32_t y, void*, bool tray) {
    RecordMainThreadCall(std::string(tray ? "TrayPopup " : "Popup ") + std::to_string(x) + "," + std::to_string(y));
    return popupAnswer;
}

void HeadlessWindowDevice::DestroyMenuSet(int32_t set) {
    RecordMainThreadCall("DestroyMenuSet " + std::to_string(set));
    if (set < 0 || set >= kMenuSetCount) return;
    // The handles point into this device, so they are only forgotten.
    for (void*& menu : g_MenuSets[set]) menu = nullptr;
}

// Each entry of g_MenuSets gets its own handle, so that tests can tell the menus apart.
void HeadlessWindowDevice::BuildMenus(const MenuItemList& list, void** menus) {
    RecordMainThreadCall("BuildMenus " + std::to_string(list.menuCount) + " menus, " + std::to_string(list.items.size()) +
                       " items");
    // A copy of the list is kept so that tests can inspect its entries.
    menuBuilds.push_back(list);
    // The offset of `menus` within g_MenuSets taken as one flat array. Example: the popup set's
    // entry 2 is 1 * 128 + 2 = 130.
    const ptrdiff_t first = menus - &g_MenuSets[0][0];
    for (int32_t i = 0; i < list.menuCount; ++i) {
        const ptrdiff_t at = first + i;
        // An offset outside the range falls back to the first handle.
        menus[i] = at >= 0 && at < static_cast<ptrdiff_t>(sizeof menuHandles) ? &menuHandles[at] : &menuHandles[0];
    }
}

void HeadlessWindowDevice::SetMenuBar(void* window, void* menu) {
    if (!window) return;
    // Tells the full-screen strip apart from an ordinary window.
    const char* where = window == g_MenuStripWindow ? "strip" : "window";
    RecordMainThreadCall(std::string("MenuBar ") + where + (menu ? " set" : " none"));
}

void HeadlessWindowDevice::EnumerateMonitors(MonitorList* list) {
    RecordHeadlessCall("EnumerateMonitors");
    // At most kMaxMonitors entries are filled; any further monitors are dropped.
    list->count = 0;
    for (const auto& m : monitors) {
        if (list->count >= kMaxMonitors) break;
        const int32_t i = list->count++;
        // Each m holds left, top, width and height, in that order.
        list->left[i] = m[0];
        list->top[i] = m[1];
        list->width[i] = m[2];
        list->height[i] = m[3];
    }
}

int32_t HeadlessWindowDevice::WindowMonitorNumber(void*, char* deviceName) {
    // Cut to the buffer, less its terminator.
    const size_t n = std::min(monitorDevice.size(), kDisplayDeviceNameSize - 1);
    std::memcpy(deviceName, monitorDevice.data(), n);
    deviceName[n] = 0;
    return monitorNumber;
}

void HeadlessWindowDevice::DisplayModes(const char* deviceName, std::vector<DisplayMode>* modes) {
    RecordHeadlessCall(std::string("DisplayModes \"") + deviceName + "\"");
    *modes = displayModes;
}

DisplayModeChange HeadlessWindowDevice::ChangeDisplayMode(const char* deviceName, const DisplayMode& mode) {
    RecordMainThreadCall(std::string("DisplayMode \"") + deviceName + "\" " + std::to_string(mode.width) + "x" +
                         std::to_string(mode.height) + "x" + std::to_string(mode.bitsPerPixel));
    // Only a successful answer changes currentMode; a refusal keeps the old mode.
    if (modeAnswer == kDisplayModeSet) currentMode = mode;
    // The system code is reported only with a refusal.
    return {modeAnswer, modeAnswer == kDisplayModeRefused ? modeSystemCode : 0, mode, currentMode};
}

DisplayModeChange HeadlessWindowDevice::RestoreDisplayMode() {
    RecordMainThreadCall("RestoreDisplayMode");
    // A restoreSystemCode of 0 means the restore worked and the desktop mode is current again.
    if (restoreSystemCode == 0) currentMode = desktopMode;
    return {restoreSystemCode == 0 ? kDisplayModeSet : kDisplayModeRefused, restoreSystemCode, desktopMode, currentMode};
}
void HeadlessWindowDevice::SaveOtherWindowPlacements() { RecordMainThreadCall("SavePlacements"); }
void HeadlessWindowDevice::RestoreOtherWindowPlacements() { RecordMainThreadCall("RestorePlacements"); }

void HeadlessWindowDevice::SetFullScreenStyle(void* window, bool fullScreen) {
    if (window) RecordMainThreadCall(fullScreen ? "FullScreenStyle" : "WindowStyle");
}

bool HeadlessWindowDevice::WorkArea(WindowRect* area) {
    *area = workArea;
    // The area is copied either way; the flag says whether it counts as known.
    return workAreaKnown;
}

void HeadlessWindowDevice::SetCursorScreenPos(int32_t x, int32_t y) {
    cursorX = x;
    cursorY = y;
    RecordMainThreadCall("CursorPos " + std::to_string(x) + "," + std::to_string(y));
}

int32_t HeadlessWindowDevice::InputDialog(void* owner, const InputDialogText& text, char* out, size_t size) {
    RecordMainThreadCall(std::string("InputDialog ") + (owner ? "owned " : "") + "\"" + text.caption + "\" \"" +
                       text.message + "\" \"" + text.initial + "\" " + std::to_string(text.maxLength));
    // Any answer other than 1 is returned as it is, and out is not written.
    if (inputAnswer != 1) return inputAnswer;
    // As the edit control would: never more than its limit, nor than the buffer.
    size_t limit = size - 1;
    // Example: size 64 and maxLength 10 give a limit of 10; a 12-byte answer keeps 10 bytes, or 9
    // if the tenth byte would start a double-byte character.
    if (text.maxLength > 0) limit = std::min(limit, static_cast<size_t>(text.maxLength));
    const size_t n = SjisClampLength(inputText.data(), inputText.size(), limit);
    std::memcpy(out, inputText.data(), n);
    out[n] = 0;
    return 1;
}

void HeadlessWindowDevice::UseSystemCursor(void* window, int32_t shape) {
    if (window) RecordMainThreadCall("CursorShape " + std::to_string(shape));
}

void* HeadlessWindowDevice::CreatePictureCursor(void*, const uint32_t*, int32_t w, int32_t h, int32_t hotX, int32_t hotY,
                                                bool icon, PictureCursorError* error) {
    RecordHeadlessCall(std::string(icon ? "MakeIcon " : "MakeCursor ") + std::to_string(w) + "x" + std::to_string(h) +
                       " at " + std::to_string(hotX) + "," + std::to_string(hotY));
    *error = pictureCursorError;
    // Any other preset error gives no handle, as a failed creation would.
    if (pictureCursorError != kPictureCursorMade) return nullptr;
    // Each cursor is a number, its index; the handle points at that number, which UseCursor writes
    // to the log.
    pictureCursors.push_back(static_cast<int>(pictureCursors.size()));
    return &pictureCursors.back();
}

void HeadlessWindowDevice::DestroyPictureCursor(void* cursor, bool icon) {
    if (cursor) RecordHeadlessCall(icon ? "DestroyIcon" : "DestroyCursor");
}

void HeadlessWindowDevice::UseCursor(void* window, void* cursor) {
    // Both a window and a cursor are needed for the call to be recorded.
    if (window && cursor) RecordMainThreadCall("UseCursor " + std::to_string(*static_cast<int*>(cursor)));
}

bool HeadlessWindowDevice::NotifyIcon(TrayIconAction action, void* window, void* icon, const char* tip) {
    // Indexed by TrayIconAction, in the order add, modify, delete.
    static const char* const kNames[] = {"add", "modify", "delete"};
    if (window) {
        std::string call = std::string("TrayIcon ") + kNames[action];
        // "program" marks a NULL icon, which the Windows build replaces with the program's icon.
        if (action != kTrayDelete) call += std::string(icon ? " picture" : " program") + " \"" + tip + "\"";
        RecordMainThreadCall(call);
    }
    // trayAnswer is returned even when there is no window.
    return trayAnswer;
}
