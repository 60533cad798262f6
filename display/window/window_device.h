// The window seam: the system's windows, their messages, the cursor, menus and display modes,
// as portable code reaches them. Windows are named by their native handles, opaque here.
//
// The Windows build installs the Win32 device (display/window/win32/); the native build the
// headless one (display/window/headless/), which records what it was asked for.
#pragma once

#include <cstdint>

struct LayerImage;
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

    // --- menus ---
    // Tracks the first submenu of `menu` at a screen point (right button, modal; main thread);
    // the chosen command, 0 when the menu was dismissed or is missing.
    virtual uint32_t TrackPopupMenuAt(void* menu, int32_t x, int32_t y, void* owner) = 0;
    // Destroys the native menus of a menu set (g_MenuSets) and clears its entries.
    virtual void DestroyMenuSet(int32_t set) = 0;

    // --- display modes ---
    // The main window to full screen in the configured display mode; 0.
    virtual int32_t SwitchToFullScreen(WindowRecord* main) = 0;
    // Back from full screen to the main window's saved placement; 0.
    virtual int32_t SwitchToWindowed(WindowRecord* main) = 0;
    virtual int32_t ReleaseDirectDraw() = 0;
};

extern WindowDevice* g_WindowDevice;
