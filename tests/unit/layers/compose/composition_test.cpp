// Composition of hand-built layer trees, checked against a plain reference that blends every
// visible layer with the blend kernels over a cleared dirty rectangle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "display/pixels/blend.h"
#include "display/pixels/pixel_test_support.h"
#include "display/pixels/render_workers.h"
#include "display/window/engine_window.h"
#include "engine/base/error_codes.h"
#include "engine/base/named_tree.h"
#include "error_probe.h"
#include "layers/compose/composition.h"
#include "layers/compose/dirty_marks.h"
#include "layers/layer_image.h"
#include "program/engine_tables.h"
#include "program/startup.h"

namespace {

// Opaque fill for group pixels outside the dirty rectangle; a composition must leave them
// untouched, so tests read them back at points such as (0, 0).
constexpr uint32_t kRed = 0xFFFF0000u;
// Fill for pixels whose fate shows what was touched: it must be gone where something is drawn or
// cleared, and must remain where nothing may change.
constexpr uint32_t kPoison = 0xDEADBEEFu;

// The tree node, the LayerImage it carries, and the buffer that image points into; resizing
// `pixels` after Add would leave image->pixels dangling.
struct Layer {
    NamedNode* node;
    LayerImage* image;
    std::vector<uint32_t> pixels;
};

// Each test gets a fresh root and current layer directory, and TearDown restores the globals;
// nodes, images and layers are kept in vectors so every pointer stays valid until the test ends.
class ComposeTest : public testing::Test {
protected:
    void SetUp() override {
        RunnablePaths();
        // Cleared because a set quit flag makes ComposeWindowIfDirty return 1 without composing,
        // as the last window test shows.
        g_QuitRequested.store(0);
        savedRoot_ = g_LayerRoot;
        savedDir_ = g_CurrentLayerDir;
        // An unnamed root with no parent; Group hangs the "W0" group under it.
        root_ = Node("", false, nullptr, 0);
        g_LayerRoot = root_;
        // The directory name matches the group that Group creates, so both name the same place.
        std::strcpy(dir_, "W0");
        g_CurrentLayerDir = dir_;
    }
    void TearDown() override {
        g_LayerRoot = savedRoot_;
        g_CurrentLayerDir = savedDir_;
        // Each node is released as name and then node; images and layers go with their
        // unique_ptrs.
        for (NamedNode* n : nodes_) {
            std::free(n->name);
            std::free(n);
        }
        // Reset again so a test that requested quitting does not stop the next one.
        g_QuitRequested.store(0);
    }

    // Records the node for TearDown and, given a parent, inserts it under that parent with `key`;
    // the tests give lower keys to the layers that Reference, walking from the first child, draws
    // first.
    NamedNode* Node(const char* name, bool group, NamedNode* parent, int64_t key) {
        NamedNode* n = CreateNamedNode(name, static_cast<uint32_t>(std::strlen(name)), group);
        nodes_.push_back(n);
        if (parent) InsertChildSorted(parent, n, key);
        return n;
    }
    // A layer of w x h pixels of `fill` (or random when fill is 0), as the layer code leaves it.
    Layer& Add(NamedNode* parent, const char* name, int64_t key, int64_t x, int64_t y, int32_t w, int32_t h,
               uint32_t fill, bool group = false) {
        // The Layer lives on the heap, so the reference returned to the caller stays valid as
        // layers_ grows.
        auto layer = std::make_unique<Layer>();
        layer->node = Node(name, group, parent, key);
        // Each image has its own allocation, so node payloads keep pointing at it.
        images_.push_back(std::make_unique<LayerImage>());
        LayerImage* l = images_.back().get();
        *l = LayerImage{};
        layer->image = l;
        // w x (h + 1) + 1 pixels, e.g. 24 x 16 gives 409; At and Picture read only the first w x
        // h.
        layer->pixels.assign(static_cast<size_t>(w) * (h + 1) + 1, fill);
        if (!fill) {
            // Seeded from key and width, so a layer gets the same pixels in every run: key 3 and
            // width 24 seed 2955.
            std::mt19937 random(static_cast<uint32_t>(key * 977 + w));
            for (auto& p : layer->pixels) p = random();
        }
        l->x = x;
        l->y = y;
        l->width = w;
        l->height = h;
        l->pixels = layer->pixels.data();
        // 256 is full opacity, since the "opacity 255" case no longer hides what lies below;
        // rulePhase 256 counts as an ended rule ("rule ended" hides), and rulePath stays null from
        // LayerImage{}.
        l->opacity = 256;
        l->rulePhase = 256;
        l->ruleVague = 256;
        l->visible = 1;
        // The payload is how Reference finds a child's image from its node.
        layer->node->payload = l;
        layers_.push_back(std::move(layer));
        return *layers_.back();
    }
    Layer& Group(int32_t w, int32_t h, uint32_t fill) {
        // Named "W0" with key 1 under the root, matching dir_; the whole area is marked, e.g. 24 x
        // 16 gives {0, 0, 23, 15}.
        Layer& g = Add(root_, "W0", 1, 0, 0, w, h, fill, true);
        Dirty(g, 0, 0, w - 1, h - 1);
        return g;
    }
    // The rectangle is {left, top, right, bottom}, all inclusive; both the rectangle flag and the
    // dirty flag are set.
    static void Dirty(Layer& g, int64_t l, int64_t t, int64_t r, int64_t b) {
        const int64_t rect[4] = {l, t, r, b};
        std::memcpy(g.image->dirtyRect, rect, sizeof rect);
        g.image->hasDirtyRect = 1;
        g.image->dirty = 1;
    }
    // Row-major with the image's current width as stride.
    static uint32_t At(const Layer& l, int x, int y) { return l.pixels[static_cast<size_t>(y) * l.image->width + x]; }

    // What the group shows: its pixels before, R cleared, then every drawable child in turn.
    static std::vector<uint32_t> Reference(const Layer& g, std::vector<uint32_t> out) {
        // `out` is taken by value, so the caller's snapshot is left as it was; the rectangle is
        // read after composing, so it is the one the composer left on the group.
        const LayerImage& gi = *g.image;
        const int64_t* r = gi.dirtyRect;
        for (int64_t y = r[1]; y <= r[3]; ++y)
            for (int64_t x = r[0]; x <= r[2]; ++x) out[y * gi.width + x] = 0;
        // Children are blended first to last, each over what the earlier ones left.
        for (NamedNode* c = g.node->firstChild; c; c = c->nextSibling) {
            const auto& l = *static_cast<const LayerImage*>(c->payload);
            // The same three skips as the hidden, transparent and pixel-less cases of the clearing
            // test.
            if (!l.visible || l.opacity == 0 || !l.pixels) continue;
            int32_t opacity = l.opacity;
            // The kernel takes the opacity by pointer, so it gets a local copy and the layer's own
            // value is untouched.
            BlendRowFn kernel = FindBlendRowKernel(l.hasAlpha == 1 ? kSourceAlpha : kSourceOpaque, l.blendMode, &opacity);
            // The overlap of R and the layer in group coordinates, both ends inclusive: R {4, 2,
            // 19, 13} and a layer at x 5 that is 24 wide give x0 5 and x1 19.
            const int64_t x0 = std::max(r[0], l.x), x1 = std::min(r[2], l.x + l.width - 1);
            const int64_t y0 = std::max(r[1], l.y), y1 = std::min(r[3], l.y + l.height - 1);
            if (x0 > x1 || y0 > y1) continue;
            // The source starts at the overlap's offset inside the layer; the length is the column
            // count times 4, so 15 columns pass 60.
            for (int64_t y = y0; y <= y1; ++y)
                kernel(&out[y * gi.width + x0], l.pixels + ((y - l.y) * l.width + (x0 - l.x)), opacity,
                       static_cast<size_t>(x1 - x0 + 1) * 4);
        }
        return out;
    }
    static std::vector<uint32_t> Picture(const Layer& g) {
        // Only the w x h picture, without the spare tail that Add allocates.
        return {g.pixels.begin(), g.pixels.begin() + static_cast<ptrdiff_t>(g.image->width) * g.image->height};
    }

    NamedNode* root_ = nullptr;
    std::vector<NamedNode*> nodes_;
    std::vector<std::unique_ptr<LayerImage>> images_;
    std::vector<std::unique_ptr<Layer>> layers_;
    char dir_[kEnginePathSize];
    // Held for the whole test unless reset; the fatal rule-mask test resets it so that the delayed
    // error report can run.
    std::optional<PresentationLock> composing_{std::in_place};  // as the frame step composes

private:
    // Taken in SetUp and put back in TearDown.
    NamedNode* savedRoot_ = nullptr;
    char* savedDir_ = nullptr;
};

// The top layer is the start child exactly when it is a full-opacity Normal copy without alpha
// or rule that covers R; a dirty group under it then stays as it was, never recomposed.
TEST_F(ComposeTest, TopmostCoveringCopyHidesWhatLiesBeneath) {
    struct Case {
        const char* what;
        void (*change)(LayerImage&);
        bool hides;
    };
    // Each case changes one property of the top layer. "one column short" spans x 5..28, missing
    // column 4 of R; "one row short" spans y -3..11, missing rows 12 and 13; "exactly R" covers
    // 4..19 by 2..13.
    const Case cases[] = {
        {"plain copy", [](LayerImage&) {}, true},
        {"opacity 255", [](LayerImage& l) { l.opacity = 255; }, false},
        {"alpha", [](LayerImage& l) { l.hasAlpha = 1; }, false},
        {"add", [](LayerImage& l) { l.blendMode = kBlendAdd; }, false},
        {"rule running", [](LayerImage& l) { l.rulePath = const_cast<char*>("none"); l.rulePhase = 200; }, false},
        {"rule ended", [](LayerImage& l) { l.rulePath = const_cast<char*>("none"); l.rulePhase = 256; }, true},
        {"one column short", [](LayerImage& l) { l.x = 5; }, false},
        {"one row short", [](LayerImage& l) { l.y = -3; l.height = 15; }, false},
        {"exactly R", [](LayerImage& l) { l.x = 4; l.y = 2; l.width = 16; l.height = 12; }, true},
    };
    // Repeated for every path RunnablePaths gives, with ScopedPixelPath holding that path for the
    // loop body.
    for (const TestPath& path : RunnablePaths()) {
        ScopedPixelPath scope(path);
        for (const Case& c : cases) {
            SCOPED_TRACE(PathName(path) + " " + c.what);
            Layer& g = Group(24, 16, kRed);
            Dirty(g, 4, 2, 19, 13);
            // A dirty nested group full of poison: poison still at its (0, 0) means it was
            // skipped, and 0 means it was recomposed.
            Layer& spy = Add(g.node, "spy", 1, 0, 0, 24, 16, kPoison, true);
            Dirty(spy, 0, 0, 23, 15);
            // Random pixels with alpha, so any part not hidden shows through the blend.
            Layer& bottom = Add(g.node, "bottom", 2, 0, 0, 24, 16, 0);
            bottom.image->hasAlpha = 1;
            Layer& top = Add(g.node, "top", 3, 0, 0, 24, 16, 0);
            c.change(*top.image);
            const std::vector<uint32_t> before = Picture(g);

            ASSERT_EQ(ComposeGroupLayer(g.node, 0), 0);
            if (c.hides) {
                EXPECT_EQ(At(spy, 0, 0), kPoison);
                // A hiding top copy leaves R exactly equal to its own pixels at the matching
                // offset.
                for (int y = 2; y <= 13; ++y)
                    for (int x = 4; x <= 19; ++x)
                        ASSERT_EQ(At(g, x, y),
                                  top.pixels[(y - top.image->y) * top.image->width + (x - top.image->x)]);
            } else {
                // The spy is recomposed (cleared, no children) and then drawn as an opaque layer.
                EXPECT_EQ(At(spy, 0, 0), 0u);
                EXPECT_EQ(Picture(g), Reference(g, before));
            }
            EXPECT_EQ(At(g, 0, 0), kRed);  // outside R
            // The top group reports alpha in every case, whether hidden or blended.
            EXPECT_EQ(g.image->hasAlpha, 1);
            // Unlinked so that the next case's group, again "W0" with key 1, does not sit beside
            // it.
            UnlinkNode(g.node);
        }
    }
}

TEST_F(ComposeTest, ScenesMatchTheKernelsOnEveryPathAndWorkerCount) {
    // Restored at the end, after both worker counts.
    const uint8_t savedCount = g_WorkerCount;
    for (uint8_t workers : {uint8_t{1}, uint8_t{2}}) {
        g_WorkerCount = workers;
        // Workers are made after the count is set and released at the end of each pass.
        CreateRenderWorkers();
        for (const TestPath& path : RunnablePaths()) {
            ScopedPixelPath scope(path);
            SCOPED_TRACE(PathName(path) + " workers " + std::to_string(workers));
            // Seeded from worker count and path, so each combination has its own but repeatable
            // scenes.
            RowRandom random(workers * 31u + static_cast<uint32_t>(path.code));
            for (int scene = 0; scene < 8; ++scene) {
                Layer& g = Group(64, 40, kPoison);
                // The bounds run past the 64 x 40 group on every side, so these scenes also depend
                // on how the composer cuts the rectangle.
                Dirty(g, random.Between(-5, 30), random.Between(-5, 20), random.Between(20, 70), random.Between(10, 45));
                for (int i = 0; i < 6; ++i) {
                    Layer& l = Add(g.node, "l", i, random.Between(-20, 60), random.Between(-20, 35),
                                   random.Between(1, 50), random.Between(1, 30), 0);
                    l.image->opacity = static_cast<int16_t>(random.Weight(0, 256));
                    l.image->blendMode = static_cast<int8_t>(random.Between(0, kBlendModeCount - 1));
                    l.image->hasAlpha = static_cast<uint8_t>(random.Between(0, 1));
                    // Hidden only when Between returns 0 out of 0..5.
                    l.image->visible = random.Between(0, 5) != 0;
                }
                const std::vector<uint32_t> before = Picture(g);
                ASSERT_EQ(ComposeGroupLayer(g.node, 0), 0);
                EXPECT_EQ(Picture(g), Reference(g, before)) << "scene " << scene;
                UnlinkNode(g.node);
            }
        }
        // Released with quit requested, then cleared again so that later compositions are not
        // stopped.
        g_QuitRequested.store(1);
        ReleaseRenderWorkers();
        g_QuitRequested.store(0);
    }
    g_WorkerCount = savedCount;
}

// A layer moved with the marks of the layer command (its old place, then its new one) has the
// group recompose the rectangle around both places, cut to the group, and nothing else.
TEST_F(ComposeTest, AMovedLayerRecomposesTheRectangleAroundItsOldAndNewPlaces) {
    struct Case {
        const char* what;
        int64_t fromX, fromY, toX, toY;
        int64_t want[4];
    };
    // An 8 x 6 layer moved from (10, 8) to (13, 10) covers 10..17 by 8..13 and then 13..20 by
    // 10..15, so the union is {10, 8, 20, 15}; at x 100 its new place lies off the group and only
    // the old one stays.
    const Case cases[] = {
        {"a small step", 10, 8, 13, 10, {10, 8, 20, 15}},
        {"far corners", 0, 0, 56, 34, {0, 0, 63, 39}},
        {"out over the edge", 58, 36, 61, 38, {58, 36, 63, 39}},
        {"off the group", 10, 8, 100, 8, {10, 8, 17, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layer& g = Group(64, 40, kPoison);
        Layer& back = Add(g.node, "back", 1, 0, 0, 64, 40, 0);
        back.image->opacity = 128;
        Layer& mover = Add(g.node, "mover", 2, c.fromX, c.fromY, 8, 6, 0);
        mover.image->hasAlpha = 1;
        // The first full composition, then the marks are reset and the picture poisoned, so only
        // recomposed pixels change.
        ASSERT_EQ(ComposeGroupLayer(g.node, 0), 0);
        ResetDirtyRects(g.node);
        std::fill(g.pixels.begin(), g.pixels.end(), kPoison);
        const std::vector<uint32_t> before = Picture(g);

        // Marked at the old place before the move and at the new place after it; marking only
        // after the move would leave the old place showing the layer.
        PropagateDirtyToParents(mover.node);
        mover.image->x = c.toX;
        mover.image->y = c.toY;
        PropagateDirtyToParents(mover.node);
        ASSERT_EQ(ComposeGroupLayer(g.node, 0), 0);
        EXPECT_EQ(std::vector<int64_t>(g.image->dirtyRect, g.image->dirtyRect + 4),
                  std::vector<int64_t>(c.want, c.want + 4));
        EXPECT_EQ(std::vector<int64_t>(g.image->recomposeArea, g.image->recomposeArea + 4),
                  std::vector<int64_t>(c.want, c.want + 4));
        // Outside the wanted rectangle the picture must stay poison, since Reference writes only
        // inside it.
        EXPECT_EQ(Picture(g), Reference(g, before));
        UnlinkNode(g.node);
    }
}

TEST_F(ComposeTest, ChildrenAtTheEdgesOfTheDirtyRectangle) {
    Layer& g = Group(32, 32, kRed);
    // R covers 10..19 on both axes.
    Dirty(g, 10, 10, 19, 19);
    // The skipped ones come last: the blit rectangle is still the one drawn before them.
    Layer& last = Add(g.node, "atRight", 1, 19, 12, 8, 3, 0xFF0000FFu);
    Add(g.node, "endsLeft", 2, 6, 10, 4, 10, 0xFF00FF00u);   // x + width = R.left
    Add(g.node, "endsAbove", 3, 10, 0, 10, 10, 0xFF00FF00u);  // y + height = R.top
    ASSERT_EQ(ComposeGroupLayer(g.node, 0), 0);
    // The blit rectangle is that of "atRight", the last child drawn: the two later children touch
    // R only at its edge and are skipped.
    EXPECT_EQ(g_BlitRect.dstX, 19);
    EXPECT_EQ(g_BlitRect.srcX, 0);
    EXPECT_EQ(g_BlitRect.width, 1);
    EXPECT_EQ(g_BlitRect.height, 3);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool inR = x >= 10 && x <= 19 && y >= 10 && y <= 19;
            // Inside R every pixel is cleared except the blue column that "atRight" leaves.
            const uint32_t want = !inR ? kRed : (x == 19 && y >= 12 && y <= 14) ? last.pixels[0] : 0u;
            ASSERT_EQ(At(g, x, y), want) << x << "," << y;
        }
}

TEST_F(ComposeTest, BlitRectangleByOverlapClass) {
    LayerImage group{};
    // With R {10, 20, 49, 59} and a 100 x 100 child at (5, 15), a left cut skips 10 - 5 = 5 source
    // columns and leaves 95; a right cut ends at column 49, giving 49 - 5 + 1 = 45; both cuts give
    // 49 - 10 + 1 = 40.
    const int64_t r[4] = {10, 20, 49, 59};
    std::memcpy(group.dirtyRect, r, sizeof r);
    LayerImage child{};
    child.x = 5;
    child.y = 15;
    child.width = 100;
    child.height = 100;
    struct Case {
        uint32_t overlap;
        BlitRect want;
    };
    const Case cases[] = {
        {0, {0, 0, 5, 15, 100, 100}},
        {kOverlapLeft | kOverlapAbove, {5, 5, 10, 20, 95, 95}},
        {kOverlapRight | kOverlapBelow, {0, 0, 5, 15, 45, 45}},
        {kOverlapLeft | kOverlapRight | kOverlapAbove | kOverlapBelow, {5, 5, 10, 20, 40, 40}},
    };
    for (const Case& c : cases) {
        SetBlitRectForOverlap(&group, &child, c.overlap);
        // memcmp compares the whole struct against the wanted field values.
        EXPECT_EQ(std::memcmp(&g_BlitRect, &c.want, sizeof c.want), 0) << c.overlap;
    }
}

TEST_F(ComposeTest, RuleWeights) {
    struct Case {
        int32_t phase, vague, opacity;
        int32_t at0, at127, at128, at255;
    };
    // With soft edge 256, indices of at least 256 - phase take the opacity and those below take 0:
    // phase 128 splits 127 from 128, phase 255 admits 127, and a negative phase acts as 0. With
    // soft edge 0 every entry is the same, and halving the opacity halves it (101 to 50).
    const Case cases[] = {
        {0, 256, 256, 0, 0, 0, 0},
        {128, 256, 256, 0, 0, 256, 256},
        {255, 256, 256, 0, 256, 256, 256},
        {-5, 256, 256, 0, 0, 0, 0},
        {128, 256, 128, 0, 0, 128, 128},
        {100, 0, 256, 101, 101, 101, 101},  // soft edge 0: a cross-fade by phase
        {100, 0, 128, 50, 50, 50, 50},
        {128, 64, 256, 1 + (64 >> 1) * 128 - 128 * 64 + 128, 1 + ((127 * 64) >> 1) + 32 * 128 - 128 * 64 + 128,
         1 + ((128 * 64) >> 1) + 32 * 128 - 128 * 64 + 128, 256},
    };
    for (const Case& c : cases) {
        // The table is global; only four of its entries are checked.
        FillRuleWeightTable(c.phase, c.vague, c.opacity);
        EXPECT_EQ(RuleWeightTable[0], c.at0) << c.phase << " " << c.vague;
        EXPECT_EQ(RuleWeightTable[127], c.at127) << c.phase << " " << c.vague;
        EXPECT_EQ(RuleWeightTable[128], c.at128) << c.phase << " " << c.vague;
        EXPECT_EQ(RuleWeightTable[255], c.at255) << c.phase << " " << c.vague;
    }
}

// A mask whose left half is 0 and right half 255: a hard edge at phase 128 shows the layer on
// the right only; phase 0 hides it; a missing or empty rule layer draws it without a rule.
TEST_F(ComposeTest, RuleMasks) {
    struct Case {
        const char* rule;
        int16_t phase;
        bool maskHasPixels;
        bool left, right;  // where the layer shows
    };
    const Case cases[] = {
        {"mask", 128, true, false, true},
        {"mask", 0, true, false, false},
        {"mask", 255, true, false, true},
        {"absent", 128, true, true, true},
        {"mask", 128, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " " + std::to_string(c.phase));
        Layer& g = Group(16, 8, 0);
        Layer& back = Add(g.node, "back", 1, 0, 0, 16, 8, 0xFF102030u);
        // Key 0 makes the mask the first child; hidden, it is never drawn, only named as a rule.
        Layer& mask = Add(g.node, "mask", 0, 0, 0, 16, 8, 0);
        mask.image->visible = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) mask.pixels[y * 16 + x] = x < 8 ? 0xFF000000u : 0xFFFFFFFFu;
        // The empty-rule-layer case: the rule is dropped and the top layer is drawn plainly.
        if (!c.maskHasPixels) mask.image->pixels = nullptr;
        Layer& top = Add(g.node, "top", 2, 0, 0, 16, 8, 0xFFA0B0C0u);
        // The path points into this buffer, which outlives the composition below.
        char rule[16];
        std::strcpy(rule, c.rule);
        top.image->rulePath = rule;
        top.image->rulePhase = c.phase;
        ASSERT_EQ(ComposeGroupLayer(g.node, 0), 0);
        EXPECT_EQ(At(g, 2, 3), c.left ? top.pixels[0] : back.pixels[0]);
        EXPECT_EQ(At(g, 12, 3), c.right ? top.pixels[0] : back.pixels[0]);
        // None of these rule cases requests quitting, unlike a mask of another size.
        EXPECT_EQ(g_QuitRequested.load(), 0);
        UnlinkNode(g.node);
    }
}

TEST_F(ComposeTest, RuleMaskOfAnotherSizeIsFatal) {
    ErrorProbe probe;
    probe.Install({kErrRuleMaskSize}, "%s %d %d %s %d %d");
    Layer& g = Group(16, 8, 0);
    // 15 wide against the top layer's 16, the mismatch that the report names.
    Add(g.node, "mask", 0, 0, 0, 15, 8, 0).image->visible = 0;
    Layer& top = Add(g.node, "top", 2, 0, 0, 16, 8, 0xFFA0B0C0u);
    char rule[] = "mask";
    top.image->rulePath = rule;
    top.image->rulePhase = 100;
    WindowRecord record{};
    record.shown = 1;
    record.rootLayer = g.node;
    g.image->visible = 1;
    // Composing the window fails at once and requests quitting.
    EXPECT_EQ(ComposeWindowIfDirty(&record), -1);
    // Quitting at once; the dialog waits until the frame step lets go of the lock.
    EXPECT_EQ(g_QuitRequested.load(), 1);
    // No text yet: the report waits for the lock held by composing_.
    EXPECT_EQ(probe.LastText(), nullptr);
    // Releasing the lock lets the pending report through, with both sizes in its text.
    composing_.reset();
    EXPECT_EQ(probe.LastCode(), kErrRuleMaskSize);
    ASSERT_NE(probe.LastText(), nullptr);
    EXPECT_NE(probe.LastText()->find("top 16 8 mask 15 8"), std::string::npos) << *probe.LastText();
}

// The area is cleared with the first layer's batch, row by row; with no layer to draw, or when a
// failure stops the walk before one, it is cleared on its own all the same.
TEST_F(ComposeTest, TheAreaIsClearedWithTheFirstLayerOrWithoutOne) {
    ErrorProbe probe;
    probe.Install({kErrRuleMaskSize}, "%s %d %d %s %d %d");
    const uint8_t savedCount = g_WorkerCount;
    for (uint8_t workers : {uint8_t{1}, uint8_t{2}}) {
        g_WorkerCount = workers;
        CreateRenderWorkers();
        SCOPED_TRACE("workers " + std::to_string(workers));
        struct Case {
            const char* what;
            void (*change)(LayerImage&);
            int result;
        };
        // A 5 x 5 mask under a 9 x 4 layer fails the last case with -1.
        const Case cases[] = {
            {"drawn, inside the area", [](LayerImage&) {}, 0},
            {"hidden", [](LayerImage& l) { l.visible = 0; }, 0},
            {"transparent", [](LayerImage& l) { l.opacity = 0; }, 0},
            {"outside the area", [](LayerImage& l) { l.x = 30; }, 0},
            {"without pixels", [](LayerImage& l) { l.pixels = nullptr; }, 0},
            {"a rule mask of another size", [](LayerImage& l) { l.rulePath = const_cast<char*>("mask"); l.rulePhase = 100; }, -1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Layer& g = Group(24, 16, kPoison);
            Dirty(g, 3, 2, 20, 13);
            Add(g.node, "mask", 0, 0, 0, 5, 5, 0).image->visible = 0;
            // At (6, 5) and 9 x 4 it lies inside R {3, 2, 20, 13}; moving it to x 30 puts it
            // outside.
            Layer& first = Add(g.node, "first", 1, 6, 5, 9, 4, 0);
            first.image->opacity = 100;
            c.change(*first.image);
            const std::vector<uint32_t> before = Picture(g);
            EXPECT_EQ(ComposeGroupLayer(g.node, 0), c.result);
            // The failing case requests quitting, so it is cleared before the next case.
            g_QuitRequested.store(0);
            if (c.result == 0) {
                EXPECT_EQ(Picture(g), Reference(g, before));
            } else {
                // Even after a failure the whole of R is cleared.
                for (int y = 2; y <= 13; ++y)
                    for (int x = 3; x <= 20; ++x) ASSERT_EQ(At(g, x, y), 0u) << x << "," << y;
            }
            // The pixels just past each corner of R keep their poison.
            EXPECT_EQ(At(g, 2, 2), kPoison);
            EXPECT_EQ(At(g, 21, 14), kPoison);
            UnlinkNode(g.node);
        }
        g_QuitRequested.store(1);
        ReleaseRenderWorkers();
        g_QuitRequested.store(0);
    }
    g_WorkerCount = savedCount;
}

// Kept as the engine has always drawn it: a nested group is laid on its parent as an opaque
// picture, so its cleared, childless area replaces what lies below.
TEST_F(ComposeTest, NestedGroupIsOpaqueOverItsParent) {
    Layer& g = Group(8, 8, kPoison);
    Add(g.node, "red", 1, 0, 0, 8, 8, kRed);
    // A 4 x 4 nested group at (2, 2), flagged with alpha and fully dirty.
    Layer& inner = Add(g.node, "inner", 2, 2, 2, 4, 4, kPoison, true);
    inner.image->hasAlpha = 1;
    Dirty(inner, 0, 0, 3, 3);
    ASSERT_EQ(ComposeGroupLayer(g.node, 0), 0);
    // Composing the nested group clears its alpha flag, so its cleared pixels replace the red at
    // (3, 3), while (1, 1) outside it stays red.
    EXPECT_EQ(inner.image->hasAlpha, 0);
    EXPECT_EQ(At(g, 3, 3), 0u);
    EXPECT_EQ(At(g, 1, 1), kRed);
}

TEST_F(ComposeTest, WindowComposesOnlyWhenShownAndChanged) {
    Layer& g = Group(8, 8, kPoison);
    Add(g.node, "red", 1, 0, 0, 8, 8, kRed);
    WindowRecord record{};
    record.rootLayer = g.node;
    g.image->visible = 1;

    g.image->dirty = 1;
    // A window not shown composes nothing, and shownOnce stays 0.
    EXPECT_EQ(ComposeWindowIfDirty(&record), 0);  // not shown
    EXPECT_EQ(At(g, 0, 0), kPoison);
    EXPECT_EQ(record.shownOnce, 0);

    record.shown = 1;
    g.image->visible = 0;
    // Shown but with an invisible root: still nothing.
    EXPECT_EQ(ComposeWindowIfDirty(&record), 0);
    EXPECT_EQ(At(g, 0, 0), kPoison);

    g.image->visible = 1;
    EXPECT_EQ(ComposeWindowIfDirty(&record), 0);
    EXPECT_EQ(At(g, 0, 0), kRed);
    // The first composition of a shown window sets shownOnce.
    EXPECT_EQ(record.shownOnce, 1);

    // After the marks are reset a second frame changes nothing.
    g.image->dirty = 0;
    g.image->hasDirtyRect = 0;
    // Poisoned again so that any recomposition would show.
    std::fill(g.pixels.begin(), g.pixels.end(), kPoison);
    EXPECT_EQ(ComposeWindowIfDirty(&record), 0);
    EXPECT_EQ(At(g, 0, 0), kPoison);
    g.image->dirty = 1;  // changed, but with nothing to recompose
    EXPECT_EQ(ComposeWindowIfDirty(&record), 0);
    // A dirty flag without a dirty rectangle recomposes no pixel.
    EXPECT_EQ(At(g, 7, 7), kPoison);

    g_QuitRequested.store(1);
    // With quit requested the call returns 1, also for a null record.
    EXPECT_EQ(ComposeWindowIfDirty(&record), 1);
    EXPECT_EQ(ComposeWindowIfDirty(nullptr), 1);
}

}  // namespace
