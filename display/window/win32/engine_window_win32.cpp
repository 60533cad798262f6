// The main window until the full window procedure and window command arrive: a plain framed
// window of the game's size whose close ends the run.
#include <windows.h>

#include <string>

#include "display/window/engine_window.h"
#include "engine/base/win32/text_win32.h"

namespace {

constexpr int32_t kFallbackWidth = 640;
constexpr int32_t kFallbackHeight = 480;

LRESULT CALLBACK EngineWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY: {
        auto* record = reinterpret_cast<WindowRecord*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (record && record->index == 0) {
            g_WindowSlots[0] = -1;
            record->hwnd = nullptr;
            PostQuitMessage(0);
        }
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace

int32_t CreateEngineWindow(WindowRecord* record, void* instance, int32_t, const char* className, const char* title) {
    std::wstring wideClass = SjisToWide(className);
    HINSTANCE module = static_cast<HINSTANCE>(instance);
    if (!record->classRegistered) {
        record->classRegistered = 1;
        WNDCLASSW wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = EngineWndProc;
        wc.hInstance = module;
        wc.hIcon = LoadIconW(module, MAKEINTRESOURCEW(10001));
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = wideClass.c_str();
        if (!RegisterClassW(&wc)) return 0;
    }
    DWORD style = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    if (record->index == 0 && g_WindowResizable) style |= WS_THICKFRAME;
    int32_t width = record->width > 0 ? record->width : kFallbackWidth;
    int32_t height = record->height > 0 ? record->height : kFallbackHeight;

    RECT work{};
    int x = 0, y = 0;
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        x = (work.left + work.right) / 2 - width / 2;
        y = (work.top + work.bottom) / 2 - height / 2;
    }
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    HWND hwnd = CreateWindowExW(0, wideClass.c_str(), SjisToWide(title).c_str(), style, x, y, outer.right - outer.left,
                                outer.bottom - outer.top, nullptr, nullptr, module, nullptr);
    if (!hwnd) return 0;
    record->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
    // Shown at once: nothing draws a first frame yet that would show it.
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    return 1;
}
