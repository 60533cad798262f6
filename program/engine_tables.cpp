#include "program/engine_tables.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "display/pixels/blend.h"
#include "display/present/directx_version.h"
#include "display/window/key_states.h"
#include "display/ui/menus.h"
#include "display/window/engine_window.h"
#include "engine/base/errors.h"
#include "engine/script/expression.h"
#include "engine/base/host.h"
#include "engine/base/named_tree.h"
#include "engine/base/random.h"
#include "engine/base/sjis.h"
#include "engine/script/variables.h"
#include "engine/script/vm.h"
#include "layers/text/fonts.h"
#include "layers/layer_tree.h"
#include "layers/text/message_text.h"
#include "media/sound/sound_tree.h"

uint8_t g_EngineTablesBuilt;


namespace {

// Scripts may replace a tree's current directory through system variables, so each lives in
// a buffer of its own rather than in a literal.
constexpr size_t kBasePathSize = 256;

char* MakeBasePath(const char* text) {
    auto* buffer = static_cast<char*>(std::calloc(1, kBasePathSize));
    if (!buffer) {
        ReportErrorNoArgs(kErrNoPathBuffer, 1);
        return nullptr;
    }
    std::memcpy(buffer, text, std::strlen(text) + 1);
    return buffer;
}

// The nameless top node of a tree: walks up a tree stop at the first node without a name.
NamedNode* MakeRoot() { return CreateNamedNode("", 0, false); }

// Links a node named by the last component of `path` under the group that its '/'-terminated
// components name; NULL after a reported failure.
NamedNode* MakeTreeNode(NamedNode* root, const char* path, bool group, int64_t key) {
    NamedNode* parent = ResolveGroupPath(path, root);
    if (!parent) return nullptr;
    const char* last = path;
    for (const char* p = path; *p; p += SjisCharLength(p))
        if (*p == '/') last = p + 1;
    NamedNode* node = CreateNamedNode(last, static_cast<uint32_t>(std::strlen(last)), group);
    if (!node) return nullptr;
    InsertChildSorted(parent, node, key);
    return node;
}

void CreateLayerRoot() {
    WindowRecord* main = g_WindowRecords[0];
    int32_t width = main ? main->width : 0, height = main ? main->height : 0;
    g_LayerRoot = MakeRoot();
    if (g_LayerRoot) g_LayerRoot->payload = CreateRootLayerImage(width, height);
    g_CurrentLayerDir = MakeBasePath("W0");
    if (!g_LayerRoot || !g_CurrentLayerDir) return;
    CreateGroupLayer(g_CurrentLayerDir, width, height, 1);
    NamedNode* group = FindNodeByPath(g_LayerRoot, g_CurrentLayerDir, 1);
    if (main) main->rootLayer = group;
}

void CreateThreadRoot() {
    g_ThreadRoot = MakeRoot();
    if (g_ThreadRoot) {
        g_ThreadRoot->payload = std::calloc(1, sizeof(ThreadContext));
        if (!g_ThreadRoot->payload) ReportErrorNoArgs(kErrOutOfMemory, 1);
    }
    g_ThreadBasePath = MakeBasePath("");
    if (!g_ThreadRoot) return;
    // Both keep key 100; "SYSTEM" goes in last, so a script pass, which visits the highest index
    // first, runs it before the group.
    if (g_ThreadBasePath) {
        if (NamedNode* group = MakeTreeNode(g_ThreadRoot, g_ThreadBasePath, true, 100)) CreateThreadContext(group);
    }
    if (NamedNode* system = MakeTreeNode(g_ThreadRoot, "SYSTEM", false, 100)) {
        if (ThreadContext* context = CreateThreadContext(system)) context->isSystem = 1;
    }
}

void CreateSoundRoot() {
    g_SoundRoot = MakeRoot();
    if (g_SoundRoot) g_SoundRoot->payload = CreateRootSoundRecord();
    g_SoundBasePath = MakeBasePath("S0");
    if (!g_SoundRoot || !g_SoundBasePath) return;
    if (NamedNode* group = MakeTreeNode(g_SoundRoot, g_SoundBasePath, true, 1)) CreateSoundRecord(group);
}

void CreateMenuRoot() {
    g_MenuRoot = MakeRoot();
    if (g_MenuRoot) g_MenuRoot->payload = CreateRootMenuItemRecord();
    g_MenuBasePath = MakeBasePath("M0");
    if (!g_MenuRoot || !g_MenuBasePath) return;
    if (NamedNode* group = MakeTreeNode(g_MenuRoot, g_MenuBasePath, true, 0)) CreateMenuItemRecord(group, group->name);
}

}  // namespace

void InitEngineTables() {
    if (g_EngineTablesBuilt) return;
    g_EngineTablesBuilt = 1;

    SeedMersenneTwister(g_Host->TimeMs());
    SeedRuntimeRand(static_cast<uint32_t>(std::time(nullptr)));
    g_PathSpecialChars[static_cast<uint8_t>('.')] = 1;
    g_PathSpecialChars[static_cast<uint8_t>(':')] = 1;
    g_PathSpecialChars[static_cast<uint8_t>('/')] = 1;
    FillProductTables();
    InitBlendTables();
    FillExpressionEvaluatorTable();
    InstallKeyEdgeHandlers();
    InstallArrayAssignTable();
    InstallExpressionOperators(true);
    std::memset(g_OptionBytes, 1, sizeof g_OptionBytes);
    CreateTextObject();
    EnumerateSystemFonts();

    g_DirectXVersion = 0;
    uint32_t major = 0;
    if (GetDirectXVersion(&major, nullptr, nullptr) == 0) g_DirectXVersion = major;
}

void CreateRootObjects() {
    CreateLayerRoot();
    CreateThreadRoot();
    CreateSoundRoot();
    CreateMenuRoot();
}
