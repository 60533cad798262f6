// Monitors, display modes and the other windows' places on Win32.
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "display/window/screen.h"
#include "display/window/win32/display_win32.h"
#include "display/window/window_input.h"
#include "engine/base/win32/text_win32.h"

namespace {

// At most this many mode indices are enumerated per device.
constexpr DWORD kMaxModes = 10000;
// Windows past this many are left unsaved.
constexpr size_t kMaxSavedPlacements = 1024;
// Each title query waits at most this long, and SMTO_ABORTIFHUNG gives up at once on a hung
// window, so a stuck window cannot stall the save.
constexpr UINT kTitleQueryTimeoutMs = 2000;
// The frame bits that are removed for full screen and put back for the window.
constexpr LONG_PTR kWindowFrame = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;

struct SavedPlacement {
    HWND window;
    WINDOWPLACEMENT placement;
};
// The places saved at the last switch to full screen; entries are kept for the next save.
std::vector<SavedPlacement> SavedWindowPlacements;
// The number of valid entries; the vector only grows, and its entries are reused.
size_t SavedWindowPlacementCount;

BOOL CALLBACK MonitorEnumProc(HMONITOR, HDC, LPRECT r, LPARAM data) {
    auto* list = reinterpret_cast<MonitorList*>(data);
    // Each call fills the entry at the current count, and the check below keeps that index under
    // kMaxMonitors.
    const int32_t i = list->count;
    list->left[i] = r->left;
    list->top[i] = r->top;
    list->width[i] = r->right - r->left;
    list->height[i] = r->bottom - r->top;
    if (list->count >= kMaxMonitors - 1) return FALSE;  // the last entry is full
    ++list->count;
    return TRUE;
}

// The device's name for the W functions; NULL for "", the current display device.
std::wstring DeviceName(const char* name) { return SjisToWide(name ? name : ""); }
// An empty name becomes null, which the display functions take as the current display device.
const wchar_t* DeviceOrNull(const std::wstring& name) { return name.empty() ? nullptr : name.c_str(); }

DisplayMode ModeOf(const DEVMODEW& mode) {
    return {static_cast<int32_t>(mode.dmPelsWidth), static_cast<int32_t>(mode.dmPelsHeight),
            static_cast<int32_t>(mode.dmBitsPerPel)};
}

// The device's current (ENUM_CURRENT_SETTINGS) or kept (ENUM_REGISTRY_SETTINGS) mode; 0 x 0 x 0
// when it cannot be read.
DisplayMode DeviceMode(const wchar_t* device, DWORD which) {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    return EnumDisplaySettingsW(device, which, &mode) ? ModeOf(mode) : DisplayMode{};
}

BOOL CALLBACK SaveWindowPlacementProc(HWND window, LPARAM) {
    // Only visible windows with a non-empty title are saved, and the desktop's Progman window is
    // skipped; returning TRUE keeps the enumeration going past every skip.
    if (SavedWindowPlacementCount >= kMaxSavedPlacements || !IsWindowVisible(window)) return TRUE;
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTitleQueryTimeoutMs, &length) ||
        length == 0)
        return TRUE;
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (std::wcscmp(className, L"Progman") == 0) return TRUE;
    if (SavedWindowPlacements.size() <= SavedWindowPlacementCount) SavedWindowPlacements.emplace_back();
    SavedPlacement& entry = SavedWindowPlacements[SavedWindowPlacementCount];
    // Entries are reused from earlier saves, so each one is cleared before it is filled.
    entry = SavedPlacement{};
    entry.window = window;
    // GetWindowPlacement needs the length set first.
    entry.placement.length = sizeof entry.placement;
    GetWindowPlacement(window, &entry.placement);
    ++SavedWindowPlacementCount;
    return TRUE;
}

// Where SetWindowPlacement cannot reach (Wine refuses it for other processes' windows), the
// window is put back by its normal rectangle and show state instead.
void PlaceWindow(HWND window, const WINDOWPLACEMENT& placement) {
    if (SetWindowPlacement(window, &placement)) return;
    // rcNormalPosition is in workspace coordinates; offsetting by the work area's top-left turns
    // it into screen coordinates, so a 40-pixel taskbar at the top moves a top of 0 down to 40.
    RECT r = placement.rcNormalPosition;
    // Workspace coordinates, from the primary monitor's work area, unless a tool window's.
    RECT work{};
    if (!(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) &&
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        OffsetRect(&r, work.left, work.top);
    // A normal window is shown without activation before the move; a maximised or minimised state
    // is applied after the move, so the normal rectangle is set first.
    if (placement.showCmd == SW_SHOWNORMAL || placement.showCmd == SW_SHOW || placement.showCmd == SW_RESTORE)
        ShowWindowAsync(window, SW_SHOWNOACTIVATE);
    SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (placement.showCmd == SW_SHOWMAXIMIZED || placement.showCmd == SW_SHOWMINIMIZED)
        ShowWindowAsync(window, static_cast<int>(placement.showCmd));
}

BOOL CALLBACK RestoreWindowPlacementProc(HWND window, LPARAM) {
    // Each enumerated window is matched by handle against the saved entries, and the first match
    // is placed; windows that were never saved are left alone.
    for (size_t i = 0; i < SavedWindowPlacementCount; ++i) {
        if (SavedWindowPlacements[i].window != window) continue;
        PlaceWindow(window, SavedWindowPlacements[i].placement);
        break;
    }
    return TRUE;
}

}  // namespace

namespace win32 {

void EnumerateMonitors(MonitorList* list) {
    // The count restarts at 0, so entries beyond the new count keep their old values.
    list->count = 0;
    EnumDisplayMonitors(nullptr, nullptr, MonitorEnumProc, reinterpret_cast<LPARAM>(list));
    if (list->count > 0) return;
    // No monitor enumerated: the primary screen.
    list->left[0] = list->top[0] = 0;
    list->width[0] = GetSystemMetrics(SM_CXSCREEN);
    list->height[0] = GetSystemMetrics(SM_CYSCREEN);
    list->count = 1;
}

int32_t WindowMonitorNumber(void* window, char* deviceName) {
    // deviceName must not be null: it is cleared before anything else.
    deviceName[0] = 0;
    RECT r{};
    if (!window || !GetWindowRect(static_cast<HWND>(window), &r)) return -1;
    // The monitor is chosen by the window's centre, and MONITOR_DEFAULTTONEAREST gives the closest
    // monitor when the centre lies off every screen; for example, left 100 and right 740 give a
    // centre x of 420.
    const POINT centre{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromPoint(centre, MONITOR_DEFAULTTONEAREST), &info)) return 0;
    // -1 for no window, an unreadable rectangle or a monitor with no device name; 0 when the
    // monitor info cannot be read or no display device matches.
    if (!info.szDevice[0]) return -1;
    for (DWORD i = 0;; ++i) {
        DISPLAY_DEVICEW device{};
        device.cb = sizeof device;
        if (!EnumDisplayDevicesW(nullptr, i, &device, 0)) return 0;
        if (std::wcscmp(device.DeviceName, info.szDevice) != 0) continue;
        const std::string name = WideToSjis(device.DeviceName);
        // The result is the device's index in EnumDisplayDevicesW order; a name of
        // kDisplayDeviceNameSize bytes or more leaves deviceName empty but still returns that
        // index.
        if (name.size() >= kDisplayDeviceNameSize) return static_cast<int32_t>(i);
        name.copy(deviceName, name.size());
        deviceName[name.size()] = 0;
        return static_cast<int32_t>(i);
    }
}

void DisplayModes(const char* deviceName, std::vector<DisplayMode>* modes) {
    const std::wstring device = DeviceName(deviceName);
    // ModeOf keeps no refresh rate, so modes that differ only in frequency show up as duplicate
    // entries.
    modes->clear();
    for (DWORD i = 0; i < kMaxModes; ++i) {
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        if (!EnumDisplaySettingsW(DeviceOrNull(device), i, &mode)) break;
        modes->push_back(ModeOf(mode));
    }
}

DisplayModeChange ChangeDisplayMode(const char* deviceName, const DisplayMode& asked) {
    const std::wstring device = DeviceName(deviceName);
    DisplayModeChange change{};
    // The result stays kDisplayModeMissing, with systemCode 0, when no enumerated mode matches
    // width, height and depth exactly.
    change.result = kDisplayModeMissing;
    change.asked = asked;
    for (DWORD i = 0; i < kMaxModes; ++i) {
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        if (!EnumDisplaySettingsW(DeviceOrNull(device), i, &mode)) break;
        const DisplayMode offered = ModeOf(mode);
        if (offered.width != asked.width || offered.height != asked.height || offered.bitsPerPixel != asked.bitsPerPixel)
            continue;
        // Only depth and size are asked for, so the system chooses the refresh rate; flags of 0
        // change the mode without storing it as the desktop's kept mode.
        mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        change.systemCode = ChangeDisplaySettingsExW(DeviceOrNull(device), &mode, nullptr, 0, nullptr);
        change.result = change.systemCode == DISP_CHANGE_SUCCESSFUL ? kDisplayModeSet : kDisplayModeRefused;
        break;
    }
    // The current mode is read back whether or not a change was attempted.
    change.got = DeviceMode(DeviceOrNull(device), ENUM_CURRENT_SETTINGS);
    return change;
}

DisplayModeChange RestoreDisplayMode() {
    DisplayModeChange change{};
    // The mode kept for the desktop is read before returning to it; ChangeDisplaySettingsW with a
    // null mode goes back to that kept mode.
    change.asked = DeviceMode(nullptr, ENUM_REGISTRY_SETTINGS);
    change.systemCode = ChangeDisplaySettingsW(nullptr, 0);
    change.result = change.systemCode == DISP_CHANGE_SUCCESSFUL ? kDisplayModeSet : kDisplayModeRefused;
    change.got = DeviceMode(nullptr, ENUM_CURRENT_SETTINGS);
    return change;
}

void SaveOtherWindowPlacements() {
    // Restarting the count makes this save replace the previous one, while the vector's storage is
    // kept.
    SavedWindowPlacementCount = 0;
    EnumWindows(SaveWindowPlacementProc, 0);
}

void RestoreOtherWindowPlacements() { EnumWindows(RestoreWindowPlacementProc, 0); }

void SetFullScreenStyle(void* window, bool fullScreen) {
    // A null window is ignored.
    if (!window) return;
    HWND hwnd = static_cast<HWND>(window);
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    SetWindowLongPtrW(hwnd, GWL_STYLE, fullScreen ? (style & ~kWindowFrame) | WS_POPUP
                                                  : (style | kWindowFrame) & ~static_cast<LONG_PTR>(WS_POPUP));
    // The frame is measured again when the window is placed: at once for the window, by the
    // move to the monitor for full screen.
    if (!fullScreen)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool WorkArea(WindowRect* area) {
    RECT r{};
    // On failure the area is left untouched.
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) return false;
    *area = {r.left, r.top, r.right, r.bottom};
    return true;
}

}  // namespace win32
