// testdriver COMMAND ARGS...: one action on the windows of the running Wine prefix, answered as
// one JSON value per line in UTF-8 on standard output, the last of a command that succeeded being
// {"done":"COMMAND"}. Exit code 0 done, 1 not found or timed out (the reason on standard error), 2
// bad usage. So a run that printed nothing at all never ran, and one that printed its done line
// did its work whatever exit code Wine reports, unless Linux's loader then says the process was
// broken (its line on standard error: what it printed may be made up). With --desktop NAME it
// acts on the windows of that (virtual) desktop.
//
//   list [--pid N]                         top-level windows, with their process's program
//   processes                              the prefix's processes: pid, parent, program
//   mutex NAME                             whether a named mutex exists now ({"exists":BOOL})
//   hold-mutex NAME                        makes the named mutex and keeps it until ended
//   find (--class C | --title T | --title-prefix T) [--pid N] [--timeout MS] [--visible]
//   controls HWND                          child windows with class, id and text, and which button
//                                          is the default one (Return presses it)
//   text HWND
//   state HWND                             visible, minimised, foreground, topmost, window and client
//                                          rects, owner
//   click HWND (--text T | --id N)         presses a button of a window or dialog
//   minimize HWND | restore HWND
//   close HWND                             the system close command, as the title bar's button
//   wait-gone HWND [--timeout MS]
//   capture HWND FILE.png                  the client area as a PNG picture
//   workarea                               the desktop's work area (SPI_GETWORKAREA)
//   codepage                               the code pages this process got from its locale
//   font FACE                              the face GDI really uses when FACE is asked for
//
// Sizing and repainting, as a player and the system do to a window:
//   resize HWND W H                        gives the window a W x H client area
//   storm HWND N                           N rounds of resizing between two client sizes,
//                                          invalidating and redrawing, then the first size back
//   tray HWND ID MOUSE                     a notification-area icon's message (WM_USER + 10) with
//                                          icon ID and mouse message MOUSE, answered before it returns
//
// Input, as a player gives it:
//   key HWND VK                            a key pressed on the window (WM_KEYDOWN)
//   drop HWND ROUNDS                       ROUNDS drops of files on the window, 5 ms apart: drop r
//                                          holds r % 5 + 1 names, name i being the number 10 r + i
//
// Menus, boxes, the cursor and the screen:
//   menu HWND [popup | cursor] [--timeout MS]
//                                          the window's menu bar, the popup menu open on its thread
//                                          or the cursor that thread shows (hotspot and size), read
//                                          inside its process (menuhook.dll)
//   popup HWND (--choose N | --cancel) [--timeout MS]
//                                          waits for a popup menu on the window's thread, then
//                                          picks its N-th item (from 1) by keyboard, or closes it
//   command HWND ID                        a menu item's command (WM_COMMAND), as a chosen menu bar item
//   settext HWND ID TEXT                   the text of a dialog's control
//   cursor                                 whether the cursor shows, and its handle
//   mouse X Y                              puts the cursor at a screen point
//   press VK (down | up)                   a key or mouse button (VK 1, 2, 4) pressed or let go as
//                                          the keyboard and the mouse do (SendInput)
//   screen                                 the screen's size and depth and the display modes offered
//   move HWND X Y W H                      places a window
//   hold TITLE X Y W H                     opens a plain titled window there and keeps it until closed
#include <windows.h>

#include <shlobj.h>
#include <tlhelp32.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "../png_capture.h"
#include "../probe_output.h"
#include "menuhook.h"

namespace {

using probe_output::Hwnd;
using probe_output::Json;
using probe_output::Scaled;
using probe_output::Utf8;

std::wstring ClassOf(HWND h) {
    wchar_t buf[512];
    int n = GetClassNameW(h, buf, 512);
    return std::wstring(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

// How long a window's thread may take to answer one message, and how long a command waits for a
// menu or an answer when it is given no --timeout (both scaled).
constexpr DWORD kAnswerMs = 5000;
constexpr DWORD kWaitMs = 10000;
constexpr int kTitleChars = 4096;

// The text a person reads. A top-level window's is the title its frame shows, read without a
// message to its thread, which on a loaded machine may be busy for longer than any limit (a
// message unanswered in time read as an empty title); a control's goes through its thread's
// queue (an edit control keeps its own text).
std::wstring TextOf(HWND h) {
    if (!(GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) {
        std::vector<wchar_t> title(kTitleChars);
        const int n = InternalGetWindowText(h, title.data(), kTitleChars);
        return std::wstring(title.data(), n > 0 ? static_cast<size_t>(n) : 0);
    }
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, Scaled(kAnswerMs), &length)) return std::wstring();
    std::vector<wchar_t> buf(length + 2);
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), SMTO_NORMAL,
                             Scaled(kAnswerMs), &got))
        return std::wstring();
    return std::wstring(buf.data(), got);
}

DWORD PidOf(HWND h) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    return pid;
}

// The program a process runs (its file name), or "" when it is gone or refuses.
std::wstring ProgramOf(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return std::wstring();
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    std::wstring name;
    if (QueryFullProcessImageNameW(process, 0, path, &size)) {
        name.assign(path, size);
        name = name.substr(name.find_last_of(L"\\/") + 1);
    }
    CloseHandle(process);
    return name;
}

// Why a command failed, for the harness's failure report: exit code 1 alone says nothing. Every
// failure says something, so a driver that ended with neither output nor reason never ran.
bool g_SaidWhy = false;
void Why(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Why(const char* format, ...) {
    g_SaidWhy = true;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

std::string Rect(const RECT& r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "[%ld,%ld,%ld,%ld]", r.left, r.top, r.right, r.bottom);
    return buf;
}

std::string Describe(HWND h) {
    return "{\"hwnd\":" + Hwnd(h) + ",\"class\":" + Json(ClassOf(h)) + ",\"title\":" + Json(TextOf(h)) +
           ",\"pid\":" + std::to_string(PidOf(h)) + ",\"process\":" + Json(ProgramOf(PidOf(h))) + ",\"visible\":" + (IsWindowVisible(h) ? "true" : "false") +
           ",\"minimized\":" + (IsIconic(h) ? "true" : "false") + "}";
}

struct Args {
    std::vector<std::wstring> positional;
    std::wstring className, title, titlePrefix, text;
    long id = -1;
    DWORD pid = 0;
    DWORD timeoutMs = 0;
    bool visible = false;
    bool hasClass = false, hasTitle = false, hasTitlePrefix = false, hasText = false;
    long choose = 0;
    bool cancel = false;
    std::wstring desktop;
};

bool Parse(int argc, wchar_t** argv, Args* a) {
    for (int i = 2; i < argc; ++i) {
        std::wstring s = argv[i];
        auto next = [&](std::wstring* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::wstring v;
        if (s == L"--class") { if (!next(&a->className)) return false; a->hasClass = true; }
        else if (s == L"--title") { if (!next(&a->title)) return false; a->hasTitle = true; }
        else if (s == L"--title-prefix") { if (!next(&a->titlePrefix)) return false; a->hasTitlePrefix = true; }
        else if (s == L"--text") { if (!next(&a->text)) return false; a->hasText = true; }
        else if (s == L"--id") { if (!next(&v)) return false; a->id = std::wcstol(v.c_str(), nullptr, 0); }
        else if (s == L"--pid") { if (!next(&v)) return false; a->pid = std::wcstoul(v.c_str(), nullptr, 0); }
        else if (s == L"--timeout") { if (!next(&v)) return false; a->timeoutMs = std::wcstoul(v.c_str(), nullptr, 0); }
        else if (s == L"--visible") a->visible = true;
        else if (s == L"--choose") { if (!next(&v)) return false; a->choose = std::wcstol(v.c_str(), nullptr, 0); }
        else if (s == L"--cancel") a->cancel = true;
        else if (s == L"--desktop") { if (!next(&a->desktop)) return false; }
        else a->positional.push_back(s);
    }
    return true;
}

HWND ParseHwnd(const std::wstring& s) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(s.c_str(), nullptr, 0)));
}

struct Search {
    const Args* args;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND h, LPARAM p) {
    auto* s = reinterpret_cast<Search*>(p);
    const Args& a = *s->args;
    if (a.pid && PidOf(h) != a.pid) return TRUE;
    if (a.visible && !IsWindowVisible(h)) return TRUE;
    if (a.hasClass && ClassOf(h) != a.className) return TRUE;
    if (a.hasTitle || a.hasTitlePrefix) {
        std::wstring t = TextOf(h);
        if (a.hasTitle && t != a.title) return TRUE;
        if (a.hasTitlePrefix && t.compare(0, a.titlePrefix.size(), a.titlePrefix) != 0) return TRUE;
    }
    s->found.push_back(h);
    return TRUE;
}

std::vector<HWND> TopLevel(const Args& a) {
    Search s{&a, {}};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

BOOL CALLBACK CollectChildren(HWND h, LPARAM p) {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return TRUE;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> v;
    EnumChildWindows(parent, CollectChildren, reinterpret_cast<LPARAM>(&v));
    return v;
}

bool Capture(HWND h, const wchar_t* path) {
    RECT rc;
    if (!GetClientRect(h, &rc)) return false;
    int w = rc.right - rc.left, ht = rc.bottom - rc.top;
    if (w <= 0 || ht <= 0) return false;
    HDC window = GetDC(h);
    HDC memory = CreateCompatibleDC(window);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -ht;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(window, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (dib) {
        HGDIOBJ old = SelectObject(memory, dib);
        ok = BitBlt(memory, 0, 0, w, ht, window, 0, 0, SRCCOPY) != 0;
        GdiFlush();
        std::vector<uint8_t> pixels(static_cast<const uint8_t*>(bits),
                                    static_cast<const uint8_t*>(bits) + static_cast<size_t>(w) * ht * 4);
        SelectObject(memory, old);
        DeleteObject(dib);
        ok = ok && WriteCapturePng(_wfopen(path, L"wb"), w, ht, pixels.data());
    }
    DeleteDC(memory);
    ReleaseDC(h, window);
    return ok;
}

void Print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int Usage() {
    std::fputs("usage: testdriver list|find|controls|text|state|click|minimize|restore|close|wait-gone|capture ...\n",
               stderr);
    return 2;
}

// Polls `done` every 50 ms until it holds or the time-out passes; 0 waits once.
template <class F>
bool WaitFor(DWORD timeoutMs, F done) {
    DWORD start = GetTickCount();
    for (;;) {
        if (done()) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(50);
    }
}

// Commands that act on one window get it resolved from the first argument (exit 1 when it is
// not a window); the others read their arguments themselves.
using CommandFn = int (*)(const Args& a, HWND h);

int List(const Args& a, HWND) {
    for (HWND h : TopLevel(a)) Print(Describe(h));
    return 0;
}

int Find(const Args& a, HWND) {
    if (!a.hasClass && !a.hasTitle && !a.hasTitlePrefix) return Usage();
    std::vector<HWND> found;
    if (!WaitFor(a.timeoutMs, [&] { return !(found = TopLevel(a)).empty(); })) {
        Why("find: no top-level window matched within %lu ms", static_cast<unsigned long>(a.timeoutMs));
        return 1;
    }
    Print(Describe(found[0]));
    return 0;
}

int Processes(const Args&, HWND) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        Why("processes: no snapshot (error %lu)", GetLastError());
        return 1;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        Print("{\"pid\":" + std::to_string(entry.th32ProcessID) + ",\"parent\":" +
              std::to_string(entry.th32ParentProcessID) + ",\"process\":" + Json(entry.szExeFile) + "}");
    CloseHandle(snapshot);
    return 0;
}

// Either answer is the command's work done: a failure says only that the system could not tell.
int MutexExists(const Args& a, HWND) {
    if (a.positional.empty()) return Usage();
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, a.positional[0].c_str());
    if (!mutex && GetLastError() != ERROR_FILE_NOT_FOUND) {
        Why("mutex: could not be opened (error %lu)", GetLastError());
        return 1;
    }
    Print(std::string("{\"exists\":") + (mutex ? "true" : "false") + "}");
    if (mutex) CloseHandle(mutex);
    return 0;
}

int HoldMutex(const Args& a, HWND) {
    if (a.positional.empty()) return Usage();
    HANDLE mutex = CreateMutexW(nullptr, FALSE, a.positional[0].c_str());
    if (!mutex) {
        Why("hold-mutex: not made (error %lu)", GetLastError());
        return 1;
    }
    Print("{\"held\":true}");
    for (;;) Sleep(INFINITE);
}

int CodePage(const Args&, HWND) {
    Print("{\"acp\":" + std::to_string(GetACP()) + ",\"oemcp\":" + std::to_string(GetOEMCP()) + "}");
    return 0;
}

int Font(const Args& a, HWND) {
    if (a.positional.empty()) return Usage();
    LOGFONTW lf{};
    lf.lfHeight = -16;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    wcsncpy(lf.lfFaceName, a.positional[0].c_str(), LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&lf);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    // TMPF_FIXED_PITCH set means a proportional font.
    Print("{\"face\":" + Json(face) + ",\"charset\":" + std::to_string(tm.tmCharSet) +
          ",\"proportional\":" + ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) ? "true" : "false") + "}");
    return 0;
}

int WaitGone(const Args& a, HWND) {
    HWND h = a.positional.empty() ? nullptr : ParseHwnd(a.positional[0]);
    if (WaitFor(a.timeoutMs, [&] { return !IsWindow(h); })) return 0;
    Why("wait-gone: the window is still there after %lu ms (visible %d)", static_cast<unsigned long>(a.timeoutMs),
        IsWindowVisible(h) ? 1 : 0);
    return 1;
}

// A dialog's default button carries the default push-button style, which its dialog moves to the
// button that is to answer Return.
bool IsDefaultButton(HWND c) {
    return ClassOf(c) == L"Button" && (GetWindowLongW(c, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

int Controls(const Args&, HWND h) {
    for (HWND c : Children(h))
        Print("{\"hwnd\":" + Hwnd(c) + ",\"class\":" + Json(ClassOf(c)) + ",\"id\":" +
              std::to_string(GetDlgCtrlID(c)) + ",\"text\":" + Json(TextOf(c)) + ",\"enabled\":" +
              (IsWindowEnabled(c) ? "true" : "false") + ",\"visible\":" + (IsWindowVisible(c) ? "true" : "false") +
              ",\"default\":" + (IsDefaultButton(c) ? "true" : "false") + "}");
    return 0;
}

int Text(const Args&, HWND h) {
    Print(Json(TextOf(h)));
    return 0;
}

int State(const Args&, HWND h) {
    RECT wr{}, cr{};
    GetWindowRect(h, &wr);
    GetClientRect(h, &cr);
    Print("{\"visible\":" + std::string(IsWindowVisible(h) ? "true" : "false") + ",\"minimized\":" +
          (IsIconic(h) ? "true" : "false") + ",\"foreground\":" + (GetForegroundWindow() == h ? "true" : "false") + ",\"topmost\":" +
          ((GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST) ? "true" : "false") + ",\"window\":" + Rect(wr) + ",\"client\":" + Rect(cr) +
          ",\"owner\":" + Hwnd(GetWindow(h, GW_OWNER)) + "}");
    return 0;
}

int WorkArea(const Args&, HWND) {
    RECT r{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) return 1;
    Print(Rect(r));
    return 0;
}

int Click(const Args& a, HWND h) {
    for (HWND c : Children(h)) {
        bool match = (a.hasText && TextOf(c) == a.text) || (a.id >= 0 && GetDlgCtrlID(c) == a.id);
        if (!match) continue;
        if (PostMessageW(c, BM_CLICK, 0, 0)) return 0;
        Why("click: the message could not be posted (error %lu)", GetLastError());
        return 1;
    }
    std::string seen;
    for (HWND c : Children(h)) seen += " " + std::to_string(GetDlgCtrlID(c)) + "=" + Utf8(ClassOf(c)) + ":" + Json(TextOf(c));
    Why("click: no such button among the window's children (visible %d):%s", IsWindowVisible(h) ? 1 : 0,
        seen.empty() ? " none" : seen.c_str());
    return 1;
}

int Minimize(const Args&, HWND h) { return ShowWindowAsync(h, SW_MINIMIZE), 0; }
int Restore(const Args&, HWND h) { return ShowWindowAsync(h, SW_RESTORE), 0; }
int Close(const Args&, HWND h) { return PostMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1; }

int CaptureCommand(const Args& a, HWND h) {
    if (a.positional.size() < 2) return Usage();
    if (Capture(h, a.positional[1].c_str())) return 0;
    RECT rc{};
    GetClientRect(h, &rc);
    Why("capture: nothing read (client area %ldx%ld, visible %d, minimised %d)", rc.right - rc.left, rc.bottom - rc.top,
        IsWindowVisible(h) ? 1 : 0, IsIconic(h) ? 1 : 0);
    return 1;
}

// --- sizing and repainting ---

// The outer size of a w x h client area under the window's styles.
SIZE OuterSize(HWND h, int w, int ht) {
    RECT r{0, 0, w, ht};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)), GetMenu(h) != nullptr,
                       static_cast<DWORD>(GetWindowLongW(h, GWL_EXSTYLE)));
    return {r.right - r.left, r.bottom - r.top};
}

bool SetClientSize(HWND h, int w, int ht) {
    const SIZE outer = OuterSize(h, w, ht);
    return SetWindowPos(h, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

int Resize(const Args& a, HWND h) {
    if (a.positional.size() < 3) return Usage();
    return SetClientSize(h, std::wcstol(a.positional[1].c_str(), nullptr, 0), std::wcstol(a.positional[2].c_str(), nullptr, 0))
               ? 0
               : 1;
}

int Storm(const Args& a, HWND h) {
    if (a.positional.size() < 2) return Usage();
    const long rounds = std::wcstol(a.positional[1].c_str(), nullptr, 0);
    RECT client{};
    if (!GetClientRect(h, &client)) return 1;
    const int w = client.right, ht = client.bottom;
    for (long i = 0; i < rounds; ++i) {
        const bool grow = i % 2 == 0;
        if (!SetClientSize(h, grow ? w * 3 / 2 : w, grow ? ht * 3 / 2 : ht)) return 1;
        InvalidateRect(h, nullptr, FALSE);
        RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    return SetClientSize(h, w, ht) ? 0 : 1;
}

int Key(const Args& a, HWND h) {
    if (a.positional.size() < 2) return Usage();
    return PostMessageW(h, WM_KEYDOWN, std::wcstoul(a.positional[1].c_str(), nullptr, 0), 0) ? 0 : 1;
}

// A drop's files as the system hands them over: a DROPFILES block with wide names, here made in
// the window's own process (WM_DROPFILES carries a pointer there) with fixed memory, which the
// drop's handle functions take as they take a fixed global block.
int Drop(const Args& a, HWND h) {
    if (a.positional.size() < 2) return Usage();
    const long rounds = std::wcstol(a.positional[1].c_str(), nullptr, 0);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, PidOf(h));
    if (!process) return 1;
    int result = 0;
    for (long r = 1; r <= rounds && result == 0; ++r) {
        std::wstring names;
        for (long i = 0; i <= r % 5; ++i) names += std::to_wstring(10 * r + i) + L'\0';
        names += L'\0';
        std::vector<char> block(sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
        DROPFILES header{};
        header.pFiles = sizeof(DROPFILES);
        header.fWide = TRUE;
        std::memcpy(block.data(), &header, sizeof header);
        std::memcpy(block.data() + sizeof header, names.data(), names.size() * sizeof(wchar_t));
        void* remote = VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!remote || !WriteProcessMemory(process, remote, block.data(), block.size(), nullptr) ||
            !PostMessageW(h, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0))
            result = 1;
        Sleep(5);
    }
    CloseHandle(process);
    return result;
}

int Tray(const Args& a, HWND h) {
    if (a.positional.size() < 3) return Usage();
    const WPARAM id = std::wcstoul(a.positional[1].c_str(), nullptr, 0);
    const LPARAM mouse = std::wcstol(a.positional[2].c_str(), nullptr, 0);
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(h, WM_USER + 10, id, mouse, SMTO_NORMAL, Scaled(kWaitMs), &result) ? 0 : 1;
}

// --- menus, boxes, the cursor and the screen ---

long Number(const Args& a, size_t i) { return std::wcstol(a.positional[i].c_str(), nullptr, 0); }

// --timeout comes scaled from the harness.
DWORD TimeoutOr(const Args& a, DWORD otherwise) { return a.timeoutMs ? a.timeoutMs : Scaled(otherwise); }

int Menu(const Args& a, HWND h) {
    const std::wstring kind = a.positional.size() > 1 ? a.positional[1] : L"";
    const WPARAM what = kind == L"popup" ? kMenuProbePopup : kind == L"cursor" ? kMenuProbeCursor : kMenuProbeBar;
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dll = path;
    dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"menuhook.dll";
    HMODULE module = LoadLibraryW(dll.c_str());
    auto proc = module ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(module, "MenuProbeHook"))) : nullptr;
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kMenuProbeSize, kMenuProbeMapping);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, kMenuProbeDone);
    HHOOK hook = proc ? SetWindowsHookExW(WH_GETMESSAGE, proc, module, GetWindowThreadProcessId(h, nullptr)) : nullptr;
    const UINT request = RegisterWindowMessageW(kMenuProbeMessage);
    bool answered = false;
    if (hook && mapping && done) {
        // Asked again until answered: the hook may be in place in that process only after a message.
        const auto* text = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kMenuProbeSize));
        // A popup is waited for until it is open.
        answered = text && WaitFor(TimeoutOr(a, kWaitMs), [&] {
            ResetEvent(done);
            PostMessageW(h, request, what, 0);
            if (WaitForSingleObject(done, 200) != WAIT_OBJECT_0) return false;
            return what != kMenuProbePopup || std::strcmp(text, "null") != 0;
        });
        if (answered) Print(text);
        if (text) UnmapViewOfFile(text);
    }
    if (hook) UnhookWindowsHookEx(hook);
    if (done) CloseHandle(done);
    if (mapping) CloseHandle(mapping);
    return answered ? 0 : 1;
}

BOOL CALLBACK FindPopupMenu(HWND window, LPARAM found) {
    if (ClassOf(window) != L"#32768" || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

int Popup(const Args& a, HWND h) {
    if (!a.cancel && a.choose <= 0) return Usage();
    const DWORD thread = GetWindowThreadProcessId(h, nullptr);
    HWND popup = nullptr;
    if (!WaitFor(TimeoutOr(a, kWaitMs), [&] {
            EnumThreadWindows(thread, FindPopupMenu, reinterpret_cast<LPARAM>(&popup));
            return popup != nullptr;
        }))
        return 1;
    // The menu's loop reads the keys of its thread's queue.
    for (long i = 0; !a.cancel && i < a.choose; ++i) PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(popup, WM_KEYDOWN, a.cancel ? VK_ESCAPE : VK_RETURN, 0);
    Print("{\"popup\":" + Hwnd(popup) + "}");
    return 0;
}

int CommandMessage(const Args& a, HWND h) {
    if (a.positional.size() < 2) return Usage();
    return PostMessageW(h, WM_COMMAND, static_cast<WPARAM>(Number(a, 1)), 0) ? 0 : 1;
}

int SetText(const Args& a, HWND h) {
    if (a.positional.size() < 3) return Usage();
    HWND control = GetDlgItem(h, static_cast<int>(Number(a, 1)));
    DWORD_PTR result = 0;
    return control && SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a.positional[2].c_str()),
                                          SMTO_NORMAL, Scaled(kAnswerMs), &result)
               ? 0
               : 1;
}

int Cursor(const Args&, HWND) {
    CURSORINFO info{};
    info.cbSize = sizeof info;
    if (!GetCursorInfo(&info)) return 1;
    std::string line = "{\"showing\":" + std::string((info.flags & CURSOR_SHOWING) ? "true" : "false") +
                       ",\"handle\":" + Hwnd(reinterpret_cast<HWND>(info.hCursor)) +
                       ",\"at\":[" + std::to_string(info.ptScreenPos.x) + "," + std::to_string(info.ptScreenPos.y) + "]";
    Print(line + "}");
    return 0;
}

int Mouse(const Args& a, HWND) {
    if (a.positional.size() < 2) return Usage();
    return SetCursorPos(static_cast<int>(Number(a, 0)), static_cast<int>(Number(a, 1))) ? 0 : 1;
}

int Press(const Args& a, HWND) {
    if (a.positional.size() < 2) return Usage();
    const long vk = Number(a, 0);
    const bool up = a.positional[1] == L"up";
    INPUT input{};
    if (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON) {
        input.type = INPUT_MOUSE;
        const DWORD downs[] = {0, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_RIGHTDOWN, 0, MOUSEEVENTF_MIDDLEDOWN};
        // Each button's up flag is twice its down flag.
        input.mi.dwFlags = up ? downs[vk] * 2 : downs[vk];
    } else {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = static_cast<WORD>(vk);
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    }
    return SendInput(1, &input, sizeof input) == 1 ? 0 : 1;
}

int Screen(const Args&, HWND) {
    DEVMODEW current{};
    current.dmSize = sizeof current;
    EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &current);
    std::string modes;
    for (DWORD i = 0; i < 10000; ++i) {
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        if (!EnumDisplaySettingsW(nullptr, i, &mode)) break;
        modes += std::string(modes.empty() ? "" : ",") + "[" + std::to_string(mode.dmPelsWidth) + "," +
                 std::to_string(mode.dmPelsHeight) + "," + std::to_string(mode.dmBitsPerPel) + "]";
    }
    Print("{\"width\":" + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + ",\"height\":" +
          std::to_string(GetSystemMetrics(SM_CYSCREEN)) + ",\"bits\":" + std::to_string(current.dmBitsPerPel) +
          ",\"modes\":[" + modes + "]}");
    return 0;
}

int Move(const Args& a, HWND h) {
    if (a.positional.size() < 5) return Usage();
    return SetWindowPos(h, nullptr, static_cast<int>(Number(a, 1)), static_cast<int>(Number(a, 2)),
                        static_cast<int>(Number(a, 3)), static_cast<int>(Number(a, 4)), SWP_NOZORDER | SWP_NOACTIVATE)
               ? 0
               : 1;
}

LRESULT CALLBACK HoldProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(h, msg, wParam, lParam);
}

int Hold(const Args& a, HWND) {
    if (a.positional.size() < 5) return Usage();
    WNDCLASSW wc{};
    wc.lpfnWndProc = HoldProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = L"VelkorTestHold";
    RegisterClassW(&wc);
    HWND h = CreateWindowExW(0, wc.lpszClassName, a.positional[0].c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                             static_cast<int>(Number(a, 1)), static_cast<int>(Number(a, 2)),
                             static_cast<int>(Number(a, 3)), static_cast<int>(Number(a, 4)), nullptr, nullptr,
                             wc.hInstance, nullptr);
    if (!h) {
        Why("hold: no window (error %lu)", GetLastError());
        return 1;
    }
    Print(Describe(h));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

struct Command {
    const wchar_t* name;
    bool onWindow;
    CommandFn run;
};
const Command kCommands[] = {
    {L"list", false, List},          {L"find", false, Find},           {L"codepage", false, CodePage},
    {L"processes", false, Processes}, {L"mutex", false, MutexExists},
    {L"hold-mutex", false, HoldMutex},
    {L"font", false, Font},          {L"wait-gone", false, WaitGone},  {L"controls", true, Controls},
    {L"text", true, Text},           {L"state", true, State},          {L"click", true, Click},
    {L"minimize", true, Minimize},   {L"restore", true, Restore},      {L"close", true, Close},
    {L"capture", true, CaptureCommand}, {L"workarea", false, WorkArea},
    // sizing and repainting
    {L"resize", true, Resize}, {L"storm", true, Storm}, {L"tray", true, Tray},
    // input
    {L"key", true, Key}, {L"drop", true, Drop},
    // menus, boxes, the cursor and the screen
    {L"menu", true, Menu},          {L"popup", true, Popup},        {L"command", true, CommandMessage},
    {L"settext", true, SetText},    {L"cursor", false, Cursor},     {L"mouse", false, Mouse},
    {L"screen", false, Screen},     {L"move", true, Move},          {L"hold", false, Hold},
    {L"press", false, Press},
};

// A command that acts on one window gets it from its first argument.
int RunOnWindow(const Command& c, const Args& a) {
    HWND h = a.positional.empty() ? nullptr : ParseHwnd(a.positional[0]);
    if (!h || !IsWindow(h)) {
        Why("%s: %s is not a window (any more)", Utf8(c.name).c_str(),
            a.positional.empty() ? "(none)" : Utf8(a.positional[0]).c_str());
        return 1;
    }
    return c.run(a, h);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return Usage();
    std::wstring command = argv[1];
    Args a;
    if (!Parse(argc, argv, &a)) return Usage();
    // Another desktop's windows are seen, and its screen measured, from a thread of that desktop.
    if (!a.desktop.empty()) {
        HDESK desktop = OpenDesktopW(a.desktop.c_str(), 0, FALSE, GENERIC_ALL);
        if (!desktop || !SetThreadDesktop(desktop)) {
            Why("no desktop %s (error %lu)", Utf8(a.desktop).c_str(), GetLastError());
            return 1;
        }
    }
    for (const Command& c : kCommands) {
        if (command != c.name) continue;
        const int result = c.onWindow ? RunOnWindow(c, a) : c.run(a, nullptr);
        if (result != 0 && !g_SaidWhy) Why("%s: failed", Utf8(c.name).c_str());
        if (result == 0) Print("{\"done\":" + Json(c.name) + "}");
        return result;
    }
    return Usage();
}
