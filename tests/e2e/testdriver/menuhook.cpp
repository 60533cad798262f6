// menuhook.dll: the test driver's eyes inside another process. A menu handle means something only
// in the process that made it (another process's GetMenuItemCount gives -1), so the driver hooks
// the engine's window thread (WH_GETMESSAGE) with this DLL, which the system loads there, and
// posts it a request; the hook reads the menu there and answers through shared memory.
#include <windows.h>

#include <cstring>
#include <string>

#include "../probe_output.h"
#include "menuhook.h"

namespace {

using probe_output::Json;

// The items of `menu`, each with its submenu's items, as a JSON array.
std::string DescribeMenu(HMENU menu, int depth) {
    std::string out = "[";
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[512] = {};
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        item.dwTypeData = text;
        item.cch = 511;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item)) continue;
        if (i) out += ",";
        out += "{\"text\":" + Json(text) + ",\"id\":" + std::to_string(item.wID) +
               ",\"separator\":" + ((item.fType & MFT_SEPARATOR) ? "true" : "false") +
               ",\"grayed\":" + ((item.fState & MFS_GRAYED) ? "true" : "false") +
               ",\"checked\":" + ((item.fState & MFS_CHECKED) ? "true" : "false") + ",\"sub\":" +
               (item.hSubMenu && depth < 16 ? DescribeMenu(item.hSubMenu, depth + 1) : std::string("null")) + "}";
    }
    return out + "]";
}

BOOL CALLBACK FindPopup(HWND window, LPARAM found) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (std::wcscmp(name, L"#32768") != 0 || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// The cursor this thread shows, as its hotspot and size.
std::string DescribeCursor() {
    HCURSOR cursor = GetCursor();
    ICONINFO info{};
    if (!cursor || !GetIconInfo(cursor, &info)) return "null";
    BITMAP mask{};
    GetObjectW(info.hbmMask, sizeof mask, &mask);
    // A monochrome cursor's mask holds its AND and XOR halves.
    const long height = info.hbmColor ? mask.bmHeight : mask.bmHeight / 2;
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    return "{\"hotspot\":[" + std::to_string(info.xHotspot) + "," + std::to_string(info.yHotspot) + "],\"size\":[" +
           std::to_string(mask.bmWidth) + "," + std::to_string(height) + "]}";
}

// What the request asks for, as JSON: the window's menu bar, the popup menu open on this thread,
// or this thread's cursor.
std::string Answer(HWND window, WPARAM what) {
    if (what == kMenuProbeCursor) return DescribeCursor();
    HMENU menu = nullptr;
    if (what == kMenuProbeBar) {
        menu = GetMenu(window);
    } else {
        HWND popup = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), FindPopup, reinterpret_cast<LPARAM>(&popup));
        if (popup) menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
    }
    return menu ? DescribeMenu(menu, 0) : std::string("null");
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK MenuProbeHook(int code, WPARAM removed, LPARAM lParam) {
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    static const UINT request = RegisterWindowMessageW(kMenuProbeMessage);
    if (code == HC_ACTION && removed == PM_REMOVE && msg && msg->message == request) {
        HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, kMenuProbeMapping);
        HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, kMenuProbeDone);
        if (mapping && done) {
            if (auto* out = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kMenuProbeSize))) {
                const std::string json = Answer(msg->hwnd, msg->wParam);
                const size_t n = json.size() < kMenuProbeSize - 1 ? json.size() : kMenuProbeSize - 1;
                std::memcpy(out, json.data(), n);
                out[n] = 0;
                UnmapViewOfFile(out);
                SetEvent(done);
            }
        }
        if (mapping) CloseHandle(mapping);
        if (done) CloseHandle(done);
    }
    return CallNextHookEx(nullptr, code, removed, lParam);
}
