// sysprobe COMMAND ARGS...: the system services that the screen-saver and system-command tests
// look at, one action per run, answered as JSON on standard output (exit 0 done, 1 failed,
// 2 bad usage).
//
//   pixel HWND X Y                         the colour at a client point: {"rgb":[r,g,b]}
//   clipboard-set TEXT [--hold] | clipboard-get
//                                          the clipboard's text (CF_UNICODETEXT); --hold keeps
//                                          the setting program running, as a real one would
//   host-window TITLE WIDTH HEIGHT         a top-level window that runs until it is closed
//   crash                                  reads through a null pointer: a crash for the harness's
//                                          crash reports to name
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../probe_output.h"

namespace {

using probe_output::Hwnd;
using probe_output::Json;
using probe_output::Scaled;
using probe_output::Utf8;

void Print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int Usage() {
    std::fputs("usage: sysprobe pixel|clipboard-set|clipboard-get|host-window|crash ...\n", stderr);
    return 2;
}

// How long the clipboard may stay open in another program (scaled): the harness's own probe
// reads it at the moment a setter starts.
constexpr DWORD kClipboardWaitMs = 10000;

// Opens the clipboard, which another program may hold open for a moment; false, having said so,
// when it stays held.
bool OpenClipboardWhenFree() {
    const DWORD start = GetTickCount();
    while (!OpenClipboard(nullptr)) {
        if (GetTickCount() - start > Scaled(kClipboardWaitMs)) {
            std::fputs("sysprobe: the clipboard stayed open in another program\n", stderr);
            return false;
        }
        Sleep(10);
    }
    return true;
}

// Every failure says why on standard error: a run that ended with 1 and said nothing never ran.
void Why(const char* what) {
    std::fprintf(stderr, "sysprobe: %s (error %lu)\n", what, GetLastError());
}

bool SetClipboardText(const std::wstring& text) {
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!block) {
        Why("no memory for the text");
        return false;
    }
    std::memcpy(GlobalLock(block), text.c_str(), bytes);
    GlobalUnlock(block);
    if (!OpenClipboardWhenFree()) {
        GlobalFree(block);
        return false;
    }
    const bool emptied = EmptyClipboard();
    if (!emptied) Why("EmptyClipboard failed");
    const bool set = emptied && SetClipboardData(CF_UNICODETEXT, block);
    if (emptied && !set) Why("SetClipboardData failed");
    CloseClipboard();
    if (!set) GlobalFree(block);
    return set;
}

bool GetClipboardText(std::wstring* text) {
    if (!OpenClipboardWhenFree()) return false;
    bool got = false;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* w = static_cast<const wchar_t*>(GlobalLock(data))) {
            *text = w;
            GlobalUnlock(data);
            got = true;
        }
    }
    CloseClipboard();
    return got;
}

LRESULT CALLBACK HostWndProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(h, message, wParam, lParam);
}

// A plain window of the given client size, for programs that draw into a window of another.
int RunHostWindow(const std::wstring& title, int width, int height) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = L"VelkorTestHost";
    if (!RegisterClassW(&wc)) {
        Why("the window class was not registered");
        return 1;
    }
    RECT r{0, 0, width, height};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND h = CreateWindowExW(0, wc.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                             r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    if (!h) {
        Why("no window");
        return 1;
    }
    Print(Hwnd(h));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

// An address the compiler cannot see is null, so the read is a real page fault in a frame of its own.
volatile uintptr_t g_NullAddress = 0;

[[gnu::noinline]] int ReadThroughNullPointer() { return *reinterpret_cast<volatile int*>(g_NullAddress); }

int RunCommand(int argc, wchar_t** argv) {
    if (argc < 2) return Usage();
    const std::wstring command = argv[1];
    struct {
        std::vector<std::wstring> positional;
    } a;
    for (int i = 2; i < argc; ++i) a.positional.push_back(argv[i]);
    if (command == L"clipboard-set") {
        if (a.positional.empty()) return Usage();
        if (!SetClipboardText(a.positional[0])) return 1;
        Print(Json(std::wstring(L"set")));
        std::fflush(stdout);
        // Held, it keeps answering messages: window searches ask every window for its text.
        if (a.positional.size() > 1 && a.positional[1] == L"--hold")
            for (MSG m; GetMessageW(&m, nullptr, 0, 0) > 0;) DispatchMessageW(&m);
        return 0;
    }
    if (command == L"clipboard-get") {
        std::wstring text;
        if (!GetClipboardText(&text)) return 1;
        Print(Json(text));
        return 0;
    }
    if (command == L"host-window") {
        if (a.positional.size() < 3) return Usage();
        return RunHostWindow(a.positional[0], std::wcstol(a.positional[1].c_str(), nullptr, 10),
                             std::wcstol(a.positional[2].c_str(), nullptr, 10));
    }
    if (command == L"crash") return ReadThroughNullPointer();
    if (command == L"pixel") {
        if (a.positional.empty()) return Usage();
        HWND h = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(a.positional[0].c_str(), nullptr, 0)));
        if (!IsWindow(h)) return 1;
        if (a.positional.size() < 3) return Usage();
        // Copied out as the capture does: reading a window's DC point by point is not supported
        // everywhere.
        const int x = std::wcstol(a.positional[1].c_str(), nullptr, 10);
        const int y = std::wcstol(a.positional[2].c_str(), nullptr, 10);
        HDC window = GetDC(h);
        HDC memory = CreateCompatibleDC(window);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = 1;
        bi.bmiHeader.biHeight = 1;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(window, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        bool ok = false;
        uint8_t bgra[4] = {};
        if (dib) {
            HGDIOBJ old = SelectObject(memory, dib);
            ok = BitBlt(memory, 0, 0, 1, 1, window, x, y, SRCCOPY) != 0;
            GdiFlush();
            std::memcpy(bgra, bits, 4);
            SelectObject(memory, old);
            DeleteObject(dib);
        }
        DeleteDC(memory);
        ReleaseDC(h, window);
        if (!ok) return 1;
        Print("{\"rgb\":[" + std::to_string(bgra[2]) + "," + std::to_string(bgra[1]) + "," + std::to_string(bgra[0]) +
              "]}");
        return 0;
    }
    return Usage();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int result = RunCommand(argc, argv);
    // Its end seen even when Wine loses the exit code.
    if (result == 0) Print(probe_output::kProgramEndLine);
    return result;
}
