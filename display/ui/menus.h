// Menu-item records of the menu tree, and the menu bars, popup and tray menus built from it.
#pragma once

#include <atomic>
#include <cstdint>

struct NamedNode;
struct MenuItemRecord;

constexpr int kMenuSetCount = 3;  // menu bar, popup, tray
constexpr uint8_t kTrayMenuSet = 2;

// Native menu handles by set; entry 0 of a set is its top menu.
extern void* g_MenuSets[kMenuSetCount][128];
extern uint8_t g_MenuStripShown;
// 0 none, else the menu set to show; the position is written before the request, which the
// window procedure may make while the frame thread steps.
extern std::atomic<uint8_t> g_PopupMenuRequest;
extern std::atomic<int32_t> g_PopupMenuX, g_PopupMenuY;

// Hangs a new record with `text` on `node`; NULL after reporting an allocation failure.
MenuItemRecord* CreateMenuItemRecord(NamedNode* node, const char* text);
// The zero-filled record of the menu tree's nameless root.
MenuItemRecord* CreateRootMenuItemRecord();

struct WindowRecord;

// Builds the window's menu bar from the menu-tree group at `path` (normalised); an empty path
// removes it. 0, or -1 after a failure.
int32_t BuildMenuBar(const char* path, WindowRecord* record);
void DestroyMenuSet(int32_t set);
void CreateMenuStripWindow();
void UpdateMenuStripVisibility();
