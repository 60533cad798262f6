// Layer-to-layer drawings: the clipping of the placed picture, each drawing on every pixel path
// against the pixel tests' reference rows, and the cases the drawings are known by.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/pixels/pixel_reference.h"
#include "display/pixels/pixel_test_support.h"
#include "display/present/recording_device_fixture.h"
#include "display/window/engine_window.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/user_settings_values.h"
#include "layers/compose/composition.h"
#include "layers/image/layer_blits.h"
#include "layers/layer_tree.h"
#include "tests/unit/layers/layer_fixture.h"

namespace {

using layertest::ImageOf;
using layertest::LayerTreeScope;
using layertest::Bgra;
using layertest::Pixels;

// Each test gets its own layer tree through the `tree` member. Layers are made as children of W0,
// and the loops remove them with DeleteLayerChildren or FreeLayer before making the next ones of
// the same name.
class LayerBlitTest : public testing::Test {
protected:
    // RunnablePaths is called once before every test and its list is dropped. The tests that vary
    // the pixel path call it again to loop over the list.
    void SetUp() override { RunnablePaths(); }

    // A layer "W0/<name>" of w x h, random pixels from `seed` (or all `fill` when seed is 0).
    static NamedNode* Layer(const char* name, int32_t w, int32_t h, uint32_t seed, uint32_t fill = 0) {
        // With seed 0 the layer keeps the `fill` that Plain gave every pixel. Only a nonzero seed
        // overwrites the pixels.
        NamedNode* node = LayerTreeScope::Plain((std::string("W0/") + name).c_str(), 1, w, h, fill);
        // Two layers made with the same seed get the same pixels. KnownDrawings relies on this for
        // its "picture", "copy" and "same" layers.
        RowRandom random(seed);
        if (seed)
            for (int i = 0; i < w * h; ++i)
                ImageOf(node)->pixels[i] = Bgra(random.Byte(), random.Byte(), random.Byte(), random.Byte());
        return node;
    }

    LayerTreeScope tree{64, 48};
};

// Overlap code bits, as the table shows: 1 when the top is cut (y < 0), 2 when the bottom is cut
// (y + h > 8), 4 for the left (x < 0) and 8 for the right (x + w > 10). The last five cases keep
// the bits their position sets but get an all-zero rectangle. For example, x = -4 with w = 4 still
// gives code 4.
TEST_F(LayerBlitTest, EveryOverlapCaseClampsItsEdges) {
    struct Case {
        int32_t w, h;  // the placed picture, over a target of 10 x 8
        int64_t x, y;
        uint32_t overlap;
        BlitRect rect;  // srcX, srcY, dstX, dstY, width, height
    };
    // A worked row: 4 x 3 at (-1, -1) is code 5. One column and one row are cut, so the source
    // starts at (1, 1), the target at (0, 0), and 3 x 2 remains. At (8, 3) only 10 - 8 = 2 columns
    // fit.
    const Case cases[] = {
        {4, 3, 2, 3, 0, {0, 0, 2, 3, 4, 3}},     {4, 3, 2, -1, 1, {0, 1, 2, 0, 4, 2}},
        {4, 3, 2, 6, 2, {0, 0, 2, 6, 4, 2}},     {4, 10, 2, -1, 3, {0, 1, 2, 0, 4, 8}},
        {4, 3, -1, 3, 4, {1, 0, 0, 3, 3, 3}},    {4, 3, -1, -1, 5, {1, 1, 0, 0, 3, 2}},
        {4, 3, -1, 6, 6, {1, 0, 0, 6, 3, 2}},    {4, 10, -1, -1, 7, {1, 1, 0, 0, 3, 8}},
        {4, 3, 8, 3, 8, {0, 0, 8, 3, 2, 3}},     {4, 3, 8, -1, 9, {0, 1, 8, 0, 2, 2}},
        {4, 3, 8, 6, 10, {0, 0, 8, 6, 2, 2}},    {4, 10, 8, -1, 11, {0, 1, 8, 0, 2, 8}},
        {12, 3, -1, 3, 12, {1, 0, 0, 3, 10, 3}}, {12, 3, -1, -1, 13, {1, 1, 0, 0, 10, 2}},
        {12, 3, -1, 6, 14, {1, 0, 0, 6, 10, 2}}, {12, 10, -1, -1, 15, {1, 1, 0, 0, 10, 8}},
        // Entirely outside: nothing to draw.
        {4, 3, 10, 3, 8, {0, 0, 0, 0, 0, 0}},    {4, 3, -4, 3, 4, {0, 0, 0, 0, 0, 0}},
        {4, 3, 2, 8, 2, {0, 0, 0, 0, 0, 0}},     {4, 3, 2, -3, 1, {0, 0, 0, 0, 0, 0}},
        {4, 3, INT32_MIN, INT32_MIN, 5, {0, 0, 0, 0, 0, 0}},
    };
    // Only the target's 10 x 8 size matters here; seed 0 leaves its pixels at 0.
    NamedNode* target = Layer("t", 10, 8, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        NamedNode* placed = Layer("p", c.w, c.h, 0);
        EXPECT_EQ(BlitOverlapCase(ImageOf(target), ImageOf(placed), c.x, c.y), c.overlap);
        // Every field is set to 9 first. If SetBlitRectForBlit leaves a field unwritten, the 9
        // shows up instead of a stale value passing.
        g_BlitRect = {9, 9, 9, 9, 9, 9};
        // The rectangle is computed from the table's code, not the one just returned, so a wrong
        // code and a wrong rectangle fail separately.
        SetBlitRectForBlit(ImageOf(target), ImageOf(placed), c.overlap, c.x, c.y);
        const BlitRect& r = g_BlitRect;
        // Comparing all six fields as one vector prints the whole rectangle on a mismatch.
        EXPECT_EQ((std::vector<int32_t>{r.srcX, r.srcY, r.dstX, r.dstY, r.width, r.height}),
                  (std::vector<int32_t>{c.rect.srcX, c.rect.srcY, c.rect.dstX, c.rect.dstY, c.rect.width, c.rect.height}));
        // The placed layer is freed each round before the next case makes another "W0/p".
        FreeLayer(placed);
    }
}

// The target as the reference rows make it: each row of the clipped rectangle through `row`.
template <class Row>
std::vector<uint32_t> Expected(NamedNode* target, NamedNode* placed, int64_t x, int64_t y, Row row) {
    // The reference works on a copy of the target's pixels and leaves the layer itself for the
    // drawing under test.
    std::vector<uint32_t> t = Pixels(target);
    const LayerImage* ti = ImageOf(target);
    const LayerImage* pi = ImageOf(placed);
    // The rectangle comes from BlitOverlapCase and SetBlitRectForBlit, so this compares only the
    // pixel arithmetic of each row.
    SetBlitRectForBlit(ti, pi, BlitOverlapCase(ti, pi, x, y), x, y);
    // The rectangle is copied out of the global before any row runs.
    const BlitRect r = g_BlitRect;
    // Each row passes the target and placed addresses inside the clipped rectangle and its byte
    // count. For example, a 6 x 4 picture at (-2, 2) over 9 x 5 gives srcX 2, dstX 0, width 4 and
    // height 5 - 2 = 3. Row i then starts at target pixel (2 + i) * 9 and placed pixel i * 6 + 2,
    // and covers 16 bytes.
    for (int32_t i = 0; i < r.height; ++i)
        row(reinterpret_cast<uint8_t*>(&t[static_cast<size_t>(r.dstY + i) * ti->width + r.dstX]),
            reinterpret_cast<const uint8_t*>(pi->pixels + static_cast<size_t>(r.srcY + i) * pi->width + r.srcX),
            static_cast<size_t>(r.width) * 4);
    return t;
}

TEST_F(LayerBlitTest, DrawingsFollowTheReferenceRowsOnEveryPath) {
    struct Place {
        int64_t x, y;
    };
    for (const TestPath& path : RunnablePaths()) {
        ScopedPixelPath scope(path);
        // On the 9 x 5 target, (-2, 2) cuts the left and bottom of the 6 x 4 picture, (5, -1) cuts
        // the top and right, and (1, 1) cuts nothing.
        for (Place at : {Place{-2, 2}, Place{5, -1}, Place{1, 1}}) {
            // At 256 the copy's reference uses plain AlphaOver, and at 0 it leaves the row as it
            // is. The values 1 and 255 sit next to both ends.
            for (int32_t opacity : {0, 1, 128, 255, 256}) {
                SCOPED_TRACE(PathName(path) + " at " + std::to_string(at.x) + "," + std::to_string(at.y) + " opacity " +
                             std::to_string(opacity));
                NamedNode* t = Layer("t", 9, 5, 11);
                NamedNode* p = Layer("p", 6, 4, 12);
                ImageOf(p)->opacity = static_cast<int16_t>(opacity);
                // Target opacities come out as 256, 256, 192, 129 and 128 for the five values,
                // because opacity / 2 truncates (1 / 2 = 0, 255 / 2 = 127).
                ImageOf(t)->opacity = static_cast<int16_t>(256 - opacity / 2);
                // The value is read back from the field, so the reference uses exactly what was
                // stored as int16_t.
                const int32_t dstOpacity = ImageOf(t)->opacity;

                std::vector<uint32_t> want = Expected(t, p, at.x, at.y, [&](uint8_t* d, const uint8_t* s, size_t n) {
                    if (opacity == 256) ref::AlphaOver(d, s, n);
                    else if (opacity) ref::AlphaOverSrcOpacity(d, s, opacity, n);
                });
                // The drawing takes the placed layer first and the target second, the reverse of
                // Expected's arguments.
                ASSERT_EQ(BlitLayerCopy(p, t, at.x, at.y), 0);
                EXPECT_EQ(Pixels(t), want) << "copy";

                // Expected now copies the target as the copy left it, so the blend is checked on
                // top of that result rather than on fresh pixels.
                want = Expected(t, p, at.x, at.y, [&](uint8_t* d, const uint8_t* s, size_t n) {
                    // Unlike the copy, the blend reference also runs at opacity 0, through the
                    // both-opacities row.
                    if (opacity == 256) ref::AlphaOverDstOpacity(d, s, dstOpacity, n);
                    else ref::AlphaOverBothOpacity(d, s, dstOpacity, opacity, n);
                });
                ASSERT_EQ(BlitLayerBlend(p, t, at.x, at.y), 0);
                EXPECT_EQ(Pixels(t), want) << "blend";

                // The cross-fade mixes P and Q into T with weight `opacity` (k = weight + 1, at most 256).
                NamedNode* q = Layer("q", 6, 4, 13);
                // For opacities 0, 1, 128, 255 and 256, k is 1, 2, 129, 256 and 256.
                const int32_t k = std::min(opacity, 255) + 1;
                const LayerImage* qi = ImageOf(q);
                want = Expected(t, p, at.x, at.y, [&](uint8_t* d, const uint8_t* s, size_t n) {
                    // s points into P's pixels, so its offset from P's start picks the Q pixel at
                    // the same position.
                    const size_t offset = reinterpret_cast<const uint32_t*>(s) - ImageOf(p)->pixels;
                    ref::CrossFadeRows(path.set, d, s, reinterpret_cast<const uint8_t*>(qi->pixels + offset), k, n);
                });
                ASSERT_EQ(CrossFadeLayers(p, q, t, at.x, at.y, opacity), 0);
                EXPECT_EQ(Pixels(t), want) << "cross-fade";
                // Deleting every child of W0 lets the next round make t, p and q again from the
                // same seeds.
                DeleteLayerChildren(LayerTreeScope::W0());
            }
        }
    }
}

TEST_F(LayerBlitTest, KnownDrawings) {
    for (const TestPath& path : RunnablePaths()) {
        SCOPED_TRACE(PathName(path));
        ScopedPixelPath scope(path);
        const uint32_t white128 = Bgra(255, 255, 255, 128);
        // Every pixel of p is white at alpha 128.
        NamedNode* p = Layer("p", 3, 1, 0, white128);

        // White at alpha 128 over transparent black is itself; over opaque black a half grey.
        NamedNode* t = Layer("t", 3, 1, 0, 0);
        BlitLayerCopy(p, t, 0, 0);
        EXPECT_EQ(Pixels(t), std::vector<uint32_t>(3, white128));
        // Drawing a picture with alpha onto the target sets the target's alpha flag.
        EXPECT_EQ(ImageOf(t)->hasAlpha, 1);
        NamedNode* black = Layer("black", 3, 1, 0, Bgra(0, 0, 0, 255));
        BlitLayerCopy(p, black, 0, 0);
        // 255 weighted by 128 comes out as 127 in each colour channel, and the opaque alpha stays
        // 255.
        EXPECT_EQ(Pixels(black), std::vector<uint32_t>(3, Bgra(127, 127, 127, 255)));

        // Left of the target: the placed picture's first columns are skipped.
        NamedNode* row = Layer("row", 3, 1, 0, 0);
        // The row's pixels differ only in blue (1, 2 and 3), so the output shows which columns
        // were taken.
        std::copy_n(std::vector<uint32_t>{Bgra(1, 0, 0, 255), Bgra(2, 0, 0, 255), Bgra(3, 0, 0, 255)}.begin(), 3,
                    ImageOf(row)->pixels);
        NamedNode* wide = Layer("wide", 4, 1, 0, 0);
        // At x = -1 the first column is cut. Placed columns 1 and 2 land in target columns 0 and
        // 1, and target columns 2 and 3 keep their 0.
        BlitLayerCopy(row, wide, -1, 0);
        EXPECT_EQ(Pixels(wide), (std::vector<uint32_t>{Bgra(2, 0, 0, 255), Bgra(3, 0, 0, 255), 0, 0}));

        // Opacity 0: the copy leaves the target and its alpha flag; the blend still sets the flag.
        NamedNode* untouched = Layer("untouched", 3, 1, 21);
        const std::vector<uint32_t> before = Pixels(untouched);
        // p's opacity stays 0 for the rest of this path's checks.
        ImageOf(p)->opacity = 0;
        BlitLayerCopy(p, untouched, 0, 0);
        EXPECT_EQ(Pixels(untouched), before);
        EXPECT_EQ(ImageOf(untouched)->hasAlpha, 0);
        // At (5, 5) the picture lies wholly outside the 3 x 1 target, so nothing is drawn, yet the
        // flag turns to 1.
        BlitLayerBlend(p, untouched, 5, 5);
        EXPECT_EQ(ImageOf(untouched)->hasAlpha, 1);

        // The masks of a picture against itself: all transparent black, and the picture.
        NamedNode* picture = Layer("picture", 5, 3, 22);
        NamedNode* copy = Layer("copy", 5, 3, 22);
        BlitLayerVariantA(picture, copy, 0, 0);
        EXPECT_EQ(Pixels(copy), std::vector<uint32_t>(15, 0u));
        NamedNode* same = Layer("same", 5, 3, 22);
        BlitLayerVariantB(picture, same, 0, 0);
        EXPECT_EQ(Pixels(same), Pixels(picture));
        // Against another picture: A gives the placed pixels, B nothing.
        NamedNode* other = Layer("other", 5, 3, 23);
        BlitLayerVariantA(picture, other, 0, 0);
        EXPECT_EQ(Pixels(other), Pixels(picture));
        // After VariantA above, "copy" is all 0, while "same" holds the picture.
        BlitLayerVariantB(same, copy, 0, 0);
        EXPECT_EQ(Pixels(copy), std::vector<uint32_t>(15, 0u));

        // Weights of 255 and more give the second picture; 0 and below are the same near-first mix.
        NamedNode* q = Layer("q", 5, 3, 24);
        NamedNode* mix = Layer("mix", 5, 3, 25);
        // Both weights give Q exactly, so any weight of 255 or more acts the same.
        for (int32_t weight : {255, 1000}) {
            CrossFadeLayers(picture, q, mix, 0, 0, weight);
            EXPECT_EQ(Pixels(mix), Pixels(q)) << weight;
        }
        // Weight 0 still mixes some of Q in, so the result differs from the first picture.
        CrossFadeLayers(picture, q, mix, 0, 0, 0);
        const std::vector<uint32_t> weightZero = Pixels(mix);
        EXPECT_NE(weightZero, Pixels(picture));
        // A negative weight gives the same pixels as weight 0.
        CrossFadeLayers(picture, q, mix, 0, 0, -50);
        EXPECT_EQ(Pixels(mix), weightZero);
        DeleteLayerChildren(LayerTreeScope::W0());
    }
}

// P (6 x 4) at (-1, 1) on the 8 x 8 target shows its columns 1..5 and rows 0..3. Q (3 x 2) covers
// only P's columns 0..2 and rows 0..1. So only P's columns 1..2 in rows 0..1 change, at target
// columns 0..1 and rows 1..2.
TEST_F(LayerBlitTest, CrossFadeDrawsOnlyWhereTheSecondPictureReaches) {
    NamedNode* p = Layer("p", 6, 4, 31);
    NamedNode* q = Layer("q", 3, 2, 32);  // smaller than P
    NamedNode* t = Layer("t", 8, 8, 33);
    const std::vector<uint32_t> before = Pixels(t);
    // A weight of 300, like any weight of 255 or more, writes Q's pixels unmixed.
    ASSERT_EQ(CrossFadeLayers(p, q, t, -1, 1, 300), 0);
    // Q is read at P's positions: P's columns 1..2 and rows 0..1 are all it covers.
    std::vector<uint32_t> want = before;
    for (int y = 0; y < 2; ++y)
        for (int x = 1; x < 3; ++x) want[(1 + y) * 8 + (x - 1)] = ImageOf(q)->pixels[y * 3 + x];
    EXPECT_EQ(Pixels(t), want);
}

// Nothing here sets up a present device, so the capture returns 0 and leaves the layer's buffer
// and pixels as they were.
TEST_F(LayerBlitTest, WithoutADeviceTheCaptureKeepsThePicture) {
    NamedNode* layer = Layer("shot", 4, 3, 41);
    // The buffer address is kept to show that no other buffer was put in place.
    const uint32_t* pixels = ImageOf(layer)->pixels;
    const std::vector<uint32_t> before = Pixels(layer);
    EXPECT_EQ(CaptureScreenToLayer(layer), 0);
    EXPECT_EQ(ImageOf(layer)->pixels, pixels);
    EXPECT_EQ(Pixels(layer), before);
}

TEST_F(LayerBlitTest, WithADeviceTheCaptureDrawsTheSpritesTilesAndReadsTheWindowSizedPictureBack) {
    HeadlessHost host;
    Host* savedHost = g_Host;
    // The headless host replaces g_Host for this test, and the saved host is put back at the end.
    g_Host = &host;
    auto d3d = std::make_unique<presenttest::Direct3DScope>();
    ASSERT_TRUE(d3d->made);
    HeadlessPresentDevice& device = d3d->device;
    WindowRecord main{};
    main.width = 5;
    main.height = 2;
    // A 5 x 2 window record in slot 0 gives the size the capture is expected to read back.
    g_WindowRecords[0] = &main;

    NamedNode* picture = Layer("picture", 4, 3, 51);
    NamedNode* shot = Layer("shot", 4, 3, 52);
    // Pasting the picture onto the shot layer creates exactly one texture, whose first four texels
    // are the picture's top row.
    ASSERT_EQ(PasteSprite(picture, shot), 0);
    ASSERT_EQ(device.textures.size(), 1u);
    EXPECT_EQ(std::vector<uint32_t>(device.textures[0]->pixels.begin(), device.textures[0]->pixels.begin() + 4),
              std::vector<uint32_t>(ImageOf(picture)->pixels, ImageOf(picture)->pixels + 4));
    // What the device drew, as it reads back.
    device.backBufferWidth = 5;
    device.backBufferHeight = 2;
    // Ten values fill the 5 x 2 back buffer, so the read-back can be matched pixel for pixel.
    device.backBuffer = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Calls from the paste are cleared, so the count below covers only the capture.
    host.calls.clear();
    EXPECT_EQ(CaptureScreenToLayer(shot), 0);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "DrawQuad"), 1);
    // The shot layer takes the window's 5 x 2 size instead of keeping its 4 x 3.
    EXPECT_EQ(ImageOf(shot)->width, 5);
    EXPECT_EQ(ImageOf(shot)->height, 2);
    EXPECT_EQ(Pixels(shot), device.backBuffer);
    // A layer that goes takes its tiles with it.
    FreeLayer(shot);
    EXPECT_TRUE(device.textures.empty());

    // Teardown runs in reverse order: the window record is cleared, the device scope is destroyed
    // while the headless host is still installed, then the saved host returns.
    g_WindowRecords[0] = nullptr;
    d3d.reset();
    g_Host = savedHost;
}

}  // namespace
