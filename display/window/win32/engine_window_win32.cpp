// The engine windows on Win32: creation, the window procedure and the per-frame input poll.
// The decisions are made by the portable handlers (window_input.h); this file only reads and
// writes the system's side.
#include <windows.h>

#include <mmsystem.h>
#include <shellapi.h>

#include <atomic>
#include <cstring>
#include <string>

#include "display/present/direct3d.h"
#include "display/present/present.h"
#include "display/ui/menus.h"
#include "display/ui/tray.h"
#include "display/window/engine_window.h"
#include "display/window/input.h"
#include "display/window/main_thread.h"
#include "display/window/screen.h"
#include "display/window/window_device.h"
#include "display/window/window_input.h"
#include "engine/base/run_state.h"
#include "engine/base/user_settings_values.h"
#include "engine/base/sjis.h"
#include "engine/base/win32/text_win32.h"
#include "media/movie/flash.h"
#include "media/movie/movie.h"
#include "media/movie/win32/movie_messages_win32.h"

// A WindowRect is handed over wherever a RECT is expected (WM_SIZING passes its RECT on to
// KeepSizingAspect as a WindowRect), so the two must have the same size.
static_assert(sizeof(WindowRect) == sizeof(RECT));

namespace {

constexpr int kIconResource = 10001;
constexpr uint8_t kMouseMovedMark = 0x80;
// DragQueryFileW given this index returns the number of files in the drop instead of a name.
constexpr UINT kDropQueryCount = 0xFFFFFFFFu;
constexpr char kResetSizeItem[] = "ウィンドウサイズ初期化";
// Posted to the main window: carry out the calls waiting for the main thread.
constexpr UINT kRunMainThreadCallsMessage = WM_APP + 0x100;

// The window that takes hand-overs to the main thread: the main window while it exists.
std::atomic<HWND> g_HandOverWindow;

// Declared ahead because CreateEngineWindow, outside this namespace, calls it before its
// definition further down.
int32_t CreateOnThisThread(WindowRecord* record, void* instance, const char* className, const char* title);

// The record pointer is only stored by CreateOnThisThread after CreateWindowExW returns, so this
// is null for messages that arrive during creation.
WindowRecord* RecordOf(HWND hwnd) { return reinterpret_cast<WindowRecord*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

// Only the value 1 counts as full screen here; g_MaximisedFullScreen is tested separately wherever
// it matters.
bool FullScreenOn() { return g_FullScreen == 1; }

// An output size over the drawing size, per axis; false without a drawing size.
bool DrawingScales(const WindowRecord& record, int32_t outputWidth, int32_t outputHeight, double* sx, double* sy) {
    if (record.width <= 0 || record.height <= 0) return false;
    *sx = static_cast<double>(outputWidth) / record.width;
    *sy = static_cast<double>(outputHeight) / record.height;
    return true;
}

// Only the WS_THICKFRAME bit is added or removed; every other style bit is kept.
void SetSizingBorder(void* window, bool on) {
    HWND hwnd = static_cast<HWND>(window);
    LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    SetWindowLongPtrW(hwnd, GWL_STYLE, on ? (style | WS_THICKFRAME) : (style & ~static_cast<LONG_PTR>(WS_THICKFRAME)));
}

bool IsMinimised(void* window) { return IsIconic(static_cast<HWND>(window)) != 0; }

bool Confirm(void* window, const char* text, const char* caption) {
    return MessageBoxW(static_cast<HWND>(window), SjisToWide(text).c_str(), SjisToWide(caption).c_str(),
                       MB_YESNO | MB_ICONINFORMATION) == IDYES;
}

void Hide(void* window) { ShowWindow(static_cast<HWND>(window), SW_HIDE); }

// Aggregate initialisation, so the entries must follow the member order of WindowSystem;
// g_WindowSystem points the portable handlers at this table.
const WindowSystem kWin32Windows = {SetSizingBorder, IsMinimised, Confirm, Hide};

void DroppedName(void* context, uint32_t i, char* out, uint32_t size) {
    // The buffer starts zeroed, so a failed query yields an empty name rather than stack garbage.
    wchar_t name[MAX_PATH + 1] = {};
    DragQueryFileW(static_cast<HDROP>(context), i, name, MAX_PATH);
    // The wide name is converted to Shift JIS and then cut by SjisClampLength, so a double-byte
    // character is never split; the terminator goes right after the kept bytes.
    const std::string sjis = WideToSjis(name);
    const size_t n = SjisClampLength(sjis.data(), sjis.size(), size);  // never half a character
    std::memcpy(out, sjis.data(), n);
    out[n] = 0;
}

void OnDropFiles(HDROP drop) {
    // DroppedName is called back with the drop handle as its context, so DragFinish, which
    // releases the handle, must come after StoreDroppedFiles has read every name.
    StoreDroppedFiles(DragQueryFileW(drop, kDropQueryCount, nullptr, 0), DroppedName, drop);
    DragFinish(drop);
}

// The window's new size; for the main window true, with its output size over its drawing size per
// axis, when the Flash and movie windows are to follow.
bool FitOutputSize(WindowRecord* record, HWND hwnd, WPARAM kind, double* sx, double* sy) {
    // A minimised window's rectangle is its icon's: nothing to fit.
    if (kind == SIZE_MINIMIZED) return false;
    // While windowed, a nonzero countdown means the window is still coming back from full screen,
    // so size messages are ignored until the frame step has counted it down to 0.
    if (!FullScreenOn() && g_RestoreFrameCountdown) return false;
    PresentationLock lock;  // the sizes and the frame buffer change under the frame thread
    RECT r{};
    GetWindowRect(hwnd, &r);
    int32_t fw = 0, fh = 0;
    // The frame is the border thickness that the current style and menu add around the client
    // area.
    GetWindowFrameSize(hwnd, &fw, &fh);
    const bool main = record->index == 0;
    // In full screen, in maximised full screen, just after a frame-style change, and for every
    // window other than the main one, the window is forced back to its fixed output size instead
    // of following the size it was given.
    if (g_FrameStyleChanged || FullScreenOn() || g_MaximisedFullScreen == 1 || !main) {
        if (g_FrameStyleChanged) {
            g_FrameStyleChanged = 0;
            // The top-left corner moves by half the change in frame thickness, so the client area
            // stays where it was; for example, a saved frame 16 wide that becomes 0 wide moves the
            // left edge 8 pixels right.
            r.left += (g_SavedFrameWidth - fw) / 2;
            r.top += (g_SavedFrameHeight - fh) / 2;
        }
        const int32_t w = main ? g_DisplayWidth : record->width;
        const int32_t h = main ? g_DisplayHeight : record->height;
        MoveWindow(hwnd, r.left, r.top, w + fw, h + fh, TRUE);
        // Only the main window reports scales, so the Flash and movie windows follow only the main
        // window.
        return main && DrawingScales(*record, g_DisplayWidth, g_DisplayHeight, sx, sy);
    }
    // In a plain window the client size the user dragged to becomes the new output size, after
    // FitClientToAspect has brought it to the drawing's aspect within the desktop.
    int32_t w = r.right - r.left - fw, h = r.bottom - r.top - fh;
    if (FitClientToAspect(&w, &h, DrawingAspect(*record), g_DesktopWidth, g_DesktopHeight))
        MoveWindow(hwnd, r.left, r.top, w + fw, h + fh, FALSE);
    // A zero or negative size keeps the previous one; in a window the output area and the client
    // are the same size, with no bars.
    if (w > 0) g_DisplayWidth = g_ClientWidth = w;
    if (h > 0) g_DisplayHeight = g_ClientHeight = h;
    // The scaled frame buffer always follows the client size in this branch.
    ResizeScaledFrameBuffer(g_ClientWidth, g_ClientHeight);
    return main && DrawingScales(*record, g_ClientWidth, g_ClientHeight, sx, sy);
}

void OnSize(WindowRecord* record, HWND hwnd, WPARAM kind) {
    double sx = 0, sy = 0;
    if (!FitOutputSize(record, hwnd, kind, &sx, &sy)) return;
    // Outside the presentation lock: moving the players' windows need not wait for a frame.
    LayoutFlashWindow(sx, sy);
    LayoutMovieWindow(sx, sy);
}

void OnWindowPosChanged(WindowRecord* record, HWND hwnd, const WINDOWPOS* place) {
    // The trace records when the main window is first shown, whatever its mode.
    if (record->index == 0 && (place->flags & SWP_SHOWWINDOW)) TraceMainWindowStep(MainWindowStep::kVisible, hwnd);
    // Only the windowed main window reacts from here on.
    if (FullScreenOn() || record->index != 0) return;
    PresentationLock lock;
    // A pending restore puts back the client and display sizes saved earlier, clears maximised
    // full screen, and zeroes the saved values so they apply only once.
    if (g_RestorePending) {
        g_RestorePending = 0;
        g_MaximisedFullScreen = 0;
        g_ClientWidth = g_SavedClientWidth;
        g_ClientHeight = g_SavedClientHeight;
        g_DisplayWidth = g_SavedDisplayWidth;
        g_DisplayHeight = g_SavedDisplayHeight;
        g_SavedClientWidth = g_SavedClientHeight = g_SavedDisplayWidth = g_SavedDisplayHeight = 0;
        ResizeScaledFrameBuffer(g_ClientWidth, g_ClientHeight);
        // The client size has changed, so the Direct3D device is asked for a reset.
        if (g_UseDirect3D) g_DeviceResetRequested = 1;
    } else if (g_MaximisedFullScreen == 1) {
        RECT c{};
        GetClientRect(hwnd, &c);
        // In maximised full screen the client rectangle is the output area; the buffers are
        // reallocated only when that size actually changed, so position-only messages cost
        // nothing.
        if (c.right != g_DisplayWidth || c.bottom != g_DisplayHeight) {
            g_DisplayWidth = c.right;
            g_DisplayHeight = c.bottom;
            ReallocFrameBuffers(record->width, record->height, g_DisplayWidth, g_DisplayHeight);
        }
    }
}

void OnGetMinMaxInfo(WindowRecord* record, HWND hwnd, MINMAXINFO* info) {
    // Tracking limits are set only for the windowed main window, and only once a client size is
    // known.
    if (record->index != 0 || FullScreenOn() || g_MaximisedFullScreen == 1 || !g_ClientWidth || !g_ClientHeight) return;
    int32_t fw = 0, fh = 0;
    GetWindowFrameSize(hwnd, &fw, &fh);
    int32_t minW, minH, maxW, maxH;
    if (!TrackingSizes(*record, fw, fh, &minW, &minH, &maxW, &maxH)) return;
    PresentationLock lock;
    info->ptMinTrackSize = {minW, minH};
    info->ptMaxTrackSize = {maxW, maxH};
    // The scaled frame buffer is sized for the largest tracking size TrackingSizes allows.
    ResizeScaledFrameBuffer(maxW, maxH);
}

void OnDestroy(WindowRecord* record) {
    if (record->index == 0) {
        RemoveTrayIcon();
        // A call posted now would be lost with the window: waiting ones fail instead.
        g_HandOverWindow = nullptr;
        CloseMainThreadCalls();
    }
    record->hwnd = nullptr;
    // A window closed on its own leaves the menus and the message loop alone; any other close
    // destroys the menu bar set and ends the loop with WM_QUIT.
    if (record->closeMode == kCloseWindowOnly) return;
    g_WindowDevice->DestroyMenuSet(kMenuBarSet);
    PostQuitMessage(0);
}

LRESULT HandleWindowMessage(WindowRecord* record, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const int32_t index = record->index;
    switch (msg) {
        case WM_ERASEBKGND:
            // In a plain window the background is not erased; in full screen or maximised full
            // screen the default erase paints the class's black brush, which fills the area around
            // the picture.
            if (!FullScreenOn() && g_MaximisedFullScreen != 1) return 0;
            break;
        case WM_PAINT: RepaintWindow(record); break;
        case WM_ACTIVATEAPP: RepaintWindow(record); return 0;
        case WM_ACTIVATE:
            // The low word is WA_INACTIVE (0) when the window is deactivated.
            record->active = LOWORD(wParam) != 0;
            RepaintWindow(record);
            break;
        case WM_MOVE:
            if (index == 0) OnMove(record);
            break;
        case WM_SIZING:
            if (index == 0) {
                int32_t fw = 0, fh = 0;
                GetWindowFrameSize(hwnd, &fw, &fh);
                KeepSizingAspect(static_cast<int32_t>(wParam), reinterpret_cast<WindowRect*>(lParam), fw, fh,
                                 DrawingAspect(*record));
            }
            break;
        case WM_GETMINMAXINFO: OnGetMinMaxInfo(record, hwnd, reinterpret_cast<MINMAXINFO*>(lParam)); break;
        case WM_SIZE: OnSize(record, hwnd, wParam); break;
        case WM_WINDOWPOSCHANGED: OnWindowPosChanged(record, hwnd, reinterpret_cast<const WINDOWPOS*>(lParam)); break;
        // Only the command's identifier is kept; nothing else happens here.
        case WM_COMMAND: g_MenuCommand = LOWORD(wParam); break;
        case WM_SYSCOMMAND:
            // A 0 from OnSystemCommand means the command was handled, such as the reset-size item
            // added to the system menu, so the default handling is skipped.
            if (OnSystemCommand(record, static_cast<uint32_t>(wParam)) == 0) return 0;
            break;
        case WM_CLOSE:
            // The slot is marked -1 before DestroyWindow, which sends the WM_DESTROY that
            // OnDestroy handles.
            g_WindowSlots[index] = -1;
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY: OnDestroy(record); break;
        // Only the most recent key is kept.
        case WM_KEYDOWN: g_LastKeyDown = static_cast<int32_t>(wParam); break;
        case WM_SYSKEYDOWN:
            // The menu bar is not entered from the keyboard.
            if (wParam == VK_F10 || wParam == VK_MENU) return 0;
            break;
        case WM_MOUSEMOVE: g_MouseMoved = kMouseMovedMark; return 0;
        case WM_LBUTTONDOWN:
            // The buttons are recorded as 1 for left, 2 for right and 4 for middle.
            g_MouseButtonDown = 1;
            RecordLeftClick(*record, static_cast<uint32_t>(lParam));
            return 0;
        case WM_RBUTTONDOWN: g_MouseButtonDown = 2; return 0;
        case WM_MBUTTONDOWN: g_MouseButtonDown = 4; return 0;
        // The high word is a signed wheel delta; casting to int16_t keeps the sign, so 0xFF88
        // becomes -120.
        case WM_MOUSEWHEEL: g_WheelDelta = static_cast<int16_t>(HIWORD(wParam)); return 0;
        case WM_NCLBUTTONDBLCLK:
            if (g_ReportCaptionDoubleClick == 1) {
                // The caption double-click is recorded as window index + 1, so window 0 gives 1,
                // except in maximised full screen; returning 0 skips the default maximise.
                if (!g_MaximisedFullScreen) g_CaptionDoubleClick = static_cast<uint8_t>(index + 1);
                return 0;
            }
            break;
        case WM_DROPFILES: OnDropFiles(reinterpret_cast<HDROP>(wParam)); break;
        case kTrayNotifyMessage:
            if (OnTrayNotification(record, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam))) return 0;
            break;
        case MM_MCINOTIFY:
        // Both MCI and movie notifications pass only whether the notification code was
        // MCI_NOTIFY_SUCCESSFUL.
        case kMovieNotifyMessage: OnMciNotify(wParam == MCI_NOTIFY_SUCCESSFUL); return 0;
        case kMovieGraphMessage: OnMovieGraphMessage(); break;
        case kRunMainThreadCallsMessage:
            // Only the main window runs the waiting calls that WakeMainWindow posted.
            if (index == 0) {
                RunMainThreadCalls();
                return 0;
            }
            break;
        default: break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK EngineWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = RecordOf(hwnd);
    // Messages sent while the window is being made come before the record is attached.
    if (!record) return DefWindowProcW(hwnd, msg, wParam, lParam);
    return HandleWindowMessage(record, hwnd, msg, wParam, lParam);
}

}  // namespace

const WindowSystem* g_WindowSystem = &kWin32Windows;

void GetWindowFrameSize(void* window, int32_t* width, int32_t* height) {
    HWND hwnd = static_cast<HWND>(window);
    // A 320 x 240 rectangle is grown by the window's current style, extended style and menu, and
    // the growth is the frame; for example, a result of 336 x 279 gives a frame of 16 x 39.
    RECT r{0, 0, 320, 240};
    // A menu bar is part of the frame: the client area lies below it.
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), GetMenu(hwnd) != nullptr,
                       static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    *width = r.right - r.left - 320;
    *height = r.bottom - r.top - 240;
}

int32_t CreateEngineWindow(WindowRecord* record, void* instance, int32_t, const char* className, const char* title) {
    // A window belongs to the thread that makes it, and only the main thread pumps messages.
    int32_t made = 0;
    // made stays 0 unless the creation ran and succeeded on the main thread.
    RunOnMainThread([&] { made = CreateOnThisThread(record, instance, className, title); });
    return made;
}

bool WakeMainWindow() {
    HWND main = g_HandOverWindow.load();
    // Returns false when there is no main window or the post fails.
    return main && PostMessageW(main, kRunMainThreadCallsMessage, 0, 0);
}

namespace {

int32_t CreateOnThisThread(WindowRecord* record, void* instance, const char* className, const char* title) {
    const std::wstring wideClass = SjisToWide(className);
    HINSTANCE module = static_cast<HINSTANCE>(instance);
    const bool main = record->index == 0;
    if (!record->classRegistered) {
        record->classRegistered = 1;
        WNDCLASSW wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = EngineWndProc;
        wc.hInstance = module;
        wc.hIcon = LoadIconW(module, MAKEINTRESOURCEW(kIconResource));
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = wideClass.c_str();
        if (!RegisterClassW(&wc)) return 0;
    }
    DWORD style = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    // A main window without a frame is a plain popup; a framed, resizable main window gets a
    // sizing border.
    if (main && !g_MainWindowFramed) style = WS_POPUP | WS_CLIPCHILDREN;
    else if (main && g_WindowResizable) style |= WS_THICKFRAME;
    DWORD exStyle = 0;
    // Framed windows are topmost only in screen-saver mode; a frameless main window is a tool
    // window, which keeps it off the taskbar; other windows keep no extended style.
    if (g_MainWindowFramed == 1) exStyle = g_ScreenSaverMode ? WS_EX_TOPMOST : 0;
    else if (main) exStyle = WS_EX_TOOLWINDOW;

    int x = 0, y = 0;
    RECT work{};
    // Windows are centred on the work area, except other windows while the main window is framed,
    // which start at 0,0. For example, a 0,0–1920,1040 work area and a 640 x 480 client give x 640
    // and y 280.
    if (!(!main && g_MainWindowFramed) && SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        x = (work.left + work.right) / 2 - record->width / 2;
        y = (work.top + work.bottom) / 2 - record->height / 2;
    }
    RECT outer{0, 0, record->width, record->height};
    // The outer size is worked out from the client size, with no menu since none exists yet.
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    HWND hwnd = CreateWindowExW(exStyle, wideClass.c_str(), SjisToWide(title).c_str(), style, x, y,
                                outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, module, nullptr);
    if (!hwnd) return 0;
    record->hwnd = hwnd;
    // From here on EngineWndProc finds the record and passes messages to HandleWindowMessage.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
    if (main) {
        TraceMainWindowStep(MainWindowStep::kMade, hwnd);
        // The main window becomes the hand-over target before main-thread calls are opened.
        g_HandOverWindow = hwnd;
        OpenMainThreadCalls();
        HMENU menu = GetSystemMenu(hwnd, FALSE);
        // Both items go in at position 0, so the reset-size item ends up first, with the separator
        // below it.
        InsertMenuW(menu, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
        InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING, kMenuResetWindowSize, SjisToWide(kResetSizeItem).c_str());
        DrawMenuBar(hwnd);
    }
    const bool frameless = main && !g_MainWindowFramed;
    // SWP_FRAMECHANGED makes the chosen styles take effect without moving or resizing the window.
    SetWindowPos(hwnd, frameless ? HWND_NOTOPMOST : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED | (frameless ? SWP_NOOWNERZORDER : 0));
    // Files dropped on the window arrive as WM_DROPFILES.
    DragAcceptFiles(hwnd, TRUE);
    SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
    return 1;
}

}  // namespace

int32_t FlashEngineWindow(void* window, uint32_t timeout, uint32_t count) {
    using FlashFunction = BOOL(WINAPI*)(PFLASHWINFO);
    static FlashFunction flash;
    HMODULE user32 = LoadLibraryW(L"user32.dll");
    if (!user32) return -1;
    // FlashWindowEx is looked up once and kept in the static pointer; user32 is loaded and freed
    // around each call.
    if (!flash) flash = reinterpret_cast<FlashFunction>(reinterpret_cast<void*>(GetProcAddress(user32, "FlashWindowEx")));
    int32_t result = -1;
    // -1 when user32 or FlashWindowEx cannot be had; otherwise 0, whatever the flash itself
    // returns.
    if (flash) {
        // The structure's size as this build lays it out: 20 bytes in 32 bits, 32 in 64.
        FLASHWINFO info{sizeof(FLASHWINFO), static_cast<HWND>(window), FLASHW_TRAY, count, timeout};
        flash(&info);
        result = 0;
    }
    FreeLibrary(user32);
    return result;
}
