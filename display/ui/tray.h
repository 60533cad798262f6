// The notification-area icon: the engine shows at most one, on the main window.
#pragma once

#include <cstddef>
#include <cstdint>

// The icon's id, and the message (WM_USER + 10) it sends to the main window with the mouse
// message in lParam.
constexpr uint32_t kTrayIconId = 123;
constexpr uint32_t kTrayNotifyMessage = 0x0400 + 10;
constexpr size_t kTrayTipSize = 64;  // the tip with its terminator
constexpr int32_t kTrayIconSide = 16;

extern uint8_t g_TrayIconShown;
extern void* g_TrayIcon;  // the icon made from a layer, or NULL for the program's
extern char g_TrayTip[kTrayTipSize];

// Back to no icon (the icon made from a layer is forgotten, not destroyed) and no tip.
void ResetTrayState();
// Takes the icon out of the notification area; also when the main window goes. Main thread.
void RemoveTrayIcon();
