// The image command in compiled scripts: which flag runs, the area, the extra layers, the font
// slot and the text, and the refusals by number.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "display/pixels/pixel_test_support.h"
#include "engine/base/error_codes.h"
#include "layers/image/image_load.h"
#include "layers/image/pixel_filters.h"
#include "tests/unit/layers/text/text_fixture.h"

namespace texttest {
namespace {

using layertest::Pixels;

class ImageOpTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        RunnablePaths();
    }
    // Runs `body` to its end; the code of the error it reported (0 for none).
    uint32_t Script(const std::string& body) {
        StartProject({{"main.vks", "*SYSTEM_START\n" + body + "endprogram\n"}});
        TagCodes({kErrArgOutOfRange, kErrImageSizeInvalid, kErrAreaWithSwap, kErrAreaWithRotate, kErrAreaWithMosaic,
                  kErrAreaWithScatter, kErrExtraLayerIsGroup, kErrCopyNeedsSecondLayer, kErrSwapNeedsSecondLayer,
                  kErrDrawNeedsSecondLayer, kErrGroupNotFound});
        Passes(2);
        return LastCode();
    }
    // "W0/<name>": w x h of random pixels.
    static NamedNode* Picture(const char* name, int32_t w, int32_t h, uint32_t seed, int64_t priority = 1) {
        NamedNode* node = LayerTreeScope::Plain((std::string("W0/") + name).c_str(), priority, w, h);
        std::mt19937 random(seed);
        for (int i = 0; i < w * h; ++i) ImageOf(node)->pixels[i] = random();
        return node;
    }
    static std::vector<uint32_t> Negated(std::vector<uint32_t> pixels) {
        for (uint32_t& p : pixels) p ^= 0x00FFFFFFu;
        return pixels;
    }
};

TEST_F(ImageOpTest, AFilterOverAnAreaCropsTheLayerInPlace) {
    NamedNode* a = Picture("a", 30, 20, 1);
    ImageOf(a)->x = 7;
    ImageOf(a)->y = -4;
    const std::vector<uint32_t> before = Pixels(a);
    ASSERT_EQ(Script("layerop path=\"a\" negate left=10 top=5 right=19 bottom=9\n"), 0u);
    const LayerImage* image = ImageOf(a);
    EXPECT_EQ(image->width, 10);
    EXPECT_EQ(image->height, 5);
    EXPECT_EQ(image->x, 7);
    EXPECT_EQ(image->y, -4);
    std::vector<uint32_t> area;
    for (int y = 5; y <= 9; ++y)
        for (int x = 10; x <= 19; ++x) area.push_back(before[y * 30 + x]);
    EXPECT_EQ(Pixels(a), Negated(area));

    // Area values beyond the picture are clamped into it.
    ASSERT_EQ(Script("layerop path=\"a\" negate left=-5 top=3 right=99 bottom=99\n"), 0u);
    EXPECT_EQ(ImageOf(a)->width, 10);
    EXPECT_EQ(ImageOf(a)->height, 2);
}

TEST_F(ImageOpTest, OnlyTheFirstFlagInTheTablesOrderRuns) {
    NamedNode* a = Picture("a", 4, 3, 2);
    const std::vector<uint32_t> before = Pixels(a);
    // Negate comes after brightness in the table, whatever the script's order: brightness 128 alone
    // changes nothing.
    ASSERT_EQ(Script("layerop path=\"a\" negate brightness value=128\n"), 0u);
    EXPECT_EQ(Pixels(a), before);
    // Saturation comes before both; 128 changes nothing either.
    ASSERT_EQ(Script("layerop path=\"a\" negate saturation value=128 blur\n"), 0u);
    EXPECT_EQ(Pixels(a), before);
    ASSERT_EQ(Script("layerop path=\"a\" copy negate\n"), 0u);
    EXPECT_EQ(Pixels(a), Negated(before));
}

TEST_F(ImageOpTest, ExtraLayersAreMadeWhenMissingAndTakeTheResult) {
    NamedNode* a = Picture("a", 5, 4, 3);
    const std::vector<uint32_t> before = Pixels(a);
    ASSERT_EQ(Script("layerop path=\"a\" second=\"b\" negate left=1 right=3\n"), 0u);
    NamedNode* b = LayerTreeScope::Find("W0/b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->sortKey, 1);
    EXPECT_EQ(Pixels(a), before);
    EXPECT_EQ(ImageOf(b)->width, 3);
    EXPECT_EQ(ImageOf(b)->height, 4);
    EXPECT_EQ(ImageOf(b)->pixels[0], before[1] ^ 0x00FFFFFFu);

    // The third layer alone counts two: the second is the nameless layer of the directory.
    ASSERT_EQ(Script("layerop path=\"a\" third=\"c\" copy\n"), 0u);
    EXPECT_NE(LayerTreeScope::Find("W0/c"), nullptr);
    NamedNode* nameless = FindNodeByPath(g_LayerRoot, "W0/", 0);
    ASSERT_NE(nameless, nullptr);
    EXPECT_EQ(Pixels(nameless), before);

    // The cross-fade draws into the third layer.
    NamedNode* q = Picture("q", 5, 4, 4);
    NamedNode* t = Picture("t", 5, 4, 5);
    ASSERT_EQ(Script("layerop path=\"a\" second=\"q\" third=\"t\" crossfade value=255\n"), 0u);
    EXPECT_EQ(Pixels(t), Pixels(q));
    EXPECT_EQ(Pixels(a), before);
}

TEST_F(ImageOpTest, RefusalsByNumberChangeNothing) {
    struct Case {
        const char* script;
        uint32_t code;
    };
    const Case cases[] = {
        {"layerop path=\"a\" rotate value=90 left=0\n", kErrAreaWithRotate},
        {"layerop path=\"a\" mosaic top=1\n", kErrAreaWithMosaic},
        {"layerop path=\"a\" scatter value=4 bottom=2\n", kErrAreaWithScatter},
        {"layerop path=\"a\" second=\"b\" swap right=1\n", kErrAreaWithSwap},
        {"layerop path=\"a\" copy_layer\n", kErrCopyNeedsSecondLayer},
        {"layerop path=\"a\" copy\n", kErrCopyNeedsSecondLayer},
        {"layerop path=\"a\" swap_all\n", kErrSwapNeedsSecondLayer},
        {"layerop path=\"a\" paste\n", kErrDrawNeedsSecondLayer},
        {"layerop path=\"a\" crossfade value=9\n", kErrDrawNeedsSecondLayer},
        {"layerop path=\"a\" samemask\n", kErrDrawNeedsSecondLayer},
        {"layerop path=\"a\" sprite\n", kErrDrawNeedsSecondLayer},
        {"layerop path=\"a\" second=\"g/\" negate\n", kErrExtraLayerIsGroup},
        {"layerop path=\"a\" third=\"x/y\" negate\n", kErrGroupNotFound},
        {"layerop path=\"a\" brightness value=257\n", kErrArgOutOfRange},
        {"layerop path=\"a\" brightness value=-1\n", kErrArgOutOfRange},
        {"layerop path=\"a\" balance value=0x1000000\n", kErrArgOutOfRange},
        {"layerop path=\"a\" flip value=2\n", kErrArgOutOfRange},
        {"layerop path=\"a\" trim value=16\n", kErrArgOutOfRange},
        {"layerop path=\"a\" scale width=0 height=5\n", kErrArgOutOfRange},
        {"layerop path=\"a\" scale_cubic width=4 height=8193\n", kErrArgOutOfRange},
        {"layerop path=\"a\" scale_smooth width100=99 height100=500\n", kErrArgOutOfRange},
        {"layerop path=\"a\" negate left=3 right=1\n", kErrImageSizeInvalid},
        {"layerop path=\"a\" blur top=3 bottom=0\n", kErrImageSizeInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        NamedNode* a = Picture("a", 5, 4, 6);
        const std::vector<uint32_t> before = Pixels(a);
        EXPECT_EQ(Script(c.script), c.code);
        EXPECT_EQ(Pixels(a), before);
        DeleteLayerChildren(LayerTreeScope::W0());
    }
    // A missing first layer is no error and makes nothing.
    EXPECT_EQ(Script("layerop path=\"none\" second=\"b\" negate\n"), 0u);
    EXPECT_EQ(LayerTreeScope::Find("W0/b"), nullptr);
}

// A picture size that cannot be made is reported with the name of the layer that would get it.
TEST_F(ImageOpTest, ASizeBeyondTheLimitNamesTheLayer) {
    struct Case {
        const char* script;
        const char* named;
    };
    for (const Case& c : {Case{"layerop path=\"a\" canvas left=8200 top=0 right=0 bottom=0\n", "a"},
                          Case{"layerop path=\"a\" second=\"b\" canvas left=0 top=0 right=0 bottom=8200\n", "b"}}) {
        SCOPED_TRACE(c.script);
        NamedNode* a = Picture("a", 5, 4, 16);
        const std::vector<uint32_t> before = Pixels(a);
        ASSERT_EQ(Script(c.script), kErrImageSizeInvalid);
        EXPECT_TRUE(host.errorDialogs.back().ends_with(std::string(">> ") + c.named)) << host.errorDialogs.back();
        EXPECT_EQ(Pixels(a), before);
        DeleteLayerChildren(LayerTreeScope::W0());
    }
}

TEST_F(ImageOpTest, SwapExchangesTheTwoLayers) {
    NamedNode* a = Picture("a", 2, 2, 7, 3);
    NamedNode* b = Picture("b", 3, 1, 8, 9);
    ImageOf(a)->x = 11;
    ASSERT_EQ(Script("layerop path=\"a\" second=\"b\" swap\n"), 0u);
    EXPECT_STREQ(a->name, "b");
    EXPECT_EQ(a->sortKey, 9);
    EXPECT_EQ(ImageOf(b)->x, 11);
}

// A turn into a second picture of as many pixels draws into that picture's own pixels, which
// stay where nothing is drawn, in a buffer grown to the new shape's rule (the scalers read its
// spare row).
TEST_F(ImageOpTest, ATurnIntoAPictureOfAsManyPixelsHoldsTheNewShape) {
    Picture("a", 64, 2, 12);
    NamedNode* b = Picture("b", 2, 64, 13);
    const std::vector<uint32_t> before = Pixels(b);
    // A negative angle draws nothing.
    ASSERT_EQ(Script("layerop path=\"a\" second=\"b\" rotate=2 value=-30\n"), 0u);
    EXPECT_EQ(ImageOf(b)->width, 64);
    EXPECT_EQ(ImageOf(b)->height, 2);
    EXPECT_EQ(Pixels(b), before);
    ASSERT_GE(malloc_usable_size(ImageOf(b)->pixels), PictureBufferBytes(64, 2));

    DeleteLayerChildren(LayerTreeScope::W0());
    Picture("a", 64, 2, 14);
    b = Picture("b", 2, 64, 15);
    ASSERT_EQ(Script("layerop path=\"a\" second=\"b\" rotate=1 value=30\n"), 0u);
    ASSERT_GE(malloc_usable_size(ImageOf(b)->pixels), PictureBufferBytes(64, 2));
    ASSERT_EQ(Script("layerop path=\"b\" second=\"c\" scale_smooth=1 width100=3000 height100=500\n"), 0u);
    EXPECT_EQ(ImageOf(LayerTreeScope::Find("W0/c"))->width, 30);
}

// A group's name carries its kind: exchanging it with a plain layer's would have layers made under
// the plain one, lost when it goes. Refused, as a group named as the second layer is.
TEST_F(ImageOpTest, AGroupIsNotSwapped) {
    for (const char* flag : {"swap", "swap_all"}) {
        SCOPED_TRACE(flag);
        ASSERT_NE(CreateGroupLayer("W0/g", 6, 5, 2), nullptr);
        NamedNode* g = LayerTreeScope::Find("W0/g/");
        NamedNode* p = Picture("p", 2, 2, 17, 9);
        EXPECT_EQ(Script(std::string("layerop path=\"g/\" second=\"p\" ") + flag + "\n"), kErrExtraLayerIsGroup);
        EXPECT_EQ(LayerTreeScope::Find("W0/g/"), g);
        EXPECT_EQ(LayerTreeScope::Find("W0/p"), p);
        EXPECT_EQ(p->sortKey, 9);
        // The group still holds what is made under it, and goes with it.
        ASSERT_EQ(Script("layer path=\"g/w/\" width=4 height=4 priority=1\n"
                         "layer path=\"g/w/x\" file=\"\" priority=1\n"
                         "deletelayer path=\"g/\"\n"),
                  0u);
        EXPECT_EQ(LayerTreeScope::Find("W0/g/"), nullptr);
        EXPECT_EQ(LayerTreeScope::W0()->firstChild, p);
        EXPECT_EQ(LayerTreeScope::W0()->childCount, 1u);
        EXPECT_EQ(p->firstChild, nullptr);
        DeleteLayerChildren(LayerTreeScope::W0());
    }
}

// The group's picture is recomposed before the operation reads it, with the calling thread and
// with one or two render workers.
TEST_F(ImageOpTest, AGroupIsRecomposedFirst) {
    for (int workers : {0, 1, 2}) {
        SCOPED_TRACE(workers);
        TestWorkers pool;
        if (workers) pool.Start(static_cast<uint8_t>(workers));
        ASSERT_NE(CreateGroupLayer("W0/g", 6, 5, 2), nullptr);
        NamedNode* child = Picture("g/c", 4, 3, 9);
        for (int i = 0; i < 12; ++i) ImageOf(child)->pixels[i] |= 0xFF000000u;
        ImageOf(child)->x = 1;
        ImageOf(child)->y = 2;
        ASSERT_EQ(Script("layerop path=\"g/\" second=\"copy\" copy\n"), 0u);
        NamedNode* copy = LayerTreeScope::Find("W0/copy");
        ASSERT_NE(copy, nullptr);
        const std::vector<uint32_t> got = Pixels(copy);
        ASSERT_EQ(got.size(), 30u);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool inside = x >= 1 && x < 5 && y >= 2;
                EXPECT_EQ(got[y * 6 + x], inside ? ImageOf(child)->pixels[(y - 2) * 4 + x - 1] : 0u) << x << "," << y;
            }
        DeleteLayerChildren(LayerTreeScope::W0());
    }
}

TEST_F(ImageOpTest, TextIsDrawnFromTheAreasCornerInTheChosenSlot) {
    NamedNode* a = LayerTreeScope::Plain("W0/a", 1, 30, 12, 0);
    ASSERT_EQ(Script("setfont slot=2 width=8 height=8 top_colour=0x00FF00 bottom_colour=0x00FF00 option=1 antialias=0\n"
                     "layerop path=\"a\" font=2 drawtext text=\"あAい\" left=2 top=3\n"),
              0u);
    EXPECT_EQ(device().drawn, (std::vector<std::string>{"あ", "A", "い"}));
    // あ 8 wide, A half of it (its ink the left half of that), い after them.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool ink = y >= 3 && y < 11 && x >= 2 && x < 22;
            EXPECT_EQ(Pixel(a, x, y), ink ? 0xFF00FF00u : 0u) << x << "," << y;
        }
    EXPECT_EQ(g_CurrentFontSlot, 0);
    EXPECT_EQ(Script("layerop path=\"a\" drawtext\n"), 0u);  // no text: the command fails quietly
}

TEST_F(ImageOpTest, TheFontSlotStaysOnlyForALaterOperation) {
    NamedNode* a = Picture("a", 4, 4, 10);
    Picture("b", 4, 4, 11);
    struct Case {
        const char* script;
        int32_t slot;
        uint32_t code;
    };
    const Case cases[] = {
        {"layerop path=\"a\" font=3\n", 0, 0},
        {"layerop path=\"a\" font=3 drawtext text=\"A\"\n", 0, 0},
        {"layerop path=\"a\" font=3 negate\n", 5, 0},           // negate comes first: no slot is chosen
        {"layerop path=\"a\" second=\"b\" font=3 paste\n", 3, 0},  // the paste comes after the font
        {"layerop path=\"a\"\n", 0, 0},
        // A missing first layer ends the command before any flag; so does a failure.
        {"layerop path=\"none\" font=3\n", 5, 0},
        {"layerop path=\"a\" font=3 drawtext\n", 3, 0},
        {"layerop path=\"a\" font=3 paste\n", 3, kErrDrawNeedsSecondLayer},
        {"layerop path=\"a\" font=3 brightness value=300\n", 5, kErrArgOutOfRange},
        {"layerop path=\"a\" second=\"x/b\" font=3\n", 5, kErrGroupNotFound},
    };
    // 5 stands for whatever slot was current: an operation that ends the command before the font
    // flag leaves it.
    for (const Case& c : cases) {
        g_CurrentFontSlot = 5;
        EXPECT_EQ(Script(c.script), c.code) << c.script;
        EXPECT_EQ(g_CurrentFontSlot, c.slot) << c.script;
    }
    g_CurrentFontSlot = 0;
    (void)a;
}

}  // namespace
}  // namespace texttest
