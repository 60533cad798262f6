// The window device of the Windows build.
#include <windows.h>

#include "display/ui/menus.h"
#include "display/window/engine_window.h"
#include "display/window/screen.h"
#include "display/window/window_device.h"
#include "display/window/window_input.h"
#include "display/window/window_region.h"
#include "display/window/win32/display_win32.h"
#include "engine/base/run_state.h"
#include "engine/base/win32/text_win32.h"

namespace {

// Window handles travel through the WindowDevice interface as void*. This turns one back into an
// HWND for the Win32 calls.
HWND Hwnd(void* window) { return static_cast<HWND>(window); }

constexpr int kShowNormal = 5;  // the show command sub-windows are made with (SW_SHOW)

// Changes only the stacking order.
void Restack(HWND hwnd, HWND after) {
    // The zero position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE. SWP_NOACTIVATE
    // leaves focus where it is, and SWP_NOOWNERZORDER leaves owned windows in their places.
    SetWindowPos(hwnd, after, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
}

// Implements WindowDevice with Win32 calls. Methods that call Win32 directly with a window handle
// skip the call when the handle is null. Getters then report zeros, false or the coordinates as
// given.
class Win32WindowDevice final : public WindowDevice {
public:
    // PeekMessageW with PM_NOREMOVE only tests whether a message waits; GetMessageW then removes
    // it. GetMessageW returns zero for WM_QUIT, so false means a quit was posted. True means the
    // queue was drained.
    bool PumpMessages() override {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageW(&msg, nullptr, 0, 0)) return false;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return true;
    }
    // Posted rather than sent, so the close is handled later by the window procedure through the
    // message queue.
    void PostCloseMessage(void* window) override {
        if (window) PostMessageW(Hwnd(window), WM_CLOSE, 0, 0);
    }
    // The command goes in wParam with lParam zero, which is the form of a WM_COMMAND from a menu.
    void PostMenuCommand(void* window, uint32_t command) override {
        if (window) PostMessageW(Hwnd(window), WM_COMMAND, command, 0);
    }
    bool WakeMainThread() override { return WakeMainWindow(); }
    // Fills all 256 virtual-key bytes of the calling thread's keyboard state. The high bit of a
    // byte is set while that key is down.
    void KeyboardState(uint8_t keys[256]) override { GetKeyboardState(keys); }
    // All-zero bytes mark every key as up and untoggled in the calling thread's keyboard state.
    void ClearKeyboardState() override {
        BYTE up[256] = {};
        SetKeyboardState(up);
    }
    // With a null window the point is written back unchanged, so the caller gets screen
    // coordinates.
    void ScreenToClient(void* window, int32_t* x, int32_t* y) override {
        POINT p{*x, *y};
        if (window) ::ScreenToClient(Hwnd(window), &p);
        *x = p.x;
        *y = p.y;
    }
    void CursorScreenPos(int32_t* x, int32_t* y) override {
        POINT p{};
        GetCursorPos(&p);
        *x = p.x;
        *y = p.y;
    }
    // Returns the system display counter after it is raised or lowered. The cursor is visible
    // while that counter is zero or more.
    int ShowCursor(bool show) override { return ::ShowCursor(show ? TRUE : FALSE); }
    void DestroyWindow(void* window) override {
        if (window) ::DestroyWindow(Hwnd(window));
    }
    void ShowWindowNow(void* window) override {
        if (window) ShowWindow(Hwnd(window), SW_SHOW);
    }
    bool IsWindowMinimised(void* window) override { return window && IsIconic(Hwnd(window)); }
    void RemoveSizingBorder(void* window) override {
        if (!window) return;
        HWND h = Hwnd(window);
        // Only WS_THICKFRAME is cleared; every other style bit is kept.
        SetWindowLongPtrW(h, GWL_STYLE, GetWindowLongPtrW(h, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_THICKFRAME));
        // The frame is only redrawn in its new style after a frame change.
        SetWindowPos(h, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // A posted WM_NCLBUTTONDOWN with HTCAPTION makes the window act as if its title bar were
    // pressed, which starts a move. clientPoint is passed unchanged as the packed lParam.
    void BeginCaptionDrag(void* window, uint32_t clientPoint) override {
        if (window) PostMessageW(Hwnd(window), WM_NCLBUTTONDOWN, HTCAPTION, static_cast<LPARAM>(clientPoint));
    }
    int32_t CreateEngineWindow(WindowRecord* record, const char* className, const char* title) override {
        return ::CreateEngineWindow(record, g_Instance, kShowNormal, className, title);
    }
    // Turns a wanted client size into an outer size using the window's current style, extended
    // style and whether it has a menu. The top-left corner is kept from GetWindowRect. For
    // example, a 640-wide client with an 8-pixel border on each side becomes a 656-wide window.
    void SetClientSize(void* window, int32_t w, int32_t h) override {
        if (!window) return;
        HWND hwnd = Hwnd(window);
        RECT outer{0, 0, w, h};
        AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), GetMenu(hwnd) != nullptr,
                           static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
        RECT r{};
        GetWindowRect(hwnd, &r);
        MoveWindow(hwnd, r.left, r.top, outer.right - outer.left, outer.bottom - outer.top, TRUE);
    }
    // The narrow title is converted with SjisToWide for the wide-character API.
    void SetWindowTitle(void* window, const char* title) override {
        if (window) SetWindowTextW(Hwnd(window), SjisToWide(title).c_str());
    }
    // x and y place the outer window. HWND_TOP also raises it, and without SWP_NOACTIVATE the move
    // may activate it.
    void MoveWindowTo(void* window, int32_t x, int32_t y) override {
        if (window) SetWindowPos(Hwnd(window), HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_FRAMECHANGED);
    }
    // Each case only restacks. kStackBehind puts the window directly below `behind` in the
    // z-order.
    void StackWindow(void* window, WindowStacking place, void* behind) override {
        if (!window) return;
        switch (place) {
            case kStackTopmost: Restack(Hwnd(window), HWND_TOPMOST); break;
            case kStackNotTopmost: Restack(Hwnd(window), HWND_NOTOPMOST); break;
            case kStackTop: Restack(Hwnd(window), HWND_TOP); break;
            case kStackBottom: Restack(Hwnd(window), HWND_BOTTOM); break;
            case kStackBehind: Restack(Hwnd(window), Hwnd(behind)); break;
        }
    }
    int32_t FlashWindow(void* window, uint32_t timeout, uint32_t count) override {
        return window ? FlashEngineWindow(window, timeout, count) : 0;
    }
    // Takes no window: SetWindowRegionFromLayer applies the shape to the main record's window.
    int32_t SetWindowShape(const LayerImage* image) override { return SetWindowRegionFromLayer(image); }
    // Returns early when the box already matches, so no frame change is made. Otherwise
    // SWP_FRAMECHANGED makes the caption redraw with the new buttons.
    void SetMaximiseBox(void* window, bool on) override {
        if (!window) return;
        HWND hwnd = Hwnd(window);
        const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
        const bool has = (style & WS_MAXIMIZEBOX) != 0;
        if (has == on) return;
        SetWindowLongPtrW(hwnd, GWL_STYLE, on ? style | WS_MAXIMIZEBOX : style & ~static_cast<LONG_PTR>(WS_MAXIMIZEBOX));
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    }
    void BringToForeground(void* window) override {
        if (window) SetForegroundWindow(Hwnd(window));
    }
    void FocusWindow(void* window) override {
        if (window) SetFocus(Hwnd(window));
    }
    // Minimising before hiding leaves the window iconic while hidden, so IsWindowMinimised reports
    // it as minimised.
    void MinimiseAndHide(void* window) override {
        if (!window) return;
        ShowWindow(Hwnd(window), SW_MINIMIZE);
        ShowWindow(Hwnd(window), SW_HIDE);
    }
    // OpenIcon restores a minimised window and activates it.
    void RestoreWindow(void* window) override {
        if (window) OpenIcon(Hwnd(window));
    }
    void PostSystemCommand(void* window, uint32_t command) override {
        if (window) PostMessageW(Hwnd(window), WM_SYSCOMMAND, command, 0);
    }
    void FrameSize(void* window, int32_t* w, int32_t* h) override { GetWindowFrameSize(window, w, h); }
    // A null window yields an all-zero rectangle.
    void OuterRect(void* window, WindowRect* rect) override {
        RECT r{};
        if (window) GetWindowRect(Hwnd(window), &r);
        *rect = {r.left, r.top, r.right, r.bottom};
    }
    // A client rectangle starts at 0,0, so the size is its right and bottom edges; a null window
    // gives 0 by 0.
    void ClientSize(void* window, int32_t* w, int32_t* h) override {
        RECT r{};
        if (window) GetClientRect(Hwnd(window), &r);
        *w = r.right - r.left;
        *h = r.bottom - r.top;
    }
    // This method and those below it pass their arguments straight to the win32 helpers, which do
    // the work.
    uint32_t TrackPopupMenuAt(void* menu, int32_t x, int32_t y, void* owner, bool tray) override {
        return win32::TrackPopupMenuAt(menu, x, y, owner, tray);
    }
    void DestroyMenuSet(int32_t set) override { win32::DestroyMenuSet(set); }
    void BuildMenus(const MenuItemList& list, void** menus) override { win32::BuildMenus(list, menus); }
    void SetMenuBar(void* window, void* menu) override { win32::SetMenuBar(window, menu); }
    void EnumerateMonitors(MonitorList* list) override { win32::EnumerateMonitors(list); }
    int32_t WindowMonitorNumber(void* window, char* deviceName) override {
        return win32::WindowMonitorNumber(window, deviceName);
    }
    void DisplayModes(const char* deviceName, std::vector<DisplayMode>* modes) override {
        win32::DisplayModes(deviceName, modes);
    }
    DisplayModeChange ChangeDisplayMode(const char* deviceName, const DisplayMode& mode) override {
        return win32::ChangeDisplayMode(deviceName, mode);
    }
    DisplayModeChange RestoreDisplayMode() override { return win32::RestoreDisplayMode(); }
    void SaveOtherWindowPlacements() override { win32::SaveOtherWindowPlacements(); }
    void RestoreOtherWindowPlacements() override { win32::RestoreOtherWindowPlacements(); }
    void SetFullScreenStyle(void* window, bool fullScreen) override { win32::SetFullScreenStyle(window, fullScreen); }
    bool WorkArea(WindowRect* area) override { return win32::WorkArea(area); }
    // Coordinates are in screen space, as CursorScreenPos returns them.
    void SetCursorScreenPos(int32_t x, int32_t y) override { SetCursorPos(x, y); }
    int32_t InputDialog(void* owner, const InputDialogText& text, char* out, size_t size) override {
        return win32::InputDialog(owner, text, out, size);
    }
    void UseSystemCursor(void* window, int32_t shape) override { win32::UseSystemCursor(window, shape); }
    void* CreatePictureCursor(void* window, const uint32_t* pixels, int32_t w, int32_t h, int32_t hotX, int32_t hotY,
                              bool icon, PictureCursorError* error) override {
        return win32::CreatePictureCursor(window, pixels, w, h, hotX, hotY, icon, error);
    }
    void DestroyPictureCursor(void* cursor, bool icon) override { win32::DestroyPictureCursor(cursor, icon); }
    void UseCursor(void* window, void* cursor) override { win32::UseCursor(window, cursor); }
    bool NotifyIcon(TrayIconAction action, void* window, void* icon, const char* tip) override {
        return win32::NotifyIcon(action, window, icon, tip);
    }
};

Win32WindowDevice g_Win32WindowDevice;

}  // namespace

// Statically set to the one Win32 device, so calls made through g_WindowDevice reach the methods
// above.
WindowDevice* g_WindowDevice = &g_Win32WindowDevice;
