// The system's menus made from the engine's item lists, and the full-screen menu strip.
#include <windows.h>

#include <string>

#include "display/ui/menus.h"
#include "display/window/engine_window.h"
#include "display/window/input.h"
#include "display/window/win32/display_win32.h"
#include "engine/base/run_state.h"
#include "engine/base/win32/text_win32.h"

namespace {

constexpr wchar_t kStripClass[] = L"vkMncl";
constexpr int kIconResource = 10001;

HMENU Menu(void* menu) { return static_cast<HMENU>(menu); }

LRESULT CALLBACK MenuStripWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_COMMAND: g_MenuCommand = LOWORD(wParam); break;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE) return 0;
            break;
        default: break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

void CreateMenuStripWindow() {
    g_MenuStripHeight = GetSystemMetrics(SM_CYMENU);
    HINSTANCE instance = static_cast<HINSTANCE>(g_Instance);
    WNDCLASSW wc{};
    wc.style = CS_BYTEALIGNCLIENT | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MenuStripWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kStripClass;
    if (!RegisterClassW(&wc)) return;
    const WindowRecord* main = g_WindowRecords[0];
    HWND owner = main ? static_cast<HWND>(main->hwnd) : nullptr;
    HWND strip = CreateWindowExW(0, kStripClass, kStripClass, WS_POPUP, 0, 0, main ? main->width : 0,
                                 g_MenuStripHeight, owner, nullptr, instance, nullptr);
    if (!strip) return;
    SetWindowPos(strip, HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    g_MenuStripWindow = strip;
}

namespace win32 {

uint32_t TrackPopupMenuAt(void* menu, int32_t x, int32_t y, void* owner, bool tray) {
    HMENU sub = menu ? GetSubMenu(Menu(menu), 0) : nullptr;
    if (!sub) return 0;
    HWND window = static_cast<HWND>(owner);
    // A menu of the notification area closes on a click elsewhere only when its owner is in
    // front, and opens again at once only after the owner has seen another message.
    if (tray) SetForegroundWindow(window);
    const auto chosen =
        static_cast<uint32_t>(TrackPopupMenu(sub, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, window, nullptr));
    if (tray) PostMessageW(window, WM_NULL, 0, 0);
    return chosen;
}

void DestroyMenuSet(int32_t set) {
    if (set < 0 || set >= kMenuSetCount) return;
    // Destroying a menu destroys its submenus: every other entry of a built set hangs below the
    // first, so only one left without a parent is destroyed on its own.
    for (void*& menu : g_MenuSets[set]) {
        if (menu && IsMenu(Menu(menu))) DestroyMenu(Menu(menu));
        menu = nullptr;
    }
}

void BuildMenus(const MenuItemList& list, void** menus) {
    for (int32_t i = 0; i < list.menuCount && i < kMenusPerSet; ++i) menus[i] = CreateMenu();
    for (const MenuEntry& e : list.items) {
        if (e.menu < 0 || e.menu >= list.menuCount || !menus[e.menu]) continue;
        HMENU menu = Menu(menus[e.menu]);
        std::wstring text = SjisToWide(e.text);
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;  // this build's layout, not a fixed size
        item.fMask = MIIM_TYPE | MIIM_ID | MIIM_STATE;
        item.wID = e.id;
        if (e.greyed) item.fState |= MFS_DISABLED | MFS_GRAYED;
        if (e.checked) item.fState |= MFS_CHECKED;
        if (e.separator) {
            item.fType = MFT_SEPARATOR;
        } else {
            item.fType = MFT_STRING;
            item.dwTypeData = text.data();
            item.cch = static_cast<UINT>(text.size());
        }
        if (e.submenu >= 0 && e.submenu < list.menuCount && menus[e.submenu]) {
            item.fMask |= MIIM_SUBMENU;
            item.hSubMenu = Menu(menus[e.submenu]);
        }
        InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &item);
    }
}

void SetMenuBar(void* window, void* menu) {
    if (!window) return;
    SetMenu(static_cast<HWND>(window), Menu(menu));
    DrawMenuBar(static_cast<HWND>(window));
}

}  // namespace win32
