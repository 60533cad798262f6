// The menu commands on compiled scripts: the tree's order and keys, the new item's errors, the
// menus flattened for the builder (bar, popup), the query's selectors, deletion, and the strip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiled_vm_fixture.h"
#include "display/present/present.h"
#include "display/ui/menus.h"
#include "display/window/screen.h"
#include "engine/base/error_codes.h"
#include "layers/layer_image.h"
#include "tests/unit/display/ui/menu_fixture.h"

namespace {

using menutest::MenuTreeScope;
using Lines = std::vector<std::string>;

// One line per item: its menu, text (--- for a separator), id, its submenu and its state.
Lines Describe(const MenuItemList& list) {
    Lines lines;
    for (const MenuEntry& e : list.items) {
        // A separator prints --- in place of its text, and a negative submenu index means the
        // entry opens no menu.
        std::string line = std::to_string(e.menu) + " " + (e.separator ? "---" : e.text) + " #" + std::to_string(e.id);
        if (e.submenu >= 0) line += " >" + std::to_string(e.submenu);
        if (e.greyed) line += " grey";
        if (e.checked) line += " check";
        lines.push_back(line);
    }
    return lines;
}

class MenuCommandTest : public vmtest::CompiledVmTest {
protected:
    // A 640x480 display is the client size that the window is set back to after its bar changes.
    void SetUp() override {
        vmtest::CompiledVmTest::SetUp();
        mainWindow.hwnd = &handle_;
        g_WindowSlots[0] = 1;
        g_DisplayWidth = 640;
        g_DisplayHeight = 480;
    }
    void TearDown() override {
        ResetMenuState();
        vmtest::CompiledVmTest::TearDown();
    }
    // Runs `statements` (one pass, then waits) after the globals v (int), r (real), s (text).
    void Run(const std::string& statements) {
        // Unlike the box tests, nothing is added to v, so an untouched v reads -9. The menu tree
        // is the fixture's member and outlives each started project, so items made in one Run are
        // still there in the next.
        StartProject({{"main.vks", "global int v = -9\nglobal real r = -9\nglobal str s = \"-\"\n*SYSTEM_START\n" +
                                       statements + "    wait frames=9\n"}});
        TagCodes({kErrGroupNotFound, kErrMenuWithoutText, kErrLayerNoPriority, kErrSharedLayerMissing, kErrWrongType});
        host.calls.clear();
        Passes(1);
    }
    static NamedNode* Item(const char* path, int32_t mode = 2) { return FindNodeByPath(g_MenuRoot, path, mode); }
    static constexpr uint32_t kV = 1000, kR = 1001, kS = 1002;
    MenuTreeScope tree_;
    int handle_ = 0;
};

TEST_F(MenuCommandTest, KeysOrderTheItemsAndTheirOperatorsFloorAtOne) {
    Run("    definemenu path=\"k/\" text=\"k\" key=1\n"
        "    definemenu path=\"k/c\" text=\"c\" key=3\n"
        "    definemenu path=\"k/a\" text=\"a\" key=1\n"
        "    definemenu path=\"k/b\" text=\"b\" key=2\n"
        "    definemenu path=\"k/d\" text=\"d\" key=2\n");
    NamedNode* k = Item("M0/k", 1);
    ASSERT_NE(k, nullptr);
    // The keys are c 3, a 1, b 2 and d 2, sorted ascending. d follows b because it was made later
    // with the same key.
    EXPECT_EQ(MenuTreeScope::Names(k), (Lines{"a", "b", "d", "c"}));  // equal keys in creation order
    struct Step {
        const char* statement;
        Lines order;
        int64_t keyOf;  // the key of the changed item afterwards
    } steps[] = {
        {"definemenu path=\"k/a\" key+=1", {"b", "d", "a", "c"}, 2},  // behind the items that had 2
        {"definemenu path=\"k/c\" key-=10", {"c", "b", "d", "a"}, 1},
        {"definemenu path=\"k/b\" key/=0", {"c", "d", "a", "b"}, 2},  // moved behind its equals
        {"definemenu path=\"k/b\" key*=0", {"c", "b", "d", "a"}, 1},
        {"definemenu path=\"k/d\" key=-5", {"d", "c", "b", "a"}, -5},
        {"definemenu path=\"k/d\" key=0x100000005", {"c", "b", "a", "d"}, 5},  // its low 32 bits
        {"definemenu path=\"k/a\" text=\"A\"", {"c", "b", "a", "d"}, 2},  // no key: it stays
    };
    // Traced through the steps: a's 1 + 1 = 2 puts a behind b and d. c's 3 − 10 is floored to 1.
    // Dividing b by zero leaves 2 but still reinserts b behind its equals. b × 0 is floored to 1,
    // so b lands after c. The plain key=-5 is not floored, and 0x100000005 keeps 5.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.statement);
        Run(std::string("    ") + s.statement + "\n");
        EXPECT_EQ(LastCode(), 0u);
        EXPECT_EQ(MenuTreeScope::Names(k), s.order);
        const char* name = std::strchr(s.statement, '/') + 1;
        EXPECT_EQ(Item(("M0/k/" + std::string(name, 1)).c_str())->sortKey, s.keyOf);
    }
    EXPECT_STREQ(menutest::RecordOf(Item("M0/k/a"))->text, "A");
}

TEST_F(MenuCommandTest, ANewItemNeedsItsTextAndAKeyInAnExistingGroup) {
    struct Case {
        const char* statement;
        uint32_t code;
    } cases[] = {
        {"definemenu path=\"n\" key=1", kErrMenuWithoutText},
        {"definemenu path=\"n\" text=\"x\"", kErrLayerNoPriority},
        {"definemenu path=\"n\" text=\"x\" key=-1", kErrLayerNoPriority},  // -1 counts as no key
        {"definemenu path=\"n\" text=\"x\" key+=-2", kErrLayerNoPriority},  // from 1
        {"definemenu path=\"none/n\" text=\"x\" key=1", kErrGroupNotFound},
        {"definemenu path=\"n\" text=\"\" key=-2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // A failing definemenu raises the quit flag, so the flag is lowered before each case and
        // checked afterwards.
        g_QuitRequested = 0;
        Run(std::string("    ") + c.statement + "\n");
        EXPECT_EQ(LastCode(), c.code);
        EXPECT_EQ(g_QuitRequested.load(), c.code ? 1 : 0);
        // Because the tree outlives each Run, M0/n exists only after the last case succeeds. Its
        // empty text is accepted and -2 is a real key, since only -1 means none. For a new item,
        // key+=-2 counts from 1 down to -1.
        EXPECT_EQ(Item("M0/n") != nullptr, c.code == 0);
    }
    EXPECT_EQ(Item("M0/n")->sortKey, -2);
}

TEST_F(MenuCommandTest, TheMenuBarListsVisibleItemsWithSeparatorsAndSubmenus) {
    Run("    definemenu path=\"bar/\" text=\"bar\" key=1\n"
        "    definemenu path=\"bar/file/\" text=\"ファイル\" key=1\n"
        "    definemenu path=\"bar/file/open\" text=\"開く\" key=1 id=101\n"
        "    definemenu path=\"bar/file/sep\" text=\"\" key=2 id=7\n"
        "    definemenu path=\"bar/file/recent/\" text=\"最近\" key=3 id=103\n"
        "    definemenu path=\"bar/file/hidden\" text=\"隠\" key=4 visible=0 id=104\n"
        "    definemenu path=\"bar/file/quit\" text=\"終了\" key=5 id=0x10069 enabled=0 checked=1\n"
        "    definemenu path=\"bar/edit/\" text=\"編集\" key=2\n"
        "    definemenu path=\"bar/edit/copy\" text=\"コピー\" key=1 id=201\n"
        "    definemenu path=\"bar/edit/line/\" text=\"\" key=2\n"
        "    definemenu path=\"bar/edit/line/x\" text=\"x\" key=1\n"
        "    window window=0 menu=\"bar/\"\n");
    EXPECT_EQ(LastCode(), 0u);
    ASSERT_EQ(window.menuBuilds.size(), 1u);
    const MenuItemList& bar = window.menuBuilds[0];
    EXPECT_EQ(bar.menuCount, 3);
    // From the tree: the empty-text item becomes a greyed separator that keeps its id 7. The empty
    // group recent/ is a plain item with no submenu, and the hidden item is left out. 0x10069 is
    // listed whole as 65641. The textless group edit/line/ becomes a separator with id 0 and its
    // child x is not built, so only three menus exist.
    EXPECT_EQ(Describe(bar), (Lines{"0 ファイル #0 >1", "1 開く #101", "1 --- #7 grey", "1 最近 #103",
                                    "1 終了 #65641 grey check", "0 編集 #0 >2", "2 コピー #201", "2 --- #0 grey"}));
    // The window keeps its client size under the bar.
    EXPECT_EQ(host.calls,
              (Lines{"DestroyMenuSet 0", "BuildMenus 3 menus, 8 items", "MenuBar window set", "ClientSize 640x480"}));
    // Set 0 keeps the bar. The window stores its path with the M0 base in front and without the
    // trailing slash.
    EXPECT_NE(g_MenuSets[kMenuBarSet][0], nullptr);
    EXPECT_STREQ(mainWindow.menuPath, "M0/bar");

    // The hidden item keeps its place in the tree; an empty path takes the bar away.
    EXPECT_NE(Item("M0/bar/file/hidden"), nullptr);
    Run("    window window=0 menu=\"\"\n");
    // An empty path empties set 0 and removes the window's bar, and the client size is set again.
    EXPECT_EQ(host.calls, (Lines{"DestroyMenuSet 0", "MenuBar window none", "ClientSize 640x480"}));
    EXPECT_EQ(g_MenuSets[kMenuBarSet][0], nullptr);
}

TEST_F(MenuCommandTest, AMenuBarPathThatNamesNothingIsAnError) {
    Run("    window window=0 menu=\"nothing\"\n");
    // A path naming no group reports kErrSharedLayerMissing and builds nothing. The quit flag this
    // error raised is lowered before the next run.
    EXPECT_EQ(LastCode(), static_cast<uint32_t>(kErrSharedLayerMissing));
    EXPECT_TRUE(window.menuBuilds.empty());
    g_QuitRequested = 0;
    Run("    window window=0 menu=\"none/x\"\n");
    EXPECT_EQ(LastCode(), static_cast<uint32_t>(kErrGroupNotFound));
}

TEST_F(MenuCommandTest, ASetNeedingMoreThan127MenusIsBuiltButNotAttached) {
    // 130 groups, each inside the one before.
    Run("    s = \"\"\n"
        "    loop 130\n"
        "        s += \"d/\"\n"
        "        definemenu path=s text=\"d\" key=1\n"
        "    end\n"
        "    window window=0 menu=\"d/\"\n");
    // The set is built with kMenusPerSet menus. Along the chain of single children, 127 entries
    // are listed, the last of which opens menu 127, and deeper groups are dropped. No MenuBar or
    // ClientSize call follows, so the window gets no bar.
    EXPECT_EQ(LastCode(), 0u);
    ASSERT_EQ(window.menuBuilds.size(), 1u);
    EXPECT_EQ(window.menuBuilds[0].menuCount, kMenusPerSet);
    EXPECT_EQ(window.menuBuilds[0].items.size(), 127u);
    EXPECT_EQ(window.menuBuilds[0].items.back().submenu, 127);
    EXPECT_EQ(host.calls, (Lines{"DestroyMenuSet 0", "BuildMenus 128 menus, 127 items"}));
}

TEST_F(MenuCommandTest, APopupIsRequestedAtTheCursorInsideItsWrapper) {
    window.cursorX = 300;
    window.cursorY = 200;
    g_PresentOffsetX = 20;
    g_PresentOffsetY = 10;
    Run("    definemenu path=\"pop/\" text=\"p\" key=1\n"
        "    definemenu path=\"pop/a\" text=\"あ\" key=1 id=11\n"
        "    popupmenu path=\"pop/\" show=0\n"
        "    popupmenu path=\"missing/\" show=1\n");
    // show=0 builds nothing. A missing path with show=1 also builds nothing and is no error.
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_TRUE(window.menuBuilds.empty());
    EXPECT_EQ(g_PopupMenuRequest, 0);

    Run("    popupmenu path=\"pop/\" show=1\n");
    ASSERT_EQ(window.menuBuilds.size(), 1u);
    EXPECT_EQ(window.menuBuilds[0].menuCount, 2);
    // A popup set is wrapped: entry 0 is MENUSET with id 1, and it opens menu 1, which holds the
    // group's own items.
    EXPECT_EQ(Describe(window.menuBuilds[0]), (Lines{"0 MENUSET #1 >1", "1 あ #11"}));
    EXPECT_EQ(host.calls, (Lines{"DestroyMenuSet 1", "BuildMenus 2 menus, 2 items"}));
    EXPECT_EQ(g_PopupMenuRequest, kPopupMenuSet);
    // The cursor's 300,200 less the picture offset 20,10 gives 280,190.
    EXPECT_EQ(g_PopupMenuX, 280);
    EXPECT_EQ(g_PopupMenuY, 190);
    g_PresentOffsetX = g_PresentOffsetY = 0;
}

TEST_F(MenuCommandTest, TheQueryStoresTheFirstGivenSelectorInItsOrder) {
    // The item q/ has key 7, an id beyond 32 bits, checked on, and enabled and visible off.
    Run("    definemenu path=\"q/\" text=\"問\" key=7 id=5000000000 checked=1 enabled=0 visible=0\n");
    struct Case {
        const char* query;
        uint32_t variable;
        const char* want;  // the variable's value afterwards, as text
    } cases[] = {
        {"out=v path=\"q/\" exists", kV, "1"},
        {"out=r path=\"q/\" exists", kR, "1.000000"},
        {"out=v path=\"q/\" text key enabled visible", kV, "0"},  // visible comes first
        {"out=v path=\"q/\" text key enabled", kV, "0"},
        {"out=v path=\"q/\" id checked key", kV, "7"},
        {"out=v path=\"q/\" id checked", kV, "1"},
        {"out=v path=\"q/\" text id", kV, "5000000000"},
        {"out=s path=\"q/\" text", kS, "問"},
        {"out=v path=\"q/\" text", kV, "-9"},  // a text only into a text variable
        {"out=v path=\"q/\"", kV, "-9"},       // no selector: nothing
        {"out=v path=\"q\" exists", kV, "0"},  // a plain item of that name: none
        {"out=r path=\"none\" exists", kR, "0.000000"},
        {"out=s path=\"none\" exists", kS, ""},
    };
    // The cases show the order visible, enabled, key, checked, id, text. Whichever of these comes
    // first in that order is stored, wherever it is written in the query. The id 5000000000 is
    // stored whole in the int v.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Run(std::string("    querymenu ") + c.query + "\n");
        EXPECT_EQ(LastCode(), 0u);
        const std::string got = c.variable == kS   ? TextVar(kS)
                                : c.variable == kR ? std::to_string(RealVar(kR))
                                                   : std::to_string(IntVar(kV));
        EXPECT_EQ(got, c.want);
    }
    // For the existing q/, exists into the text variable s reports a wrong type.
    Run("    querymenu out=s path=\"q/\" exists\n");
    EXPECT_EQ(LastCode(), static_cast<uint32_t>(kErrWrongType));
}

TEST_F(MenuCommandTest, DeletingAGroupTakesItsSubtree) {
    Run("    definemenu path=\"g/\" text=\"g\" key=1\n"
        "    definemenu path=\"g/h/\" text=\"h\" key=1\n"
        "    definemenu path=\"g/h/i\" text=\"i\" key=1\n"
        "    definemenu path=\"g/j\" text=\"j\" key=2\n"
        "    definemenu path=\"k\" text=\"k\" key=2\n"
        "    deletemenu path=\"g\"\n"        // a plain item of that name: none
        "    deletemenu path=\"nothing\"\n");
    // g without the slash names a plain item and finds none. A path naming nothing is no error
    // either.
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(MenuTreeScope::Names(MenuTreeScope::M0()), (Lines{"g", "k"}));
    Run("    deletemenu path=\"g/\"\n    deletemenu path=\"k\"\n");
    EXPECT_TRUE(MenuTreeScope::Names(MenuTreeScope::M0()).empty());
    // Deleting g/ also took h, i and j, which leaves M0 with no children and a zero count.
    EXPECT_EQ(MenuTreeScope::M0()->childCount, 0u);
}

TEST_F(MenuCommandTest, AnItemsTextIsCutBetweenCharactersToFit) {
    std::string wide;  // 150 double-byte characters, 300 bytes
    for (int i = 0; i < 150; ++i) wide += "あ";
    Run("    definemenu path=\"even\" text=\"" + wide + "\" key=1\n"
        "    definemenu path=\"odd\" text=\"a" + wide + "\" key=1\n");
    const size_t even = std::strlen(menutest::RecordOf(Item("M0/even"))->text);
    const size_t odd = std::strlen(menutest::RecordOf(Item("M0/odd"))->text);
    // The limit is 260 bytes, and 130 two-byte characters fill it exactly. After the leading a,
    // the 130th character would end at byte 261, so it is dropped and 259 bytes remain.
    EXPECT_EQ(even, 260u);
    EXPECT_EQ(odd, 259u);  // 260 would split a character
}

// The strip follows the cursor at the top of the screen while a menu bar exists: within its
// height of the picture and of the screen, so that with black bars above the picture it does not
// show over the bar's lower part.
TEST_F(MenuCommandTest, TheStripShowsAtTheTopInFullScreenOnly) {
    int strip = 0;
    g_MenuStripWindow = &strip;
    g_MenuStripHeight = 20;
    LayerImage root{};
    root.width = 640;
    root.height = 480;
    NamedNode rootNode{};
    rootNode.payload = &root;
    mainWindow.rootLayer = &rootNode;
    int menu = 0;
    window.clientOriginY = 0;  // full screen: the client area is the screen
    struct Step {
        uint8_t fullScreen;
        int32_t cursorY;  // in the picture
        int32_t clientY;  // on the screen
        bool bar;
        Lines calls;
        uint8_t shown;
        uint8_t redrawn;
    } steps[] = {
        {0, 5, 5, true, {"HideWindow"}, 0, 0},  // windowed: hidden once
        {0, 5, 5, true, {}, 0, 0},
        {1, 5, 5, false, {}, 0, 0},  // no bar: nothing to show
        {1, 5, 5, true, {"ShowWindow"}, 1, 0},
        {1, 19, 19, true, {}, 1, 0},
        {1, 20, 20, true, {"HideWindow"}, 0, 1},  // the picture under it is drawn again
        {1, 40, 40, true, {}, 0, 0},
        // 60 rows of black above the picture.
        {1, -10, 50, true, {}, 0, 0},
        {1, -50, 10, true, {"ShowWindow"}, 1, 0},
        {1, -30, 30, true, {"HideWindow"}, 0, 1},
    };
    // In full screen with a bar, the strip shows only while the cursor is above row 20 both in the
    // picture and on the screen. So picture row -10 at screen row 50 stays hidden. Only a hide
    // from full screen marks the root for redrawing; the windowed hide does not.
    for (const Step& s : steps) {
        host.calls.clear();
        // The flag is cleared each step so that only a hide in this step can set it.
        root.wholeDirty = 0;
        g_FullScreen = s.fullScreen;
        mainWindow.cursorY = s.cursorY;
        window.cursorY = s.clientY;
        g_MenuSets[kMenuBarSet][0] = s.bar ? &menu : nullptr;
        UpdateMenuStripVisibility();
        EXPECT_EQ(host.calls, s.calls) << s.cursorY << "," << s.clientY;
        EXPECT_EQ(g_MenuStripShown, s.shown) << s.cursorY << "," << s.clientY;
        EXPECT_EQ(root.wholeDirty, s.redrawn) << s.cursorY << "," << s.clientY;
    }
    // The root node is a local, so the main window must not keep pointing at it once the test
    // ends.
    mainWindow.rootLayer = nullptr;
}

}  // namespace
