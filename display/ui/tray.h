// The notification-area icon: the engine shows at most one, on the main window.
#pragma once

#include <cstdint>

// The icon's id, and the message (WM_USER + 10) it sends to the main window with the mouse
// message in lParam.
constexpr uint32_t kTrayIconId = 123;
constexpr uint32_t kTrayNotifyMessage = 0x0400 + 10;
