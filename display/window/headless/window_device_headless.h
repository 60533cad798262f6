// The window device of the native build: no windows; answers that tests can set, and a record
// of every request in the headless host's call list.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "display/ui/menus.h"
#include "display/window/screen.h"
#include "display/window/window_device.h"
#include "display/window/window_input.h"

class HeadlessWindowDevice : public WindowDevice {
public:
    // Carries out the calls waiting for the main thread, as the main window's procedure would.
    bool PumpMessages() override;
    void PostCloseMessage(void* window) override;
    void PostMenuCommand(void* window, uint32_t command) override;
    bool WakeMainThread() override;
    void KeyboardState(uint8_t out[256]) override;
    void ClearKeyboardState() override;
    void ScreenToClient(void* window, int32_t* x, int32_t* y) override;
    void CursorScreenPos(int32_t* x, int32_t* y) override { *x = cursorX; *y = cursorY; }
    int ShowCursor(bool show) override;
    void DestroyWindow(void* window) override;
    void ShowWindowNow(void* window) override;
    bool IsWindowMinimised(void* window) override;
    void RemoveSizingBorder(void* window) override;
    void BeginCaptionDrag(void* window, uint32_t clientPoint) override;
    int32_t CreateEngineWindow(WindowRecord* record, const char* className, const char* title) override;
    void SetClientSize(void* window, int32_t w, int32_t h) override;
    void SetWindowTitle(void* window, const char* title) override;
    void MoveWindowTo(void* window, int32_t x, int32_t y) override;
    void StackWindow(void* window, WindowStacking place, void* behind) override;
    int32_t FlashWindow(void* window, uint32_t timeout, uint32_t count) override;
    int32_t SetWindowShape(const LayerImage* image) override;
    void SetMaximiseBox(void* window, bool on) override;
    void BringToForeground(void* window) override;
    void FocusWindow(void* window) override;
    void MinimiseAndHide(void* window) override;
    void RestoreWindow(void* window) override;
    void PostSystemCommand(void* window, uint32_t command) override;
    void FrameSize(void* window, int32_t* w, int32_t* h) override;
    void OuterRect(void* window, WindowRect* rect) override;
    void ClientSize(void* window, int32_t* w, int32_t* h) override;
    uint32_t TrackPopupMenuAt(void* menu, int32_t x, int32_t y, void* owner, bool tray) override;
    void DestroyMenuSet(int32_t set) override;
    void BuildMenus(const MenuItemList& list, void** menus) override;
    void SetMenuBar(void* window, void* menu) override;
    void EnumerateMonitors(MonitorList* list) override;
    int32_t WindowMonitorNumber(void* window, char* deviceName) override;
    void DisplayModes(const char* deviceName, std::vector<DisplayMode>* modes) override;
    DisplayModeChange ChangeDisplayMode(const char* deviceName, const DisplayMode& mode) override;
    DisplayModeChange RestoreDisplayMode() override;
    void SaveOtherWindowPlacements() override;
    void RestoreOtherWindowPlacements() override;
    void SetFullScreenStyle(void* window, bool fullScreen) override;
    bool WorkArea(WindowRect* area) override;
    void SetCursorScreenPos(int32_t x, int32_t y) override;
    int32_t InputDialog(void* owner, const InputDialogText& text, char* out, size_t size) override;
    void UseSystemCursor(void* window, int32_t shape) override;
    void* CreatePictureCursor(void* window, const uint32_t* pixels, int32_t w, int32_t h, int32_t hotX, int32_t hotY,
                              bool icon, PictureCursorError* error) override;
    void DestroyPictureCursor(void* cursor, bool icon) override;
    void UseCursor(void* window, void* cursor) override;
    bool NotifyIcon(TrayIconAction action, void* window, void* icon, const char* tip) override;

    bool quitMessage = false;             // PumpMessages reports the quit message
    std::atomic<bool> noMainWindow{false};  // WakeMainThread finds no main window
    std::atomic<int> wakes{0};              // the wake-ups asked for
    uint8_t keys[256] = {};                 // the keyboard state KeyboardState answers
    int32_t clientOriginX = 0, clientOriginY = 0;  // every window's client area on the screen
    int32_t cursorX = 0, cursorY = 0;
    int cursorCount = 0;                  // the display count ShowCursor moves
    std::mutex answersLock;
    std::vector<void*> minimisedWindows;  // IsWindowMinimised answers true for these
    uint32_t popupAnswer = 0;             // what every popup menu returns
    bool createFails = false;             // CreateEngineWindow makes no window
    int32_t flashAnswer = 0;              // what FlashWindow returns
    // What the geometry queries answer for every window.
    int32_t outerLeft = 0, outerTop = 0, outerRight = 0, outerBottom = 0;
    int32_t clientWidth = 0, clientHeight = 0;
    int32_t frameWidth = 0, frameHeight = 0;
    // The handles CreateEngineWindow gives, one per window number.
    int windows[4] = {};

    // Menus: every list BuildMenus was given, in order; its menus are handles into menuHandles.
    std::vector<MenuItemList> menuBuilds;
    char menuHandles[kMenuSetCount * kMenusPerSet] = {};
    // Monitors (left, top, width, height) as EnumerateMonitors finds them, the number and name
    // WindowMonitorNumber answers, the modes of every device and what a mode change answers
    // (with the system's code when it is refused).
    std::vector<std::array<int32_t, 4>> monitors;
    int32_t monitorNumber = 0;
    std::string monitorDevice;
    std::vector<DisplayMode> displayModes;
    int32_t modeAnswer = kDisplayModeSet;
    int32_t modeSystemCode = 0;
    // The mode read back: a change that is set takes the mode asked for, a return whose system
    // code is 0 the desktop's.
    DisplayMode currentMode{};
    DisplayMode desktopMode{};
    int32_t restoreSystemCode = 0;
    bool workAreaKnown = false;
    WindowRect workArea{};
    // The input dialog: -1 (not shown) or 1 with this text.
    int32_t inputAnswer = 1;
    std::string inputText;
    // Cursors and icons made from pictures fail with this reason; their handles otherwise.
    PictureCursorError pictureCursorError = kPictureCursorMade;
    std::deque<int> pictureCursors;
    bool trayAnswer = true;
};

// The device that g_WindowDevice points to unless a test installs another.
HeadlessWindowDevice& DefaultHeadlessWindowDevice();
