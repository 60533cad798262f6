// The window seam: the system's windows, their messages, the cursor, menus and display modes,
// as portable code reaches them. Windows are named by their native handles, opaque here.
//
// The Windows build installs the Win32 device (display/window/win32/); the native build the
// headless one (display/window/headless/), which records what it was asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct DisplayMode;
struct DisplayModeChange;
struct LayerImage;
struct MenuItemList;
struct MonitorList;
struct WindowRecord;
struct WindowRect;

// Where the window command puts a window in the stacking order.
enum WindowStacking : int32_t {
    kStackTopmost,     // into the topmost band
    kStackNotTopmost,  // out of the topmost band
    kStackTop,
    kStackBottom,
    kStackBehind,  // directly behind another window
};

// What ChangeDisplayMode did.
enum DisplayModeResult : int32_t {
    kDisplayModeSet = 0,
    kDisplayModeMissing = -1,  // the device offers no mode of that size and depth
    kDisplayModeRefused = -2,  // the system refused to set it
};

enum TrayIconAction : int32_t { kTrayAdd, kTrayModify, kTrayDelete };

// Why a cursor or icon could not be made from a picture.
enum PictureCursorError : int32_t {
    kPictureCursorMade = 0,
    kPictureCursorNoBitmap,  // the colour or mask bitmap could not be made
    kPictureCursorNoHandle,  // the system made no cursor or icon of them
};

// The texts of the one-line input dialog; maxLength 0: no limit but the buffer's.
struct InputDialogText {
    const char* caption;
    const char* message;
    const char* initial;
    int32_t maxLength;
};

class WindowDevice {
public:
    virtual ~WindowDevice() = default;

    // --- messages ---
    // Dispatches every pending message of this thread. Returns false once the quit message
    // has been retrieved (the caller clears g_RunMainLoop).
    virtual bool PumpMessages() = 0;
    // Asks `window` to close as if the user had closed it (WM_CLOSE); NULL does nothing.
    virtual void PostCloseMessage(void* window) = 0;
    // Posts a menu command (WM_COMMAND) to the window.
    virtual void PostMenuCommand(void* window, uint32_t command) = 0;
    // Asks the main window's procedure to carry out the calls waiting for the main thread
    // (RunMainThreadCalls, display/window/main_thread.h); false when there is no main window to
    // ask. Any thread.
    virtual bool WakeMainThread() = 0;

    // --- input, as the main thread's poll reads it ---
    // This thread's keyboard state, 256 bytes by virtual-key code (bit 7: down).
    virtual void KeyboardState(uint8_t keys[256]) = 0;
    // Sets this thread's keyboard state to every key up.
    virtual void ClearKeyboardState() = 0;
    // A screen point in the window's client coordinates.
    virtual void ScreenToClient(void* window, int32_t* x, int32_t* y) = 0;

    // --- cursor ---
    // The mouse cursor in screen coordinates.
    virtual void CursorScreenPos(int32_t* x, int32_t* y) = 0;
    // Raises (show) or lowers the cursor's display count; returns the new count. The count is
    // the calling thread's input state: call it on the main thread.
    virtual int ShowCursor(bool show) = 0;

    // --- windows (a NULL window does nothing) ---
    // Destroys a window of this thread.
    virtual void DestroyWindow(void* window) = 0;
    virtual void ShowWindowNow(void* window) = 0;
    virtual bool IsWindowMinimised(void* window) = 0;
    virtual void RemoveSizingBorder(void* window) = 0;
    // Hands a click at `clientPoint` (x in the low word, y in the high word) to the system as a
    // click on the caption, so that the system drags the window.
    virtual void BeginCaptionDrag(void* window, uint32_t clientPoint) = 0;

    // --- engine windows, as the window command changes them ---
    // Makes the window of `record` (CreateEngineWindow): 1, or 0 when it could not be made.
    virtual int32_t CreateEngineWindow(WindowRecord* record, const char* className, const char* title) = 0;
    // Keeps the top-left corner and gives the window the outer size of a w x h client area
    // under its current styles.
    virtual void SetClientSize(void* window, int32_t w, int32_t h) = 0;
    virtual void SetWindowTitle(void* window, const char* title) = 0;
    // Moves the window's top-left corner to x, y without resizing it.
    virtual void MoveWindowTo(void* window, int32_t x, int32_t y) = 0;
    // Changes the stacking order only; `behind` is the window of kStackBehind.
    virtual void StackWindow(void* window, WindowStacking place, void* behind) = 0;
    // Flashes the taskbar button (FlashEngineWindow): 0, or -1 when the system cannot.
    virtual int32_t FlashWindow(void* window, uint32_t timeout, uint32_t count) = 0;
    // Shapes the main window by a layer (SetWindowRegionFromLayer): 0, or -1 when it cannot.
    virtual int32_t SetWindowShape(const LayerImage* image) = 0;
    // Adds or removes the maximise box; nothing when the style already is as asked.
    virtual void SetMaximiseBox(void* window, bool on) = 0;
    virtual void BringToForeground(void* window) = 0;
    // Gives the window the keyboard focus.
    virtual void FocusWindow(void* window) = 0;
    // Minimises the window and then hides it.
    virtual void MinimiseAndHide(void* window) = 0;
    // Restores a minimised window (OpenIcon).
    virtual void RestoreWindow(void* window) = 0;
    // Posts a system command (WM_SYSCOMMAND) to the window.
    virtual void PostSystemCommand(void* window, uint32_t command) = 0;
    // The non-client size under the window's current styles (GetWindowFrameSize).
    virtual void FrameSize(void* window, int32_t* w, int32_t* h) = 0;
    virtual void OuterRect(void* window, WindowRect* rect) = 0;
    virtual void ClientSize(void* window, int32_t* w, int32_t* h) = 0;

    // --- menus (main thread) ---
    // Tracks the first submenu of `menu` at a screen point (right button, modal); the chosen
    // command, 0 when the menu was dismissed or is missing. A tray menu brings the owner to the
    // front first and wakes it after, so that the menu closes when the user clicks elsewhere.
    virtual uint32_t TrackPopupMenuAt(void* menu, int32_t x, int32_t y, void* owner, bool tray) = 0;
    // Destroys the native menus of a menu set (g_MenuSets) and clears its entries.
    virtual void DestroyMenuSet(int32_t set) = 0;
    // Makes the menus of set entries 0 to list.menuCount - 1 into `menus` and inserts the list's
    // items into them, in order.
    virtual void BuildMenus(const MenuItemList& list, void** menus) = 0;
    // Gives the window `menu` (NULL: none) as its menu bar and redraws the bar.
    virtual void SetMenuBar(void* window, void* menu) = 0;

    // --- monitors and display modes (main thread) ---
    // Fills the list from entry 0 with the monitors' rectangles (at most kMaxMonitors).
    virtual void EnumerateMonitors(MonitorList* list) = 0;
    // The system's number of the display device that holds the window's centre, its name in
    // `deviceName` (kDisplayDeviceNameSize bytes); -1 when the window, its place or the monitor's
    // name cannot be read. 0, with no name, when no device matches.
    virtual int32_t WindowMonitorNumber(void* window, char* deviceName) = 0;
    // The display modes of the device ("": the current one), in the system's order.
    virtual void DisplayModes(const char* deviceName, std::vector<DisplayMode>* modes) = 0;
    // Sets the mode of that size and depth on the device, and reads the device's mode back.
    virtual DisplayModeChange ChangeDisplayMode(const char* deviceName, const DisplayMode& mode) = 0;
    // Back to the desktop's own mode (every device's), and reads the current device's back.
    virtual DisplayModeChange RestoreDisplayMode() = 0;
    // Remembers the places of the other visible, titled top-level windows, and puts them back.
    virtual void SaveOtherWindowPlacements() = 0;
    virtual void RestoreOtherWindowPlacements() = 0;
    // The main window's styles for full screen (a popup without frame) or a window (caption,
    // system menu, sizing border and minimise box).
    virtual void SetFullScreenStyle(void* window, bool fullScreen) = 0;
    // The desktop's work area; false when it cannot be read.
    virtual bool WorkArea(WindowRect* area) = 0;
    virtual void SetCursorScreenPos(int32_t x, int32_t y) = 0;

    // --- boxes, cursors and the tray icon (main thread) ---
    // The input dialog owned by `owner`: 1 after OK, with the text in `out` (`size` bytes),
    // -1 when it cannot be shown.
    virtual int32_t InputDialog(void* owner, const InputDialogText& text, char* out, size_t size) = 0;
    // The standard cursor of `shape` (1 I-beam ... 13 help, anything else the arrow) as the
    // window class's cursor and the current one.
    virtual void UseSystemCursor(void* window, int32_t shape) = 0;
    // A cursor (or icon) of w x h B,G,R,A pixels with the hotspot; NULL and the reason when it
    // cannot be made.
    virtual void* CreatePictureCursor(void* window, const uint32_t* pixels, int32_t w, int32_t h, int32_t hotX,
                                      int32_t hotY, bool icon, PictureCursorError* error) = 0;
    virtual void DestroyPictureCursor(void* cursor, bool icon) = 0;
    // A cursor made from a picture as the window class's cursor and the current one.
    virtual void UseCursor(void* window, void* cursor) = 0;
    // Adds, changes or removes the main window's notification-area icon (`icon` NULL: the
    // program's icon); false when the shell refused.
    virtual bool NotifyIcon(TrayIconAction action, void* window, void* icon, const char* tip) = 0;
};

extern WindowDevice* g_WindowDevice;
