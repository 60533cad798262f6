// Windows-only functions of display parts that are not built yet. Each stays empty until its
// part lands; the part that implements one removes it from here.
#include "engine/base/trace.h"
#include "display/window/input.h"
#include "display/ui/menus.h"
#include "display/window/screen.h"

int32_t EnumerateMonitors() { VK_PENDING(); return 0; }
int32_t SwitchDisplayModeDirectDraw(int32_t) { VK_PENDING(); return 0; }
int32_t SwitchToFullScreen(WindowRecord*) { VK_PENDING(); return 0; }
int32_t SwitchToWindowed(WindowRecord*) { VK_PENDING(); return 0; }
int32_t ReleaseDirectDraw() { VK_PENDING(); return 1; }
void DestroyMenuSet(int32_t) { VK_PENDING(); }
void CreateMenuStripWindow() { VK_PENDING(); }
