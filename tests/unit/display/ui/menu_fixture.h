// The menu tree as start-up makes it: a nameless root with a zero-filled record and the group
// "M0" under it, the menu directory. Freed with every record when the scope ends.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/ui/menus.h"
#include "engine/base/named_tree.h"

namespace menutest {

class MenuTreeScope {
public:
    MenuTreeScope() {
        g_MenuRoot = CreateNamedNode("", 0, true);
        g_MenuRoot->payload = CreateRootMenuItemRecord();
        g_MenuBasePath = static_cast<char*>(std::calloc(1, 256));
        std::strcpy(g_MenuBasePath, "M0");
        NamedNode* group = CreateNamedNode("M0", 2, true);
        InsertChildSorted(g_MenuRoot, group, 0);
        CreateMenuItemRecord(group, group->name);
    }
    ~MenuTreeScope() {
        DeleteMenuChildren(g_MenuRoot);
        std::free(g_MenuRoot->payload);
        std::free(g_MenuRoot->name);
        std::free(g_MenuRoot);
        g_MenuRoot = nullptr;
        std::free(g_MenuBasePath);
        g_MenuBasePath = nullptr;
    }
    MenuTreeScope(const MenuTreeScope&) = delete;
    MenuTreeScope& operator=(const MenuTreeScope&) = delete;

    static NamedNode* M0() { return g_MenuRoot->firstChild; }
    // A new item (a group when `group`) under `parent`, as the define command makes it.
    static NamedNode* Add(NamedNode* parent, const char* name, bool group, int64_t key, const char* text) {
        NamedNode* node = CreateNamedNode(name, static_cast<uint32_t>(std::strlen(name)), group);
        InsertChildSorted(parent, node, key);
        CreateMenuItemRecord(node, text);
        return node;
    }
    // The names of a group's children in their order.
    static std::vector<std::string> Names(const NamedNode* group) {
        std::vector<std::string> names;
        for (const NamedNode* c = group->firstChild; c; c = c->nextSibling) names.emplace_back(c->name);
        return names;
    }
};

inline const MenuItemRecord* RecordOf(const NamedNode* node) {
    return node ? static_cast<const MenuItemRecord*>(node->payload) : nullptr;
}

}  // namespace menutest
