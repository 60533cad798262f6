// Menu-item records of the menu tree, and the menu bars, popup and tray menus built from it.
//
// Scripts keep menus as a tree of named items (g_MenuRoot). A menu is built by flattening a group
// of the tree into a MenuItemList on the thread that owns the tree; the window device then makes
// the system's menus from that list on the main thread (WindowDevice::BuildMenus).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

struct NamedNode;
struct WindowRecord;

constexpr int kMenuSetCount = 3;
constexpr int kMenusPerSet = 128;  // a set's menus; a build stops at the last one
constexpr uint8_t kMenuBarSet = 0;
constexpr uint8_t kPopupMenuSet = 1;
constexpr uint8_t kTrayMenuSet = 2;
constexpr size_t kMenuTextSize = 261;  // an item's text with its terminator

struct MenuItemRecord {
    char* text;  // kMenuTextSize bytes; the empty text makes a separator
    uint8_t visible;
    int16_t enabled;  // 0: shown greyed
    uint8_t checked;
    int64_t commandId;  // reported when chosen; the low 32 bits are the item's id
};

// One item as the builder inserts it: appended to the menu at set entry `menu`.
struct MenuEntry {
    int32_t menu;
    int32_t submenu;  // the set entry of the item's submenu, -1 for none
    uint32_t id;
    uint8_t separator;
    uint8_t greyed;
    uint8_t checked;
    char text[kMenuTextSize];
};
struct MenuItemList {
    int32_t menuCount = 0;  // the builder makes the menus of set entries 0 to menuCount - 1
    std::vector<MenuEntry> items;
};

// Native menu handles by set (menu bar, popup, tray); entry 0 of a set is its top menu.
extern void* g_MenuSets[kMenuSetCount][kMenusPerSet];
// The set entries handed out by the build under way.
extern int32_t g_MenuSetCount;
// The strip window that carries the menu bar in full screen, shown while the cursor is at the
// top of the screen.
extern void* g_MenuStripWindow;
extern int32_t g_MenuStripHeight;
extern uint8_t g_MenuStripShown;
// 0 none, else the menu set to show; the position is written before the request, which the
// window procedure may make while the frame thread steps.
extern std::atomic<uint8_t> g_PopupMenuRequest;
extern std::atomic<int32_t> g_PopupMenuX, g_PopupMenuY;

// Back to the menus of a fresh run: no native menus (forgotten, not freed), no strip window, the
// strip counted as shown, no popup requested. The menu tree is the tree roots' to free.
void ResetMenuState();

// Hangs a new record with `text` (cut to fit) on `node`; NULL after reporting an allocation failure.
MenuItemRecord* CreateMenuItemRecord(NamedNode* node, const char* text);
// The zero-filled record of the menu tree's nameless root.
MenuItemRecord* CreateRootMenuItemRecord();
// Unlinks and frees a node with its record; a group's children first.
void DeleteMenuSubtree(NamedNode* node);
void DeleteMenuChildren(NamedNode* node);
void FreeMenuNode(NamedNode* node);

// Appends `group`'s visible children, in key order, as the items of the menu at set entry
// g_MenuSetCount, which it hands out; a group with children becomes a submenu filled the same
// way. -1 once a set would need more than kMenusPerSet - 1 menus (what was listed stays).
int32_t InsertMenuItems(MenuItemList* list, NamedNode* group);
// The node that a normalised menu path names from the menu root, a group or a plain item; NULL
// when it is missing (a missing group on the way is reported, 100230).
NamedNode* FindMenuNode(const char* path);
// Builds the window's menu bar from the menu-tree group at `path` (normalised); an empty path
// removes it. 0, or -1 after a failure.
int32_t BuildMenuBar(const char* path, WindowRecord* record);
// Builds a popup set (popup or tray) from `group`: one item "MENUSET" whose submenu holds the
// group's items, so that the set's first submenu is the menu to track.
void BuildPopupMenuSet(uint8_t set, NamedNode* group);
// The window's menu bar; in full screen the strip's. Main thread.
int32_t AttachMenuBar(void* window, void* menu);
// The full-screen strip window (Windows build; the native build has none).
void CreateMenuStripWindow();
// Once a frame: the strip follows the cursor in full screen and hides when windowed.
void UpdateMenuStripVisibility();
