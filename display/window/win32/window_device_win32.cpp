// The window device of the Windows build.
#include <windows.h>

#include "display/ui/menus.h"
#include "display/window/screen.h"
#include "display/window/window_device.h"

namespace {

HWND Hwnd(void* window) { return static_cast<HWND>(window); }

class Win32WindowDevice final : public WindowDevice {
public:
    bool PumpMessages() override {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageW(&msg, nullptr, 0, 0)) return false;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return true;
    }
    void PostCloseMessage(void* window) override {
        if (window) PostMessageW(Hwnd(window), WM_CLOSE, 0, 0);
    }
    void PostMenuCommand(void* window, uint32_t command) override {
        if (window) PostMessageW(Hwnd(window), WM_COMMAND, command, 0);
    }
    void CursorScreenPos(int32_t* x, int32_t* y) override {
        POINT p{};
        GetCursorPos(&p);
        *x = p.x;
        *y = p.y;
    }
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
        SetWindowLongPtrW(h, GWL_STYLE, GetWindowLongPtrW(h, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_THICKFRAME));
        // The frame is only redrawn in its new style after a frame change.
        SetWindowPos(h, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void BeginCaptionDrag(void* window, uint32_t clientPoint) override {
        if (window) PostMessageW(Hwnd(window), WM_NCLBUTTONDOWN, HTCAPTION, static_cast<LPARAM>(clientPoint));
    }
    uint32_t TrackPopupMenuAt(void* menu, int32_t x, int32_t y, void* owner) override {
        HMENU sub = menu ? GetSubMenu(static_cast<HMENU>(menu), 0) : nullptr;
        if (!sub) return 0;
        return static_cast<uint32_t>(
            TrackPopupMenu(sub, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, Hwnd(owner), nullptr));
    }
    void DestroyMenuSet(int32_t set) override { ::DestroyMenuSet(set); }
    int32_t SwitchToWindowed(WindowRecord* main) override { return ::SwitchToWindowed(main); }
    int32_t ReleaseDirectDraw() override { return ::ReleaseDirectDraw(); }
};

Win32WindowDevice g_Win32WindowDevice;

}  // namespace

WindowDevice* g_WindowDevice = &g_Win32WindowDevice;
