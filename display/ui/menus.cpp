// The menu tree's records and commands, and the menus built from it.
#include "display/ui/menus.h"

#include <cstdlib>
#include <cstring>

#include "display/display_commands.h"
#include "display/present/present.h"
#include "display/window/engine_window.h"
#include "display/window/main_thread.h"
#include "display/window/screen.h"
#include "display/window/window_device.h"
#include "display/window/window_input.h"
#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/named_tree.h"
#include "engine/base/sjis.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_ids.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/variables.h"
#include "layers/compose/dirty_marks.h"
#include "layers/layer_image.h"

void* g_MenuSets[kMenuSetCount][kMenusPerSet];
int32_t g_MenuSetCount;
void* g_MenuStripWindow;
int32_t g_MenuStripHeight;
uint8_t g_MenuStripShown = 1;
std::atomic<uint8_t> g_PopupMenuRequest;
std::atomic<int32_t> g_PopupMenuX, g_PopupMenuY;

void ResetMenuState() {
    for (auto& set : g_MenuSets)
        for (void*& menu : set) menu = nullptr;
    g_MenuSetCount = 0;
    g_MenuStripWindow = nullptr;
    g_MenuStripHeight = 0;
    g_MenuStripShown = 1;
    g_PopupMenuRequest = 0;
    g_PopupMenuX = g_PopupMenuY = 0;
}

namespace {

constexpr char kPopupWrapperText[] = "MENUSET";
constexpr uint32_t kPopupWrapperId = 1;
constexpr int64_t kNewItemKey = 1;  // the key an assignment operator starts from for a new item
constexpr int64_t kNoKey = -1;      // what a new item without a key is left with
constexpr int64_t kLowestKey = 1;   // where -=, *= and /= stop

const char* CommandName(uint8_t slot) { return CommandNameTable[slot] ? CommandNameTable[slot] : ""; }
const char* MenuBase() { return g_MenuBasePath ? g_MenuBasePath : ""; }
MenuItemRecord* RecordOf(const NamedNode* node) { return static_cast<MenuItemRecord*>(node->payload); }

// Copies `text` into a record's buffer, cut between characters to fit.
void SetText(MenuItemRecord* record, const char* text) {
    const size_t n = SjisClampLength(text, std::strlen(text), kMenuTextSize - 1);
    std::memcpy(record->text, text, n);
    record->text[n] = 0;
}

const char* LastComponent(const char* path) {
    const char* last = path;
    for (const char* p = path; *p; p += SjisCharLength(p))
        if (*p == '/') last = p + 1;
    return last;
}

// The group that holds the last component of `path` (100230 for a missing one, NULL) and, in
// it, the node of that name: a group for a group path, else a plain item.
NamedNode* FindNamed(const char* path, bool group, NamedNode** parent) {
    *parent = g_MenuRoot ? ResolveGroupPath(path, g_MenuRoot) : nullptr;
    return *parent ? FindNodeByPath(*parent, LastComponent(path), group ? 1 : 0) : nullptr;
}

// Normalises argument `id` against the menu directory: false after a failure; `group` when the
// path ended with "/".
bool MenuPathArg(uint32_t id, char* out, bool* group) {
    const int32_t r = NormalizeEnginePath(out, ArgString(id), MenuBase(), 0);
    if (group) *group = r == 1;
    return r >= 0;
}

// On the main thread, which owns the windows that the menus go on.
void BuildSet(uint8_t set, const MenuItemList& list) {
    g_WindowDevice->DestroyMenuSet(set);
    g_WindowDevice->BuildMenus(list, g_MenuSets[set]);
}

// A menu bar takes its height from the window's frame, not from the picture: a window that
// gains or loses one is given its client size again. In full screen the bar is the strip's; back
// from it, the window's saved place already holds the bar. Main thread.
void AttachKeepingClientSize(const WindowRecord* record, void* menu) {
    const bool main = record->index == 0;
    const int32_t w = main ? g_DisplayWidth : record->width, h = main ? g_DisplayHeight : record->height;
    AttachMenuBar(record->hwnd, menu);
    if (g_FullScreen != 1 && g_MaximisedFullScreen != 1 && !(main && g_RestoreFrameCountdown))
        g_WindowDevice->SetClientSize(record->hwnd, w, h);
}

// A new node under `parent`, linked at `key`, with its record.
NamedNode* MakeMenuNode(NamedNode* parent, const char* path, bool group, int64_t key, const char* text) {
    const char* last = LastComponent(path);
    NamedNode* node = CreateNamedNode(last, static_cast<uint32_t>(std::strlen(last)), group);
    if (!node) return nullptr;
    InsertChildSorted(parent, node, key);
    if (!CreateMenuItemRecord(node, text)) {
        UnlinkNode(node);
        std::free(node->name);
        std::free(node);
        return nullptr;
    }
    return node;
}

}  // namespace

MenuItemRecord* CreateMenuItemRecord(NamedNode* node, const char* text) {
    auto* record = static_cast<MenuItemRecord*>(std::calloc(1, sizeof(MenuItemRecord)));
    char* buffer = static_cast<char*>(std::calloc(1, kMenuTextSize));
    if (!record || !buffer) {
        std::free(record);
        std::free(buffer);
        ReportErrorNoArgs(kErrOutOfMemory, 1);
        return nullptr;
    }
    record->text = buffer;
    SetText(record, text ? text : "");
    record->visible = 1;
    record->enabled = 256;
    node->payload = record;
    return record;
}

MenuItemRecord* CreateRootMenuItemRecord() {
    auto* record = static_cast<MenuItemRecord*>(std::calloc(1, sizeof(MenuItemRecord)));
    if (!record) ReportErrorNoArgs(kErrOutOfMemory, 1);
    return record;
}

void FreeMenuNode(NamedNode* node) {
    UnlinkNode(node);
    if (MenuItemRecord* record = RecordOf(node)) {
        std::free(record->text);
        std::free(record);
    }
    std::free(node->name);
    std::free(node);
}

void DeleteMenuChildren(NamedNode* node) {
    while (NamedNode* child = node->firstChild) {
        if (child->isGroup) DeleteMenuChildren(child);
        FreeMenuNode(child);
    }
}

void DeleteMenuSubtree(NamedNode* node) {
    DeleteMenuChildren(node);
    FreeMenuNode(node);
}

int32_t InsertMenuItems(MenuItemList* list, NamedNode* group) {
    const int32_t menu = g_MenuSetCount++;
    list->menuCount = g_MenuSetCount;
    if (g_MenuSetCount >= kMenusPerSet) return -1;
    for (NamedNode* child = group->firstChild; child; child = child->nextSibling) {
        const MenuItemRecord* r = RecordOf(child);
        if (!r || !r->visible) continue;
        MenuEntry& e = list->items.emplace_back();
        e.menu = menu;
        e.submenu = -1;
        e.id = static_cast<uint32_t>(r->commandId);
        e.greyed = r->enabled == 0;
        e.checked = r->checked == 1;
        const char* text = r->text ? r->text : "";
        if (!text[0]) {
            e.separator = 1;
            e.greyed = 1;
            continue;
        }
        std::memcpy(e.text, text, std::strlen(text) + 1);
        if (!child->isGroup || child->childCount == 0) continue;
        e.submenu = g_MenuSetCount;
        if (InsertMenuItems(list, child) < 0) return -1;
    }
    return 0;
}

NamedNode* FindMenuNode(const char* path) { return g_MenuRoot ? FindNodeByPath(g_MenuRoot, path, 2) : nullptr; }

int32_t AttachMenuBar(void* window, void* menu) {
    g_WindowDevice->SetMenuBar(g_FullScreen == 1 ? g_MenuStripWindow : window, menu);
    return 0;
}

int32_t BuildMenuBar(const char* path, WindowRecord* record) {
    if (!path[0]) {
        g_MenuSetCount = 0;
        RunOnMainThread([record] {
            g_WindowDevice->DestroyMenuSet(kMenuBarSet);
            AttachKeepingClientSize(record, nullptr);
        });
        return 0;
    }
    NamedNode* parent = g_MenuRoot ? ResolveGroupPath(path, g_MenuRoot) : nullptr;
    if (!parent) return -1;
    NamedNode* node = FindNodeByPath(parent, LastComponent(path), 2);
    if (!node) {
        ReportErrorAtLine(kErrSharedLayerMissing, 1, CommandName(kCmdWindow), path);
        return -1;
    }
    MenuItemList list;
    g_MenuSetCount = 0;
    const bool complete = InsertMenuItems(&list, node) == 0;
    RunOnMainThread([&] {
        BuildSet(kMenuBarSet, list);
        // A bar cut short stays unattached.
        if (complete) AttachKeepingClientSize(record, g_MenuSets[kMenuBarSet][0]);
    });
    return 0;
}

void BuildPopupMenuSet(uint8_t set, NamedNode* group) {
    MenuItemList list;
    MenuEntry& wrapper = list.items.emplace_back();
    wrapper.menu = 0;
    wrapper.submenu = 1;
    wrapper.id = kPopupWrapperId;
    std::memcpy(wrapper.text, kPopupWrapperText, sizeof kPopupWrapperText);
    g_MenuSetCount = 1;
    // A menu cut short is still shown with what it got.
    InsertMenuItems(&list, group);
    RunOnMainThread([&] { BuildSet(set, list); });
}

namespace {

// The cursor within the strip's height of the screen, read now: with black bars above the picture
// its top rows, where the cursor's picture position is, lie below the strip.
bool CursorOnScreenTop(const WindowRecord& main) {
    int32_t x = 0, y = 0;
    g_WindowDevice->CursorScreenPos(&x, &y);
    g_WindowDevice->ScreenToClient(main.hwnd, &x, &y);
    return y < g_MenuStripHeight;
}

}  // namespace

void UpdateMenuStripVisibility() {
    const WindowRecord* main = g_WindowRecords[0];
    if (g_FullScreen == 1 && main && main->cursorY < g_MenuStripHeight && CursorOnScreenTop(*main)) {
        if (!g_MenuStripShown && g_MenuSets[kMenuBarSet][0]) {
            g_MenuStripShown = 1;
            if (g_MenuStripWindow) RunOnMainThread([] { g_WindowDevice->ShowWindowNow(g_MenuStripWindow); });
        }
        return;
    }
    if (g_MenuStripShown != 1) return;
    g_MenuStripShown = 0;
    if (g_MenuStripWindow) RunOnMainThread([] { g_WindowSystem->hide(g_MenuStripWindow); });
    // The picture under the strip is drawn again.
    if (g_FullScreen == 1 && main && main->rootLayer) {
        PresentationLock lock;
        MarkWhollyChanged(static_cast<LayerImage*>(main->rootLayer->payload));
    }
}

int32_t CmdDefineMenuItem() {
    if (DecodeCommandArgs(kCmdDefinemenu)) return -1;
    char path[kEnginePathSize];
    bool group = false;
    if (!MenuPathArg(kArgDefinemenuPath, path, &group)) return -1;
    NamedNode* parent = nullptr;
    NamedNode* node = FindNamed(path, group, &parent);
    if (!parent) return -1;

    int64_t key = kNoKey;
    if (HasArg(kArgDefinemenuKey)) {
        const int64_t old = node ? static_cast<int32_t>(node->sortKey) : kNewItemKey;
        const int64_t r = ApplyAssignOpMin(g_ArgAssignOp[ArgPos(kArgDefinemenuKey)], old,
                                           ArgInt(kArgDefinemenuKey), kLowestKey);
        key = static_cast<int32_t>(static_cast<uint32_t>(r));
        if (node) SetNodePriority(node, key);
    }
    if (!node) {
        if (!HasArg(kArgDefinemenuText)) {
            ReportErrorAtLine(kErrMenuWithoutText, 1, CommandName(kCmdDefinemenu), path);
            return -1;
        }
        // -1 is what a new item without a key has, so a key that comes to -1 counts as none.
        if (key == kNoKey) {
            ReportErrorAtLine(kErrLayerNoPriority, 1, CommandName(kCmdDefinemenu));
            return -1;
        }
        node = MakeMenuNode(parent, path, group, key, ArgString(kArgDefinemenuText));
        if (!node) return -1;
    } else if (HasArg(kArgDefinemenuText) && RecordOf(node)) {
        SetText(RecordOf(node), ArgString(kArgDefinemenuText));
    }
    MenuItemRecord* r = RecordOf(node);
    if (!r) return 0;
    if (HasArg(kArgDefinemenuVisible)) r->visible = static_cast<uint8_t>(ArgInt(kArgDefinemenuVisible));
    if (HasArg(kArgDefinemenuEnabled)) r->enabled = static_cast<int16_t>(ArgInt(kArgDefinemenuEnabled));
    if (HasArg(kArgDefinemenuChecked)) r->checked = static_cast<uint8_t>(ArgInt(kArgDefinemenuChecked));
    if (HasArg(kArgDefinemenuId)) r->commandId = ArgInt(kArgDefinemenuId);
    return 0;
}

int32_t CmdDeleteMenuItem() {
    if (DecodeCommandArgs(kCmdDeletemenu)) return -1;
    char path[kEnginePathSize];
    bool group = false;
    if (!MenuPathArg(kArgDeletemenuPath, path, &group)) return -1;
    NamedNode* parent = nullptr;
    NamedNode* node = FindNamed(path, group, &parent);
    if (!node) return 0;
    if (node->isGroup) DeleteMenuSubtree(node);
    else FreeMenuNode(node);
    return 0;
}

namespace {

// The selectors in the order in which the first given one decides.
constexpr uint32_t kQueryIds[] = {
    kArgQuerymenuExists, kArgQuerymenuVisible, kArgQuerymenuEnabled, kArgQuerymenuKey,
    kArgQuerymenuChecked, kArgQuerymenuId, kArgQuerymenuText,
};

}  // namespace

int32_t CmdQueryMenuItem() {
    if (DecodeCommandArgs(kCmdQuerymenu)) return -1;
    const ArgVariable out = ArgRef(kArgQuerymenuOut);
    char path[kEnginePathSize];
    bool group = false;
    if (!MenuPathArg(kArgQuerymenuPath, path, &group)) return -1;
    NamedNode* parent = nullptr;
    const NamedNode* node = FindNamed(path, group, &parent);
    if (!parent) return -1;
    const MenuItemRecord* r = node ? RecordOf(node) : nullptr;
    if (!r) {
        StoreEmptyElement(out.number, out.index);
        return 0;
    }
    for (uint32_t id : kQueryIds) {
        if (!HasArg(id)) continue;
        switch (id) {
            case kArgQuerymenuExists: SetIntElement(out.number, out.index, 1); break;
            case kArgQuerymenuVisible: SetIntElement(out.number, out.index, r->visible); break;
            case kArgQuerymenuEnabled: SetIntElement(out.number, out.index, r->enabled); break;
            case kArgQuerymenuKey: SetIntElement(out.number, out.index, node->sortKey); break;
            case kArgQuerymenuChecked: SetIntElement(out.number, out.index, r->checked); break;
            case kArgQuerymenuId: SetIntElement(out.number, out.index, r->commandId); break;
            case kArgQuerymenuText: {
                const VariableRecord* v = FindVariable(out.number);
                if (v && v->type == 3) SetStringElement(out.number, out.index, r->text ? r->text : "");
                break;
            }
        }
        break;
    }
    return 0;
}

int32_t CmdShowPopupMenu() {
    if (DecodeCommandArgs(kCmdPopupmenu)) return -1;
    char path[kEnginePathSize];
    if (!MenuPathArg(kArgPopupmenuPath, path, nullptr)) return -1;
    // A missing item is no error here.
    NamedNode* node = FindMenuNode(path);
    if (!node || ArgInt(kArgPopupmenuShow) != 1) return 0;
    BuildPopupMenuSet(kPopupMenuSet, node);
    int32_t x = 0, y = 0;
    g_WindowDevice->CursorScreenPos(&x, &y);
    g_PopupMenuX = x - g_PresentOffsetX;
    g_PopupMenuY = y - g_PresentOffsetY;
    g_PopupMenuRequest = kPopupMenuSet;
    return 0;
}
