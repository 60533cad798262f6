// The Flash movie window.
#pragma once

extern void* g_FlashWindow;  // the child window hosting the control, NULL when none

void ReleaseFlashControl();
