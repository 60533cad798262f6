/*
 * Tests that CreateRootObjects builds the layer, thread, sound and menu roots with their base
 * paths and first children, and that InitEngineTables fills its tables once and leaves them alone
 * on a second call. The fixture points the main window record at a local 640 by 480 record before
 * building the roots, and restores the saved one afterwards. TearDown empties the layer and menu
 * trees through their own deleters, frees each tree and base path, and nulls every global it
 * freed, so the next test's CreateRootObjects starts from null roots.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/ui/menus.h"
#include "display/window/engine_window.h"
#include "engine/base/errors.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"
#include "engine/script/vm.h"
#include "layers/layer_tree.h"
#include "program/engine_tables.h"

namespace {

// Frees depth first; the next sibling is read before the child is freed, because c points at freed
// memory afterwards. Each node's payload, name and the node itself go to std::free.
void FreeTree(NamedNode* node) {
    if (!node) return;
    for (NamedNode* c = node->firstChild; c;) {
        NamedNode* next = c->nextSibling;
        FreeTree(c);
        c = next;
    }
    std::free(node->payload);
    std::free(node->name);
    std::free(node);
}

// The parent's children in sibling order, first child first; empty when it has none.
std::vector<NamedNode*> Children(const NamedNode* parent) {
    std::vector<NamedNode*> v;
    for (NamedNode* c = parent->firstChild; c; c = c->nextSibling) v.push_back(c);
    return v;
}

class RootObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_QuitRequested = 0;
        ResetErrorState();
        DefaultHeadlessHost().errorDialogs.clear();
        // Start-up makes the window records first: the layer root takes the main window's size.
        savedMain_ = g_WindowRecords[0];
        mainWindow_.width = 640;
        mainWindow_.height = 480;
        g_WindowRecords[0] = &mainWindow_;
        CreateRootObjects();
    }
    void TearDown() override {
        g_WindowRecords[0] = savedMain_;
        // The layer and menu children go through their own deleters first; FreeTree then frees
        // only the nodes that remain.
        if (g_LayerRoot) DeleteLayerChildren(g_LayerRoot);
        if (g_MenuRoot) DeleteMenuChildren(g_MenuRoot);
        for (NamedNode** root : {&g_LayerRoot, &g_ThreadRoot, &g_SoundRoot, &g_MenuRoot}) {
            FreeTree(*root);
            *root = nullptr;
        }
        // Nulled as well as freed, so no global keeps pointing at a freed string.
        for (char** base : {&g_CurrentLayerDir, &g_ThreadBasePath, &g_SoundBasePath, &g_MenuBasePath}) {
            std::free(*base);
            *base = nullptr;
        }
    }
    WindowRecord mainWindow_{};
    WindowRecord* savedMain_ = nullptr;
};

TEST_F(RootObjectsTest, RootsAreNamelessTopsWithTheirBasePaths) {
    struct Case {
        NamedNode* root;
        const char* base;
        const char* expected;
    } cases[] = {
        {g_LayerRoot, g_CurrentLayerDir, "W0"},
        {g_ThreadRoot, g_ThreadBasePath, ""},
        {g_SoundRoot, g_SoundBasePath, "S0"},
        {g_MenuRoot, g_MenuBasePath, "M0"},
    };
    // SCOPED_TRACE labels each failure with the expected base path; the thread root's base is the
    // empty string.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ASSERT_NE(c.root, nullptr);
        EXPECT_EQ(c.root->parent, nullptr);
        EXPECT_EQ(c.root->nameLength, 0u);
        ASSERT_NE(c.base, nullptr);
        EXPECT_STREQ(c.base, c.expected);
    }
    // The thread root's context is ours to make, and zero-filled.
    auto* rootContext = static_cast<const uint8_t*>(g_ThreadRoot->payload);
    ASSERT_NE(rootContext, nullptr);
    // Every byte of the context is checked, and a failure reports its offset.
    for (size_t i = 0; i < sizeof(ThreadContext); ++i) ASSERT_EQ(rootContext[i], 0) << i;
    EXPECT_EQ(g_QuitRequested.load(), 0);
    EXPECT_TRUE(DefaultHeadlessHost().errorDialogs.empty());
}

TEST_F(RootObjectsTest, ThreadTreeVisitsTheGroupThenSystem) {
    std::vector<NamedNode*> threads = Children(g_ThreadRoot);
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(g_ThreadRoot->childCount, 2u);
    NamedNode* group = threads[0];
    NamedNode* system = threads[1];
    EXPECT_STREQ(group->name, "");
    EXPECT_EQ(group->isGroup, 1);
    EXPECT_EQ(group->nameHash, kGroupHashBit);  // the empty name hashes to 0
    // The group and SYSTEM share sort key 100, so their order comes from the tree itself: the
    // group first.
    EXPECT_EQ(group->sortKey, 100);
    EXPECT_STREQ(system->name, "SYSTEM");
    EXPECT_EQ(system->isGroup, 0);
    EXPECT_EQ(system->sortKey, 100);
    EXPECT_EQ(system->parent, g_ThreadRoot);
    // Both are found by the paths scripts use.
    EXPECT_EQ(FindNodeByPath(g_ThreadRoot, "SYSTEM", 0), system);
    EXPECT_EQ(FindNodeByPath(g_ThreadRoot, "", 1), group);
    // The contexts themselves come from the virtual machine; "SYSTEM"'s is marked as the system's.
    if (system->payload) {
        EXPECT_EQ(static_cast<ThreadContext*>(system->payload)->isSystem, 1);
    }
}

TEST_F(RootObjectsTest, SoundAndMenuTreesStartWithTheirGroup) {
    struct Case {
        NamedNode* root;
        const char* name;
        int64_t key;
    } cases[] = {{g_SoundRoot, "S0", 1}, {g_MenuRoot, "M0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<NamedNode*> children = Children(c.root);
        ASSERT_EQ(children.size(), 1u);
        EXPECT_STREQ(children[0]->name, c.name);
        EXPECT_EQ(children[0]->isGroup, 1);
        EXPECT_EQ(children[0]->sortKey, c.key);
        EXPECT_EQ(children[0]->nameHash, NameHash(c.name, 2, true));
        EXPECT_EQ(FindNodeByPath(c.root, c.name, 1), children[0]);
        // A script path relative to the base reaches below the group.
        char path[kEnginePathSize];
        // The path "bgm" below the group names no node in this fresh tree, so resolution must stop
        // at the group itself.
        ASSERT_EQ(NormalizeEnginePath(path, "bgm", c.name, 0), 0);
        EXPECT_EQ(ResolveGroupPath(path, c.root), children[0]);
    }
    // The menu root's record is zero-filled; "M0"'s is an item named after it.
    const auto* root = static_cast<const MenuItemRecord*>(g_MenuRoot->payload);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text, nullptr);
    EXPECT_EQ(root->visible, 0);
    const auto* m0 = static_cast<const MenuItemRecord*>(g_MenuRoot->firstChild->payload);
    ASSERT_NE(m0, nullptr);
    EXPECT_STREQ(m0->text, "M0");
    EXPECT_EQ(m0->visible, 1);
    EXPECT_EQ(m0->enabled, 256);
}

TEST(EngineTables, BuiltOnceAndKeptOnASecondCall) {
    // The built flag and both tables are cleared, and the version is set to a value the call must
    // overwrite, so an earlier build elsewhere cannot pass for this one.
    g_EngineTablesBuilt = 0;
    std::memset(g_OptionBytes, 0, sizeof g_OptionBytes);
    std::memset(g_PathSpecialChars, 0, sizeof g_PathSpecialChars);
    g_DirectXVersion = 77;
    InitEngineTables();
    EXPECT_EQ(g_EngineTablesBuilt, 1);
    // All 128 option bytes come out 1; among the 256 path characters, only '.', ':' and '/' are
    // marked.
    for (int i = 0; i < 128; ++i) EXPECT_EQ(g_OptionBytes[i], 1) << i;
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(g_PathSpecialChars[c], c == '.' || c == ':' || c == '/' ? 1 : 0) << c;
    EXPECT_EQ(static_cast<int16_t>(ProductTable255[255][0]), -255);
    EXPECT_EQ(g_DirectXVersion, 0u);  // cleared when no version is found

    // The compiler bridge calls it again: nothing may be rebuilt or reset.
    g_OptionBytes[3] = 9;
    ProductTable256[10][10] = 0xBEEF;
    g_DirectXVersion = 9;
    InitEngineTables();
    // Each value changed by hand survives, so the second call neither rebuilt the tables nor
    // cleared the version.
    EXPECT_EQ(g_OptionBytes[3], 9);
    EXPECT_EQ(ProductTable256[10][10], 0xBEEF);
    EXPECT_EQ(g_DirectXVersion, 9u);
    // Rebuilds the product tables so the 0xBEEF written above reaches no later test.
    FillProductTables();
}

}  // namespace
