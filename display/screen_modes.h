// Screen modes: full screen, the maximised main window and the way back to the window.
#pragma once

#include <cstdint>

// Each counts as set only when it is exactly 1.
extern uint8_t g_FullScreen;
extern uint8_t g_MaximisedFullScreen;
extern uint32_t g_RestoreFrameCountdown;
