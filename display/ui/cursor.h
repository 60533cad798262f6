// The one way the mouse cursor is shown or hidden, its auto-hide, and the input switches.
#pragma once

#include <cstdint>

extern uint8_t g_CursorVisible;
extern uint8_t g_CursorShowRequest;  // 1 show, 2 hide, 0 none
extern uint8_t g_CursorAutoHide;
extern uint32_t g_CursorAutoHideDelay;
extern uint8_t g_KeyInputEnabled;
extern uint8_t g_MouseInputEnabled;

// Makes the system cursor visible before a modal box.
void ShowSystemCursorForDialog();
void ApplyCursorVisibilityRequest();
