// Menu-item records of the menu tree, and the menu bars, popup and tray menus built from it.
#pragma once

#include <cstdint>

struct NamedNode;
struct MenuItemRecord;

constexpr int kMenuSetCount = 3;  // menu bar, popup, tray

// Hangs a new record with `text` on `node`; NULL after reporting an allocation failure.
MenuItemRecord* CreateMenuItemRecord(NamedNode* node, const char* text);
// The zero-filled record of the menu tree's nameless root.
MenuItemRecord* CreateRootMenuItemRecord();

void DestroyMenuSet(int32_t set);
void CreateMenuStripWindow();
