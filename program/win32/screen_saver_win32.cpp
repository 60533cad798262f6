// The screen saver's switches and its preview window inside the system's screen-saver dialog.
#include <windows.h>

#include "engine/base/errors.h"
#include "engine/base/host.h"
#include "program/screen_saver.h"
#include "program/win32/system_win32.h"

// The dialog's window handle taken from the command line; it becomes the parent of the preview
// window.
HWND g_PreviewParentWindow;
uint8_t g_PreviewMode;
HWND g_PreviewWindow;

namespace {

// Used both as the class name and as the window title.
constexpr wchar_t kScreenSaverClass[] = L"VELKORScreenSaver";
constexpr WORD kProgramIcon = 10001;

}  // namespace

// WM_CREATE arrives during CreateWindowExW, so the picture is loaded before the first paint.
// WM_DESTROY posts WM_QUIT, which ends the loop in RunScreenSaverMode.
LRESULT CALLBACK ScreenSaverWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        LoadPreviewPicture();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (g_PreviewPixels) {
            // Our own header, built from the checked picture: nothing of the file's header
            // beyond its size can make the system read past the rows.
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = g_PreviewBitmapInfo.width;
            // A positive height makes the rows bottom-up, as the 24-bit pixel data is read.
            info.bmiHeader.biHeight = g_PreviewBitmapInfo.height;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 24;
            info.bmiHeader.biCompression = BI_RGB;
            // Source and destination sizes are equal, so the picture is drawn 1:1 at the top-left
            // corner. The black class brush fills the rest of the window.
            StretchDIBits(dc, 0, 0, g_PreviewBitmapInfo.width, g_PreviewBitmapInfo.height, 0, 0,
                          g_PreviewBitmapInfo.width, g_PreviewBitmapInfo.height, g_PreviewPixels, &info,
                          DIB_RGB_COLORS, SRCCOPY);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

int32_t CreateScreenSaverWindow() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_BYTEALIGNCLIENT | CS_BYTEALIGNWINDOW;
    wc.lpfnWndProc = ScreenSaverWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kProgramIcon));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kScreenSaverClass;
    if (!RegisterClassW(&wc)) return 1;
    RECT parent{};
    GetWindowRect(g_PreviewParentWindow, &parent);
    // The preview fills the parent's whole rectangle. For example, a 152 by 112 parent gives a 152
    // by 112 child at 0, 0.
    const auto width = static_cast<int16_t>(parent.right - parent.left);
    const auto height = static_cast<int16_t>(parent.bottom - parent.top);
    g_PreviewWindow = CreateWindowExW(0, kScreenSaverClass, kScreenSaverClass,
                                      WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, width, height,
                                      g_PreviewParentWindow, nullptr, instance, nullptr);
    return g_PreviewWindow ? 0 : 1;
}

// Returns 0 only when the switches say to run the game normally. Any other result returns 1, and
// the caller then ends the program without starting the engine.
int32_t RunScreenSaverMode() {
    const SjisCommandLine line;

    int64_t parent = 0;
    switch (DecodeScreenSaverSwitches(line.argc(), line.argv(), &parent)) {
    case ScreenSaverAction::kRunGame:
        return 0;
    case ScreenSaverAction::kExit:
        return 1;
    case ScreenSaverAction::kVersionBox:
        ShowModalBox(kScreenSaverVersionText, kScreenSaverInfoCaption, kBoxOk, kBoxOwnerNone);
        return 1;
    case ScreenSaverAction::kPreview:
        break;
    }
    g_PreviewParentWindow = reinterpret_cast<HWND>(static_cast<intptr_t>(parent));
    g_PreviewMode = 1;
    if (CreateScreenSaverWindow() != 0) return 1;
    MSG msg;
    // Stops on WM_QUIT (0) and also on an error (-1).
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 1;
}
