// The image command in compiled scripts: which flag runs, the area, the extra layers, the font
// slot and the text, and the refusals by number.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "display/pixels/pixel_reference.h"
#include "display/pixels/pixel_test_support.h"
#include "engine/base/error_codes.h"
#include "layers/image/image_geometry.h"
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

// ---- The operations' pictures as a script gets them ----

// The placed picture P (4 x 3) at a placement that reaches past each edge of the target T (6 x 5)
// or lies outside it: every drawing changes T only where P covers it, each row of that part as
// the reference rows compute it.
TEST_F(ImageOpTest, DrawingsPlacedPastTheTargetsEdges) {
    ScopedPixelPath path({PixelSet::kPlain, PixelCode::kC});
    constexpr int kWp = 4, kHp = 3, kWt = 6, kHt = 5;
    constexpr int32_t kOpacityP = 200, kOpacityT = 180, kWeight = 100;
    using Row = std::function<void(uint8_t* t, const uint8_t* p, const uint8_t* q, size_t bytes)>;
    auto masks = [](bool equalKeeps) {
        return Row([equalKeeps](uint8_t* t, const uint8_t* p, const uint8_t*, size_t bytes) {
            auto* d = reinterpret_cast<uint32_t*>(t);
            const auto* s = reinterpret_cast<const uint32_t*>(p);
            for (size_t i = 0; i < bytes / 4; ++i) d[i] = (d[i] == s[i]) == equalKeeps ? s[i] : 0u;
        });
    };
    struct Op {
        const char* script;
        Row row;
        bool palette;  // pictures of two colours, so that the masks meet equal pixels
    };
    const Op ops[] = {
        {"second=\"t\" paste",
         [](uint8_t* t, const uint8_t* p, const uint8_t*, size_t n) { ref::AlphaOverSrcOpacity(t, p, kOpacityP, n); },
         false},
        {"second=\"t\" blend",
         [](uint8_t* t, const uint8_t* p, const uint8_t*, size_t n) {
             ref::AlphaOverBothOpacity(t, p, kOpacityT, kOpacityP, n);
         },
         false},
        {"second=\"q\" third=\"t\" crossfade value=100",
         [](uint8_t* t, const uint8_t* p, const uint8_t* q, size_t n) {
             ref::CrossFadeRows(PixelSet::kPlain, t, p, q, kWeight + 1, n);
         },
         false},
        {"second=\"t\" diffmask", masks(false), true},
        {"second=\"t\" samemask", masks(true), true},
    };
    struct Place {
        int x, y;
    };
    const Place places[] = {{-2, -1}, {4, 3}, {-3, 3}, {5, -2}, {2, 1}, {6, 0}, {-4, 2}, {1, 5}, {0, -3}};
    uint32_t seed = 100;
    for (const Op& op : ops) {
        for (Place at : places) {
            const std::string script = "layerop path=\"p\" " + std::string(op.script) + " left=" + std::to_string(at.x) +
                                       " top=" + std::to_string(at.y) + "\n";
            SCOPED_TRACE(script);
            NamedNode* p = Picture("p", kWp, kHp, ++seed);
            NamedNode* q = Picture("q", kWp, kHp, ++seed);
            NamedNode* t = Picture("t", kWt, kHt, ++seed);
            if (op.palette)
                for (NamedNode* n : {p, t})
                    for (size_t i = 0; i < Pixels(n).size(); ++i)
                        ImageOf(n)->pixels[i] = ImageOf(n)->pixels[i] & 1 ? 0x80FF0000u : 0x11223344u;
            ImageOf(p)->opacity = kOpacityP;
            ImageOf(t)->opacity = kOpacityT;
            const std::vector<uint32_t> first = Pixels(p);
            std::vector<uint32_t> want = Pixels(t);
            const std::vector<uint32_t> second = Pixels(q);
            // The part of T that P covers, row by row from its left edge.
            const int left = std::max(at.x, 0), right = std::min(at.x + kWp, kWt);
            const int top = std::max(at.y, 0), bottom = std::min(at.y + kHp, kHt);
            for (int y = top; y < bottom && left < right; ++y) {
                const size_t from = static_cast<size_t>(y - at.y) * kWp + (left - at.x);
                op.row(reinterpret_cast<uint8_t*>(&want[static_cast<size_t>(y) * kWt + left]),
                       reinterpret_cast<const uint8_t*>(&first[from]), reinterpret_cast<const uint8_t*>(&second[from]),
                       static_cast<size_t>(right - left) * 4);
            }
            ASSERT_EQ(Script(script), 0u);
            EXPECT_EQ(Pixels(t), want);
            EXPECT_EQ(Pixels(p), first);
            EXPECT_EQ(ImageOf(t)->hasAlpha, 1);
            DeleteLayerChildren(LayerTreeScope::W0());
        }
    }
}

// Margins not given: 0 for the left and top, but the width - 1 and height - 1 of the picture for
// the right and bottom.
TEST_F(ImageOpTest, CanvasMarginsThatAreNotGiven) {
    struct Case {
        const char* margins;
        int w, h;  // the new size, from 5 x 4
        int x, y;  // where the old corner lands
    };
    const Case cases[] = {
        {"left=2 top=1", 2 + 5 + 4, 1 + 4 + 3, 2, 1},
        {"right=-1 bottom=-2", 4, 2, 0, 0},
        {"", 9, 7, 0, 0},
        {"left=-1 top=-1 right=0 bottom=0", 4, 3, -1, -1},
    };
    for (const Case& c : cases) {
        for (bool second : {false, true}) {
            const std::string script =
                std::string("layerop path=\"a\" ") + (second ? "second=\"b\" " : "") + "canvas " + c.margins + "\n";
            SCOPED_TRACE(script);
            NamedNode* a = Picture("a", 5, 4, 18);
            const std::vector<uint32_t> before = Pixels(a);
            ASSERT_EQ(Script(script), 0u);
            NamedNode* result = second ? LayerTreeScope::Find("W0/b") : a;
            ASSERT_EQ(ImageOf(result)->width, c.w);
            ASSERT_EQ(ImageOf(result)->height, c.h);
            EXPECT_EQ(Pixels(result), layertest::OnCanvas(before, 5, 4, c.w, c.h, c.x, c.y, kTransparentColour));
            if (second) {
                EXPECT_EQ(Pixels(a), before);
            }
            DeleteLayerChildren(LayerTreeScope::W0());
        }
    }
}

// Each resampling flag hands the resampler the area and size in hundredths, given or taken from
// the pixel arguments and their defaults, and its method.
TEST_F(ImageOpTest, ResamplingFlagsPassTheirAreaSizeAndMethod) {
    constexpr int kW = 30, kH = 20;
    struct Case {
        const char* flags;
        int32_t x0, y0, x1, y1, width, height;  // hundredths
        uint8_t method;
    };
    const Case cases[] = {
        {"scale width=7 height=5", 0, 0, 2900, 1900, 700, 500, kResampleNearest},
        {"scale left=2 top=3 right=20 bottom=15 width=9 height=6", 200, 300, 2000, 1500, 900, 600, kResampleNearest},
        {"scale width=4 height=3 width100=850 height100=250", 0, 0, 2900, 1900, 850, 250, kResampleNearest},
        {"scale_smooth=1 width100=2300 height100=3700", 0, 0, 2900, 1900, 2300, 3700, kResampleSmooth},
        {"scale_smooth=1 left100=250 top100=150 right100=2750 bottom100=1875 width100=2350 height100=1250", 250, 150,
         2750, 1875, 2350, 1250, kResampleSmooth},
        {"scale_smooth=1 left=1 top=2 width100=1000 height100=800", 100, 200, 2900, 1900, 1000, 800, kResampleSmooth},
        {"scale_cubic=1 width=45 height=31", 0, 0, 2900, 1900, 4500, 3100, kResampleCubic},
        {"scale_reduce=1 width=12 height=8", 0, 0, 2900, 1900, 1200, 800, kResampleBilinear},
        {"scale_reduce=2 left=4 right=27 width=6 height=5", 400, 0, 2700, 1900, 600, 500, kResamplePoint4x2},
        {"scale_reduce=3 width=15 height=10", 0, 0, 2900, 1900, 1500, 1000, kResamplePoint2x2},
        {"scale_reduce=4 width=10 height=6", 0, 0, 2900, 1900, 1000, 600, kResampleBox},
        {"scale_lanczos=1 left=-3 top=2 right=25 bottom=19 width=17 height=11", -300, 200, 2500, 1900, 1700, 1100,
         kResampleLanczos2},
    };
    for (const Case& c : cases) {
        for (bool second : {true, false}) {
            const std::string script =
                std::string("layerop path=\"a\" ") + (second ? "second=\"b\" " : "") + c.flags + "\n";
            SCOPED_TRACE(script);
            NamedNode* a = Picture("a", kW, kH, 19);
            NamedNode* expected = Picture("expected", 1, 1, 20);
            ASSERT_EQ(ResampleLayer(a, expected, c.x0, c.y0, c.x1, c.y1, c.width, c.height, 1, c.method), 0);
            const std::vector<uint32_t> before = Pixels(a);
            ASSERT_EQ(Script(script), 0u);
            NamedNode* result = second ? LayerTreeScope::Find("W0/b") : a;
            EXPECT_EQ(ImageOf(result)->width, c.width / 100);
            EXPECT_EQ(ImageOf(result)->height, c.height / 100);
            EXPECT_EQ(Pixels(result), Pixels(expected));
            if (second) {
                EXPECT_EQ(Pixels(a), before);
            }
            DeleteLayerChildren(LayerTreeScope::W0());
        }
    }
}

// The turn of a w x h picture by the formulas alone: each destination pixel's source pixel, or
// -1 where nothing is written.
std::vector<int64_t> TurnedByTheFormulas(const std::vector<uint32_t>& src, int32_t w, int32_t h, int32_t angle,
                                         int method) {
    std::vector<int64_t> out(static_cast<size_t>(w) * h, -1);
    const int32_t a = angle % 360;
    if ((method != 11 && method != 12) || a < 0) return out;
    if (a == 0 || a == 180) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                out[y * w + x] = a == 0 ? src[y * w + x] : src[(h - 1 - y) * w + (w - 1 - x)];
        return out;
    }
    const double theta = a * 3.1415926535 / 180, sn = std::sin(theta), cs = std::cos(theta);
    const int32_t s = static_cast<int32_t>(65536 * sn), c = static_cast<int32_t>(65536 * cs);
    const int32_t hw = w / 2, hh = h / 2;
    struct K {
        int32_t x, y;
    };
    auto turned = [&](int32_t x, int32_t y) {
        return K{static_cast<int32_t>(hw + (x - hw) * cs - (y - hh) * sn),
                 static_cast<int32_t>(hh + (x - hw) * sn + (y - hh) * cs)};
    };
    const K k0 = turned(0, 0), k1 = turned(w - 1, 0), k2 = turned(0, h - 1), k3 = turned(w - 1, h - 1);
    const bool right = a == 90 || a == 270;
    for (int32_t y = 0; y < h; ++y) {
        auto F = [&](K k) { return k.x + ((h - k.y - y) * -s) / c; };
        auto G = [&](K k) { return k.x + ((h - k.y - y) * c) / s; };
        int32_t start, end;
        if (right) {
            start = w / 2 - h / 2;
            end = w / 2 + h / 2;
        } else {
            if (a < 90) start = std::max(F(k0), G(k3)), end = std::min(G(k0), F(k3));
            else if (a < 180) start = std::max(F(k1), G(k2)), end = std::min(G(k1), F(k2));
            else if (a < 270) start = std::max(G(k0), F(k3)), end = std::min(F(k0), G(k3));
            else start = std::max(G(k1), F(k2)), end = std::min(F(k1), G(k2));
            start += method == 11 ? 2 : 1;
            end += method == 11 ? 1 : 0;
        }
        if (start < 0) start = 0;
        if (end >= w) end = w - 1;
        if (method == 11 || right) {
            for (int32_t x = 0; x < std::min(start, w); ++x) out[y * w + x] = 0;
            for (int32_t x = std::max(start, end); x < w; ++x) out[y * w + x] = 0;
        }
        const bool towardZero = method == 12 && !right;
        for (int32_t x = start; x < end; ++x) {
            const int32_t u = (hw << 16) + c * (x - hw) - s * (y - hh);
            const int32_t v = (hh << 16) + s * (x - hw) + c * (y - hh);
            const int32_t col = towardZero ? u / 65536 : u >> 16, row = towardZero ? v / 65536 : v >> 16;
            if (col >= 0 && col < w && row >= 0 && row < h) out[y * w + x] = src[row * w + col];
        }
    }
    return out;
}

// Turns by angles that are not right angles, into a second picture of the same size (where what
// is not written keeps its old pixels) and into the picture itself (a new, clear one).
TEST_F(ImageOpTest, TurnsFollowTheFormulasPixelByPixel) {
    constexpr uint32_t kMarker = 0x5A5A5A5Au;
    struct Size {
        int32_t w, h;
    };
    for (Size size : {Size{23, 14}, Size{16, 16}, Size{9, 20}}) {
        for (int32_t angle : {30, 1, 89, 135, 200, 269, 300, 359, 390, -330}) {
            for (int method : {1, 2}) {
                for (bool second : {true, false}) {
                    const std::string script = "layerop path=\"a\" " + std::string(second ? "second=\"b\" " : "") +
                                               "rotate=" + std::to_string(method) + " value=" + std::to_string(angle) +
                                               "\n";
                    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " " + script);
                    NamedNode* a = Picture("a", size.w, size.h, 21);
                    NamedNode* b = LayerTreeScope::Plain("W0/b", 1, size.w, size.h, kMarker);
                    const std::vector<int64_t> want =
                        TurnedByTheFormulas(Pixels(a), size.w, size.h, angle, 10 + method);
                    ASSERT_EQ(Script(script), 0u);
                    NamedNode* result = second ? b : a;
                    const uint32_t unwritten = second ? kMarker : 0u;
                    ASSERT_EQ(ImageOf(result)->width, size.w);
                    ASSERT_EQ(ImageOf(result)->height, size.h);
                    for (int32_t y = 0; y < size.h; ++y)
                        for (int32_t x = 0; x < size.w; ++x) {
                            const int64_t e = want[y * size.w + x];
                            ASSERT_EQ(Pixel(result, x, y), e < 0 ? unwritten : static_cast<uint32_t>(e))
                                << x << "," << y;
                        }
                    EXPECT_EQ(ImageOf(result)->hasAlpha, 1);
                    DeleteLayerChildren(LayerTreeScope::W0());
                }
            }
        }
    }
}

}  // namespace
}  // namespace texttest
