// The layer tree: layer images and their sharing, group layers, exchange and deletion, and the
// change marks that layer changes leave for composition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/window/engine_window.h"
#include "engine/base/error_codes.h"
#include "error_probe.h"
#include "layers/compose/composition.h"
#include "layers/text/message_text.h"
#include "tests/unit/layers/layer_fixture.h"

namespace {

using layertest::ImageOf;
using layertest::LayerTreeScope;

// Walks the firstChild/nextSibling chain, so the names come back in sibling order. The tests
// compare that order with the priorities given at creation, and with what is left after a
// deletion.
std::vector<std::string> ChildNames(NamedNode* parent) {
    std::vector<std::string> names;
    for (NamedNode* c = parent->firstChild; c; c = c->nextSibling) names.push_back(c->name);
    return names;
}

// Copies the four stored values into a vector so one EXPECT_EQ compares a whole rectangle and
// prints it on failure. They read as left, top, right, bottom, with right and bottom inclusive: a
// 10 by 20 layer at (5, 6) gives {5, 6, 14, 25}.
std::vector<int64_t> Rect(const int64_t* r) { return {r[0], r[1], r[2], r[3]}; }

class LayerTreeTest : public ::testing::Test {
protected:
    // The four codes given to the probe are the ones the tests read back through LastCode. Each
    // test gets its own probe and tree scope, since gtest builds a new fixture for every test.
    void SetUp() override { probe.Install({kErrOutOfMemory, 100230, kErrNoPathBuffer, kErrImageSizeInvalid}); }
    ErrorProbe probe;
    LayerTreeScope tree;
};

TEST_F(LayerTreeTest, NewImagesCarryTheDefaults) {
    NamedNode* node = CreateLayerNode(g_LayerRoot, "W0/a", 0, 5);
    LayerImage* image = GetOrCreateLayerImage(node);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(node->payload, image);
    EXPECT_EQ(image->refCount, 1);
    EXPECT_EQ(image->visible, 1);
    EXPECT_EQ(image->opacity, 256);
    EXPECT_EQ(image->width, 1);
    EXPECT_EQ(image->height, 1);
    EXPECT_EQ(image->rulePhase, 256);
    EXPECT_EQ(image->ruleVague, 0);
    EXPECT_EQ(image->toneLevel, 128);
    EXPECT_EQ(image->toneColour, 0x808080u);
    EXPECT_EQ(image->hasAlpha, 0);
    EXPECT_EQ(image->pixels, nullptr);
    EXPECT_STREQ(image->rulePath, "");
    EXPECT_STREQ(image->auxPath, "");
    EXPECT_EQ(node->sortKey, 5);
    // The hash covers only the last path component, "a" with length 1, not the whole path "W0/a".
    EXPECT_EQ(node->nameHash, NameHash("a", 1, false));
    // Both calls answer null for a null node and create or attach nothing.
    EXPECT_EQ(GetOrCreateLayerImage(nullptr), nullptr);
    EXPECT_EQ(AttachLayerImage(nullptr, image), nullptr);
}

TEST_F(LayerTreeTest, NodesGoUnderExistingGroupsInPriorityOrder) {
    LayerTreeScope::Plain("W0/b", 2);
    LayerTreeScope::Plain("W0/a", 1);
    LayerTreeScope::Plain("W0/c", 2);  // equal priority: after the earlier one
    LayerTreeScope::Plain("W0/\x83\x5c", 0);  // a double-byte name whose second byte is '\'
    // Priority 0 comes first, and the two priority-2 nodes keep their creation order, b before c,
    // so the name bytes play no part in the order.
    EXPECT_EQ(ChildNames(LayerTreeScope::W0()), (std::vector<std::string>{"\x83\x5c", "a", "b", "c"}));

    // The missing middle group makes creation fail with code 100230, and the unchanged child count
    // shows no node was added under W0.
    EXPECT_EQ(CreateLayerNode(g_LayerRoot, "W0/missing/x", 0, 1), nullptr);
    EXPECT_EQ(probe.LastCode(), 100230u);
    EXPECT_EQ(LayerTreeScope::W0()->childCount, 4u);
    // Cleared so that the next LastCode can only come from the null-path call.
    probe.Clear();
    EXPECT_EQ(CreateLayerNode(g_LayerRoot, nullptr, 0, 1), nullptr);
    EXPECT_EQ(probe.LastCode(), kErrNoPathBuffer);
}

TEST_F(LayerTreeTest, ASharedImageOutlivesItsFirstHolder) {
    NamedNode* a = LayerTreeScope::Plain("W0/a", 1, 2, 2, 0xFF112233);
    NamedNode* b = CreateLayerNode(g_LayerRoot, "W0/b", 0, 2);
    LayerImage* image = ImageOf(a);
    // Attaching returns the image and counts the second holder, so a and b now share one picture.
    EXPECT_EQ(AttachLayerImage(b, image), image);
    EXPECT_EQ(image->refCount, 2);
    // Freeing a unlinks its node but only drops the count from 2 to 1, so b keeps a live picture.
    FreeLayer(a);
    EXPECT_EQ(LayerTreeScope::Find("W0/a"), nullptr);
    ASSERT_EQ(LayerTreeScope::Find("W0/b"), b);
    EXPECT_EQ(image->refCount, 1);
    EXPECT_EQ(image->pixels[3], 0xFF112233u);  // still alive: ASan would see a freed buffer
    FreeLayer(b);
    EXPECT_EQ(LayerTreeScope::W0()->childCount, 0u);
}

TEST_F(LayerTreeTest, NewGroupsAreClearedWhollyDirtyAndMarkTheirAncestors) {
    // Marks are cleared first, so the dirty flags checked on W0 and the root can only come from
    // creating the group.
    layertest::ResetMarks();
    LayerImage* g = CreateGroupLayer("W0/g", 3, 2, 4);
    ASSERT_NE(g, nullptr);
    NamedNode* node = LayerTreeScope::Find("W0/g/");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->isGroup, 1);
    // Width 3 and height 2 make 6 pixels, and all of them start at zero.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g->pixels[i], 0u);
    EXPECT_EQ(g->wholeDirty, 1);
    // The dirty rectangle spans the whole group: right 3 - 1 = 2, bottom 2 - 1 = 1.
    EXPECT_EQ(Rect(g->dirtyRect), (std::vector<int64_t>{0, 0, 2, 1}));
    EXPECT_EQ(ImageOf(LayerTreeScope::W0())->dirty, 1);
    EXPECT_EQ(ImageOf(g_LayerRoot)->dirty, 1);

    // Sizes the picture allocator refuses leave no group behind.
    for (auto [w, h] : {std::pair{0, 5}, std::pair{8193, 1}, std::pair{1, -1}}) {
        // The probe is cleared for each size so the size error can only come from this call, and
        // no half-made group may remain under W0.
        probe.Clear();
        EXPECT_EQ(CreateGroupLayer("W0/bad", w, h, 1), nullptr);
        EXPECT_EQ(probe.LastCode(), kErrImageSizeInvalid);
        EXPECT_EQ(LayerTreeScope::Find("W0/bad/"), nullptr);
    }
}

TEST_F(LayerTreeTest, DeletingAGroupTreeFreesEveryDepthAndClearsWindowAndTextTargets) {
    CreateGroupLayer("W0/g", 4, 4, 1);
    CreateGroupLayer("W0/g/h", 2, 2, 1);
    LayerTreeScope::Plain("W0/g/h/deep", 1);
    NamedNode* text = LayerTreeScope::Plain("W0/g/t", 2);
    NamedNode* keep = LayerTreeScope::Plain("W0/keep", 2);
    NamedNode* g = LayerTreeScope::Find("W0/g/");

    // The stack window record and text object point at nodes inside g, and the real global slots
    // are swapped out meanwhile. Only EXPECT checks sit between the swap and the restore, so the
    // globals are put back even when a check fails.
    WindowRecord window{};
    window.rootLayer = g;
    ImageOf(g)->isWindowRoot = 1;
    WindowRecord* saved = g_WindowRecords[1];
    g_WindowRecords[1] = &window;
    TextObject textObject{};
    textObject.targetLayer = text;
    ImageOf(text)->isTextTarget = 1;
    TextObject* savedText = g_TextObject;
    g_TextObject = &textObject;

    // The deletion reaches g, its nested group h, h's child and the text layer t. It nulls the
    // window's root and the text object's target, whose nodes carry the matching flags, and leaves
    // the sibling keep in place.
    DeleteLayerTree(g);
    EXPECT_EQ(window.rootLayer, nullptr);
    EXPECT_EQ(textObject.targetLayer, nullptr);
    EXPECT_EQ(ChildNames(LayerTreeScope::W0()), (std::vector<std::string>{"keep"}));
    EXPECT_EQ(LayerTreeScope::Find("W0/keep"), keep);
    g_WindowRecords[1] = saved;
    g_TextObject = savedText;
}

TEST_F(LayerTreeTest, SwapModesMoveThePictureAndKeepWhatTheModeLeavesWithTheName) {
    struct Case {
        int mode;
        bool positionStays, displayStays;
    };
    // Mode 0 moves position and display values with the picture. Mode 1 leaves the position with
    // the name. Mode 2 leaves position, opacity, blend mode and visibility with the name.
    for (Case c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, true}}) {
        NamedNode* a = LayerTreeScope::Plain("W0/a", 1, 1, 1, 0xFFAAAAAA);
        NamedNode* b = LayerTreeScope::Plain("W0/b", 7, 1, 1, 0xFFBBBBBB);
        LayerImage* ia = ImageOf(a);
        LayerImage* ib = ImageOf(b);
        // Every field differs between the two layers, so each check below shows which layer the
        // value came from.
        ia->x = 10, ia->y = 11, ia->opacity = 100, ia->blendMode = 3, ia->visible = 0;
        ib->x = 20, ib->y = 21, ib->opacity = 200, ib->blendMode = 5, ib->visible = 1;
        EXPECT_EQ(SwapLayers(a, b, c.mode), 0);

        NamedNode* nameA = LayerTreeScope::Find("W0/a");
        NamedNode* nameB = LayerTreeScope::Find("W0/b");
        ASSERT_NE(nameA, nullptr);
        ASSERT_NE(nameB, nullptr);
        LayerImage* shownA = ImageOf(nameA);
        EXPECT_EQ(shownA->pixels[0], 0xFFBBBBBBu) << c.mode;  // the name now shows the other picture
        // a was created at priority 1 and b at 7, so the name keeps 1 and the sibling order stays
        // a, b.
        EXPECT_EQ(nameA->sortKey, 1) << c.mode;               // at the name's priority
        EXPECT_EQ(ChildNames(LayerTreeScope::W0()), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(shownA->x, c.positionStays ? 10 : 20) << c.mode;
        EXPECT_EQ(shownA->y, c.positionStays ? 11 : 21) << c.mode;
        EXPECT_EQ(shownA->opacity, c.displayStays ? 100 : 200) << c.mode;
        EXPECT_EQ(shownA->blendMode, c.displayStays ? 3 : 5) << c.mode;
        EXPECT_EQ(shownA->visible, c.displayStays ? 0 : 1) << c.mode;
        // Clearing W0 lets the next case recreate a and b from their creation values.
        DeleteLayerChildren(LayerTreeScope::W0());
    }
    // A null first layer makes the call return 0.
    EXPECT_EQ(SwapLayerPriorities(nullptr, LayerTreeScope::W0()), 0);
}

TEST_F(LayerTreeTest, ChangeMarksReachTheRootThroughEachParentsOwnRectangle) {
    // Group g is 100 by 100, placed at (50, 60). Layer a is 10 by 20, at (5, 6) inside it.
    CreateGroupLayer("W0/g", 100, 100, 1);
    NamedNode* g = LayerTreeScope::Find("W0/g/");
    ImageOf(g)->x = 50;
    ImageOf(g)->y = 60;
    NamedNode* a = LayerTreeScope::Plain("W0/g/a", 1, 10, 20);
    ImageOf(a)->x = 5;
    ImageOf(a)->y = 6;
    NamedNode* off = LayerTreeScope::Plain("W0/g/off", 2, 10, 10);
    ImageOf(off)->x = 100;  // starts right of the group: leaves the group alone
    layertest::ResetMarks();

    PropagateDirtyToParents(a);
    EXPECT_EQ(Rect(ImageOf(g)->dirtyRect), (std::vector<int64_t>{5, 6, 14, 25}));
    // W0 gets g's whole placed area, not a's: 50 to 50 + 100 - 1 = 149 across and 60 to 159 down.
    // So each parent marks its own rectangle within its parent.
    EXPECT_EQ(Rect(ImageOf(LayerTreeScope::W0())->dirtyRect), (std::vector<int64_t>{50, 60, 149, 159}));
    // The root is marked over the whole 640 by 480 picture.
    EXPECT_EQ(Rect(ImageOf(g_LayerRoot)->dirtyRect), (std::vector<int64_t>{0, 0, 639, 479}));
    EXPECT_EQ(ImageOf(g_LayerRoot)->dirty, 1);
    EXPECT_EQ(ImageOf(g)->dirtyCount, 1u);

    ImageOf(a)->x = -3;  // a second mark widens the first rectangle
    PropagateDirtyToParents(a);
    // Only the left edge moves, to -3, and the count stays 1, so the second mark merges into the
    // existing rectangle.
    EXPECT_EQ(Rect(ImageOf(g)->dirtyRect), (std::vector<int64_t>{-3, 6, 14, 25}));
    EXPECT_EQ(ImageOf(g)->dirtyCount, 1u);

    layertest::ResetMarks();
    // off covers columns 100 to 109 while g's columns are 0 to 99, so g gets no mark, yet W0 is
    // still marked.
    PropagateDirtyToParents(off);
    EXPECT_EQ(ImageOf(g)->dirty, 0);
    EXPECT_EQ(ImageOf(LayerTreeScope::W0())->dirty, 1);  // the walk goes on above it

    // A group marks itself from its own origin to its far corner.
    layertest::ResetMarks();
    EXPECT_EQ(MarkLayerDirty(g), 0);
    // The far corner is the placed corner: 50 + 100 - 1 = 149 and 60 + 100 - 1 = 159.
    EXPECT_EQ(Rect(ImageOf(g)->dirtyRect), (std::vector<int64_t>{0, 0, 149, 159}));
    EXPECT_EQ(ImageOf(g)->hasDirtyRect, 1);
    MarkLayerDirty(g);
    EXPECT_EQ(Rect(ImageOf(g)->dirtyRect), (std::vector<int64_t>{0, 0, 149, 159}));
    // A repeated mark leaves the rectangle as it was but raises dirtyCount to 2, unlike the merged
    // propagation mark above, which kept the count at 1.
    EXPECT_EQ(ImageOf(g)->dirtyCount, 2u);

    ResetDirtyRects(g_LayerRoot->firstChild);
    LayerImage* gi = ImageOf(g);
    EXPECT_EQ(gi->dirty, 0);
    EXPECT_EQ(gi->hasDirtyRect, 0);
    // After the reset the recompose area is empty, its minimum above its maximum, so the first
    // rectangle accumulated replaces it.
    EXPECT_EQ(Rect(gi->recomposeArea), (std::vector<int64_t>{999999999, 999999999, -999999999, -999999999}));
    gi->wholeDirty = 0;  // left from its creation; nothing composed it
    gi->dirtyRect[0] = 4, gi->dirtyRect[1] = 5, gi->dirtyRect[2] = 6, gi->dirtyRect[3] = 7;
    AccumulateRecomposeArea(g);
    // With wholeDirty 0 only the dirty rectangle {4, 5, 6, 7} is taken.
    EXPECT_EQ(Rect(gi->recomposeArea), (std::vector<int64_t>{4, 5, 6, 7}));
    gi->wholeDirty = 1;
    AccumulateRecomposeArea(g);
    // With wholeDirty 1 the whole 100 by 100 picture, 0 to 99 each way, is taken and the flag is
    // cleared.
    EXPECT_EQ(Rect(gi->recomposeArea), (std::vector<int64_t>{0, 0, 99, 99}));
    EXPECT_EQ(gi->wholeDirty, 0);
}

}  // namespace
