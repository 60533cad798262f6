// The window seam: the system's windows, their messages, the cursor, menus and display modes,
// as portable code reaches them. Windows are named by their native handles, opaque here.
//
// The Windows build installs the Win32 device (display/window/win32/); the native build the
// headless one (display/window/headless/), which records what it was asked for.
#pragma once

#include <cstdint>

struct WindowRecord;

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

    // --- cursor ---
    // The mouse cursor in screen coordinates.
    virtual void CursorScreenPos(int32_t* x, int32_t* y) = 0;
    // Raises (show) or lowers the cursor's display count; returns the new count.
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

    // --- menus ---
    // Tracks the first submenu of `menu` at a screen point (right button, modal); the chosen
    // command, 0 when the menu was dismissed or is missing.
    virtual uint32_t TrackPopupMenuAt(void* menu, int32_t x, int32_t y, void* owner) = 0;
    // Destroys the native menus of a menu set (g_MenuSets) and clears its entries.
    virtual void DestroyMenuSet(int32_t set) = 0;

    // --- display modes ---
    // Back from full screen to the main window's saved placement; 0.
    virtual int32_t SwitchToWindowed(WindowRecord* main) = 0;
    virtual int32_t ReleaseDirectDraw() = 0;
};

extern WindowDevice* g_WindowDevice;
