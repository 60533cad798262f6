// Menu-item records of the menu tree.
#pragma once

struct NamedNode;
struct MenuItemRecord;

// Hangs a new record with `text` on `node`; NULL after reporting an allocation failure.
MenuItemRecord* CreateMenuItemRecord(NamedNode* node, const char* text);
// The zero-filled record of the menu tree's nameless root.
MenuItemRecord* CreateRootMenuItemRecord();
