// The Windows side of the window device's services that live in their own files: monitors and
// display modes (display/window/win32/screen_win32.cpp), menus and the menu strip
// (display/ui/win32/menus_win32.cpp), the input dialog, cursors and the tray icon
// (display/ui/win32/dialogs_win32.cpp). Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/window/window_device.h"

struct DisplayMode;
struct DisplayModeChange;
struct MenuItemList;
struct MonitorList;
struct WindowRect;

namespace win32 {

void EnumerateMonitors(MonitorList* list);
int32_t WindowMonitorNumber(void* window, char* deviceName);
void DisplayModes(const char* deviceName, std::vector<DisplayMode>* modes);
DisplayModeChange ChangeDisplayMode(const char* deviceName, const DisplayMode& mode);
DisplayModeChange RestoreDisplayMode();
void SaveOtherWindowPlacements();
void RestoreOtherWindowPlacements();
void SetFullScreenStyle(void* window, bool fullScreen);
bool WorkArea(WindowRect* area);

uint32_t TrackPopupMenuAt(void* menu, int32_t x, int32_t y, void* owner, bool tray);
void DestroyMenuSet(int32_t set);
void BuildMenus(const MenuItemList& list, void** menus);
void SetMenuBar(void* window, void* menu);

int32_t InputDialog(void* owner, const InputDialogText& text, char* out, size_t size);
void UseSystemCursor(void* window, int32_t shape);
void* CreatePictureCursor(void* window, const uint32_t* pixels, int32_t w, int32_t h, int32_t hotX, int32_t hotY,
                          bool icon, PictureCursorError* error);
void DestroyPictureCursor(void* cursor, bool icon);
void UseCursor(void* window, void* cursor);
bool NotifyIcon(TrayIconAction action, void* window, void* icon, const char* tip);

}  // namespace win32
