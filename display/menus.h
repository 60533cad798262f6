// Menu bars, popup and tray menus built from the menu tree.
#pragma once

#include <cstdint>

constexpr int kMenuSetCount = 3;  // menu bar, popup, tray

void DestroyMenuSet(int32_t set);
void CreateMenuStripWindow();
