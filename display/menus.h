// Menus built from the menu tree: the menu bar, the popup menu and the tray menu.
#pragma once

#include <cstdint>

struct HostMenu;

// Set 0 the menu bar, 1 the popup menu, 2 the tray menu; entry 0 of a set is its top menu.
extern HostMenu* g_MenuSets[3][128];
extern uint8_t g_MenuStripShown;
extern uint8_t g_PopupMenuRequest;  // 0 none, else the menu set to show
extern int32_t g_PopupMenuX, g_PopupMenuY;

void UpdateMenuStripVisibility();
