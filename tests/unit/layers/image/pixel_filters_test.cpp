// The image command's filters on small pictures: each kernel's formula on chosen pixels, the
// geometry of the area, where the result goes, and what a failure leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/pixels/pixel_test_support.h"
#include "engine/base/error_codes.h"
#include "engine/base/random.h"
#include "error_probe.h"
#include "failing_allocator.h"
#include "layers/image/pixel_filters.h"
#include "tests/unit/layers/layer_fixture.h"

namespace {

using layertest::ImageOf;
using layertest::LayerTreeScope;
using layertest::Bgra;
using layertest::Pixels;

// Raw 32-bit Mersenne Twister draws, so the alpha bytes are random too.
std::vector<uint32_t> RandomPixels(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> pixels(count);
    for (uint32_t& p : pixels) p = random();
    return pixels;
}

class PixelFilterTest : public testing::Test {
protected:
    // The probe watches the two error codes that are checked when a filter refuses; TearDown
    // clears it.
    void SetUp() override {
        RunnablePaths();
        probe.Install({kErrImageSizeInvalid, kErrFileOutOfMemory});
    }
    void TearDown() override { probe.Clear(); }

    // A layer "W0/<name>" of w x h with the given pixels.
    static NamedNode* Layer(const char* name, int32_t w, int32_t h, const std::vector<uint32_t>& pixels, uint8_t hasAlpha = 0) {
        // pixels should hold w * h values. Any pixels not covered keep what Plain gave them.
        NamedNode* node = LayerTreeScope::Plain((std::string("W0/") + name).c_str(), 1, w, h);
        std::copy(pixels.begin(), pixels.end(), ImageOf(node)->pixels);
        ImageOf(node)->hasAlpha = hasAlpha;
        return node;
    }
    // The filter over the whole picture of `from` into a fresh layer; its pixels.
    std::vector<uint32_t> Filtered(NamedNode* from, int32_t op, int32_t value, int32_t variant = 0) {
        // Each call makes a new 1 x 1 layer ("out0", "out1" and so on). The filter gives it the
        // area's size, as the results below show.
        NamedNode* out = Layer(("out" + std::to_string(outputs_++)).c_str(), 1, 1, {0});
        const LayerImage* f = ImageOf(from);
        // The area's right and bottom are inclusive, so width - 1 and height - 1 cover the whole
        // picture.
        EXPECT_EQ(ApplyPixelFilter(op, from, out, 0, 0, f->width - 1, f->height - 1, value, variant), 0);
        return Pixels(out);
    }

    LayerTreeScope tree{64, 48};
    ErrorProbe probe;
    // Counter that keeps each output layer's name unique within a test.
    int outputs_ = 0;
};

// Brightness 128, saturation 128 and balance 0x808080 are the neutral settings, and negating in
// place twice restores every pixel.
TEST_F(PixelFilterTest, NeutralValuesAndNegatingTwiceChangeNothing) {
    const std::vector<uint32_t> picture = RandomPixels(7 * 5, 1);
    NamedNode* a = Layer("a", 7, 5, picture);
    EXPECT_EQ(Filtered(a, kFilterBrightness, 128), picture);
    EXPECT_EQ(Filtered(a, kFilterSaturation, 128), picture);
    EXPECT_EQ(Filtered(a, kFilterColourBalance, 0x808080), picture);
    // A null second layer makes the filter work in place; columns 0..6 by rows 0..4 is the whole 7
    // x 5 picture.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(ApplyPixelFilter(kFilterNegate, a, nullptr, 0, 0, 6, 4, 0, 0), 0);
    EXPECT_EQ(Pixels(a), picture);
}

TEST_F(PixelFilterTest, EachKernelGivesItsFormulasPixel) {
    // In every case the alpha passes through. Balance takes red from bits 16..23 of the value,
    // green from 8..15 and blue from 0..7, and 0x80 leaves a channel as it is: 0x40 halves blue
    // 200 to 100, and green 0x00 sends green to 0. Brightness adds value - 128 and clamps, so 200
    // turns 10 into 82 and 0 turns 200 into 72. Threshold gives white or black, and 0 makes even
    // black white. Negate gives 255 minus each colour channel.
    struct Case {
        const char* what;
        int32_t op, value;
        uint32_t in, out;
    };
    // Saturation moves each channel from the grey (B + G + R) / 3 by value / 128 of its distance.
    // Grey 30 for (10, 20, 60) gives 20, 25, 45 at 64. Grey 150 for (100, 150, 200) gives 50, 150,
    // 250 at 256. For (10, 20, 61), 91 / 3 truncates to 30.
    const Case cases[] = {
        {"saturation 0: the grey (B+G+R)/3", kFilterSaturation, 0, Bgra(10, 20, 61, 77), Bgra(30, 30, 30, 77)},
        {"saturation 64: halfway", kFilterSaturation, 64, Bgra(10, 20, 60, 77), Bgra(20, 25, 45, 77)},
        {"saturation 256: twice the distance", kFilterSaturation, 256, Bgra(100, 150, 200, 9), Bgra(50, 150, 250, 9)},
        // B would go below 0 (k 109) and R above 255 (k 32): the smaller holds, shifted arithmetically.
        {"saturation 256: held at the edge", kFilterSaturation, 256, Bgra(60, 100, 230, 9), Bgra(42, 92, 255, 9)},
        {"saturation 256: a channel at 0 holds all", kFilterSaturation, 256, Bgra(0, 128, 255, 9), Bgra(0, 128, 255, 9)},
        {"sepia of white", kFilterSepia, 0, Bgra(255, 255, 255, 255), Bgra(210, 254, 255, 255)},
        {"sepia of black", kFilterSepia, 0, Bgra(0, 0, 0, 3), Bgra(0, 0, 17, 3)},
        {"balance 0xFF8080: red 0", kFilterColourBalance, 0xFF8080, Bgra(32, 64, 0, 128), Bgra(32, 64, 253, 128)},
        {"balance 0xFF8080: red 128", kFilterColourBalance, 0xFF8080, Bgra(32, 64, 128, 128), Bgra(32, 64, 254, 128)},
        {"balance 0xFF8080: red 255", kFilterColourBalance, 0xFF8080, Bgra(32, 64, 255, 128), Bgra(32, 64, 255, 128)},
        {"balance 0x800080: green to 0", kFilterColourBalance, 0x800080, Bgra(32, 200, 255, 1), Bgra(32, 0, 255, 1)},
        {"balance 0x808040: blue down", kFilterColourBalance, 0x808040, Bgra(200, 200, 200, 1), Bgra(100, 200, 200, 1)},
        {"brightness 200", kFilterBrightness, 200, Bgra(10, 200, 255, 5), Bgra(82, 255, 255, 5)},
        {"brightness 0", kFilterBrightness, 0, Bgra(10, 200, 255, 5), Bgra(0, 72, 127, 5)},
        {"threshold 128 below", kFilterThreshold, 128, Bgra(128, 128, 127, 6), Bgra(0, 0, 0, 6)},
        {"threshold 128 at", kFilterThreshold, 128, Bgra(128, 128, 128, 6), Bgra(255, 255, 255, 6)},
        {"threshold 0", kFilterThreshold, 0, Bgra(0, 0, 0, 6), Bgra(255, 255, 255, 6)},
        {"negate", kFilterNegate, 0, Bgra(1, 2, 3, 4), Bgra(254, 253, 252, 4)},
    };
    // Each case is a single pixel. The layers are deleted after each case, so "a" is made fresh.
    for (const Case& c : cases) {
        NamedNode* a = Layer("a", 1, 1, {c.in});
        EXPECT_EQ(Filtered(a, c.op, c.value), std::vector<uint32_t>{c.out}) << c.what;
        DeleteLayerChildren(LayerTreeScope::W0());
    }
}

TEST_F(PixelFilterTest, BlurAveragesWithinTheAreaOnly) {
    // 5 x 3, a bright column in the middle and a bright pixel left of the area.
    std::vector<uint32_t> picture(15, Bgra(0, 0, 0, 255));
    for (int y = 0; y < 3; ++y) picture[y * 5 + 2] = Bgra(255, 90, 30, 255);
    picture[1 * 5 + 0] = Bgra(255, 255, 255, 255);
    picture[1 * 5 + 3] = Bgra(0, 0, 0, 0);
    NamedNode* a = Layer("a", 5, 3, picture);
    NamedNode* out = Layer("out", 1, 1, {0});
    // The area is columns 1..4 and rows 0..2 with value 1, so the output is 4 x 3.
    ASSERT_EQ(ApplyPixelFilter(kFilterBlur, a, out, 1, 0, 4, 2, 1, 0), 0);
    // Columns 1..4 of the area: the bright column spreads over its neighbours a third each;
    // column 1 averages two columns (the picture's column 0 is outside).
    const uint32_t third = Bgra(85, 30, 10, 255), half = Bgra(127, 45, 15, 255);
    for (int y = 0; y < 3; ++y) {
        SCOPED_TRACE(y);
        const uint32_t* row = ImageOf(out)->pixels + y * 4;
        EXPECT_EQ(row[0], half);
        EXPECT_EQ(row[1], third);
        // Without alpha in the picture the alpha is the unblurred pixel's.
        EXPECT_EQ(row[2], y == 1 ? third & 0x00FFFFFFu : third);
        // Column 4 sees only black colours and keeps its own opaque alpha.
        EXPECT_EQ(row[3], Bgra(0, 0, 0, 255));
    }
    // With alpha all four channels are averaged.
    ImageOf(a)->hasAlpha = 1;
    // A two-pixel area (columns 3..4 of row 1) with value 0. Each result is the average of both
    // pixels, so alpha is (0 + 255) / 2 = 127.
    ASSERT_EQ(ApplyPixelFilter(kFilterBlur, a, out, 3, 1, 4, 1, 0, 0), 0);
    EXPECT_EQ(Pixels(out), (std::vector<uint32_t>{Bgra(0, 0, 0, 127), Bgra(0, 0, 0, 127)}));
}

// With value 30 over 100 columns the blocks are 20, 30, 30 and 20 wide, meeting at column 50.
TEST_F(PixelFilterTest, MosaicBlocksMeetAtTheMiddle) {
    // Blue is the column, green the column backwards: a block's average shows its columns.
    std::vector<uint32_t> picture(100);
    // Alpha also equals the column, and the check expects each pixel's alpha to stay unchanged.
    for (uint32_t x = 0; x < 100; ++x) picture[x] = Bgra(x, 99 - x, 7, x);
    NamedNode* a = Layer("a", 100, 1, picture);
    const std::vector<uint32_t> blocks = Filtered(a, kFilterMosaic, 30);
    struct Block {
        uint32_t first, last;
    };
    for (Block b : {Block{0, 19}, Block{20, 49}, Block{50, 79}, Block{80, 99}}) {
        // Sum of an arithmetic series. Block 20..49 has n = 30 and sum 1035, so blue is 1035 / 30
        // = 34 and green is (2970 - 1035) / 30 = 64, both truncated.
        const uint32_t n = b.last - b.first + 1, sum = (b.first + b.last) * n / 2;
        for (uint32_t x = b.first; x <= b.last; ++x)
            EXPECT_EQ(blocks[x], Bgra(sum / n, (99 * n - sum) / n, 7, x)) << x;
    }
    // Values 0 and 1 leave the picture as it was.
    for (int32_t small : {0, 1}) EXPECT_EQ(Filtered(a, kFilterMosaic, small), picture) << small;
}

TEST_F(PixelFilterTest, ScatterShufflesColoursByTheRuntimesSequence) {
    // One pass over 2 x 2: the forward block draws 41 (row 17: the bottom pair exchanged), the
    // backward one 18467 (row 11); the alphas stay in place.
    const uint32_t a = Bgra(1, 1, 1, 10), b = Bgra(2, 2, 2, 20), c = Bgra(3, 3, 3, 30), d = Bgra(4, 4, 4, 40);
    NamedNode* small = Layer("small", 2, 2, {a, b, c, d});
    // The shuffle draws from the runtime's random sequence, so seeding it fixes the result.
    SeedRuntimeRand(1);
    // b's and d's colours trade places while each keeps its own alpha; a and c stay put.
    EXPECT_EQ(Filtered(small, kFilterScatter, 2),
              (std::vector<uint32_t>{a, (d & 0xFFFFFF) | (b & 0xFF000000), c, (b & 0xFFFFFF) | (d & 0xFF000000)}));

    const std::vector<uint32_t> picture = RandomPixels(9 * 7, 2);
    NamedNode* big = Layer("big", 9, 7, picture);
    // Values 0 and 1 move nothing.
    for (int32_t v : {0, 1}) EXPECT_EQ(Filtered(big, kFilterScatter, v), picture) << v;
    SeedRuntimeRand(77);
    const std::vector<uint32_t> once = Filtered(big, kFilterScatter, 9);
    SeedRuntimeRand(77);
    // The same seed gives the same shuffle.
    EXPECT_EQ(Filtered(big, kFilterScatter, 9), once);
    // Only colours move: the same colours, every alpha where it was.
    auto colours = [](std::vector<uint32_t> p) {
        for (uint32_t& x : p) x &= 0xFFFFFF;
        std::sort(p.begin(), p.end());
        return p;
    };
    EXPECT_NE(once, picture);
    EXPECT_EQ(colours(once), colours(picture));
    for (size_t i = 0; i < picture.size(); ++i) ASSERT_EQ(once[i] >> 24, picture[i] >> 24) << i;
}

// The mirror and the flip of part of a picture show that part of the mirrored or flipped whole.
TEST_F(PixelFilterTest, MirrorAndFlipOfAnAreaShowThatAreaOfTheWholeTurned) {
    std::vector<uint32_t> picture(6 * 4);
    // Blue holds the column and green the row, so each output pixel names where it came from.
    for (uint32_t i = 0; i < picture.size(); ++i) picture[i] = Bgra(i % 6, i / 6, 0, 200);
    for (const TestPath& path : RunnablePaths()) {
        SCOPED_TRACE(PathName(path));
        ScopedPixelPath scope(path);
        NamedNode* a = Layer("a", 6, 4, picture);
        NamedNode* out = Layer("out", 1, 1, {0});
        // Mirror over columns 1..3 and rows 1..2. Column x of the mirrored 6-wide whole is column
        // 5 - x, so the area shows columns 4, 3 and 2.
        ASSERT_EQ(ApplyPixelFilter(kFilterMirror, a, out, 1, 1, 3, 2, 1, 0), 0);
        EXPECT_EQ(Pixels(out), (std::vector<uint32_t>{Bgra(4, 1, 0, 200), Bgra(3, 1, 0, 200), Bgra(2, 1, 0, 200),
                                                      Bgra(4, 2, 0, 200), Bgra(3, 2, 0, 200), Bgra(2, 2, 0, 200)}));
        // Flip over columns 1..3 and rows 0..1. Row y of the flipped 4-high whole is row 3 - y, so
        // the area shows rows 3 and 2.
        ASSERT_EQ(ApplyPixelFilter(kFilterFlip, a, out, 1, 0, 3, 1, 1, 0), 0);
        EXPECT_EQ(Pixels(out), (std::vector<uint32_t>{Bgra(1, 3, 0, 200), Bgra(2, 3, 0, 200), Bgra(3, 3, 0, 200),
                                                      Bgra(1, 2, 0, 200), Bgra(2, 2, 0, 200), Bgra(3, 2, 0, 200)}));
        DeleteLayerChildren(LayerTreeScope::W0());
    }
}

// The opaque-colour fill keeps the alpha flag. The other two fills clear it only for a whole-layer
// fill with alpha 0xFF and set it otherwise.
TEST_F(PixelFilterTest, FillsWriteTheirBytesAndDecideTheLayersAlpha) {
    struct Case {
        int32_t variant;
        uint32_t value;
        bool whole;
        uint8_t hasAlphaBefore, hasAlphaAfter;
        uint32_t pixel;  // from 0x11223344
    };
    // The opaque-colour fill writes the value's low 24 bits under alpha 0xFF. The alpha fill
    // changes only the alpha byte, with 0x1FF giving 0xFF. The pixel fill writes the value as it
    // stands.
    const Case cases[] = {
        {kFillOpaqueColour, 0x55AABBCC, true, 1, 1, 0xFFAABBCC},
        {kFillOpaqueColour, 0x55AABBCC, false, 0, 0, 0xFFAABBCC},
        {kFillAlpha, 0x1FF, true, 1, 0, 0xFF223344},
        {kFillAlpha, 0x1FF, false, 0, 1, 0xFF223344},
        {kFillAlpha, 0x80, true, 0, 1, 0x80223344},
        {kFillPixel, 0xFF010203, true, 1, 0, 0xFF010203},
        {kFillPixel, 0xFF010203, false, 0, 1, 0xFF010203},
        {kFillPixel, 0x00010203, true, 0, 1, 0x00010203},
    };
    for (const TestPath& path : RunnablePaths()) {
        ScopedPixelPath scope(path);
        for (const Case& c : cases) {
            SCOPED_TRACE(PathName(path) + " variant " + std::to_string(c.variant) + (c.whole ? " whole" : " part"));
            NamedNode* a = Layer("a", 7, 3, std::vector<uint32_t>(21, 0x11223344), c.hasAlphaBefore);
            // The partial fill covers columns 1..5 of all three rows, so columns 0 and 6 must keep
            // 0x11223344.
            const int32_t left = c.whole ? 0 : 1, right = c.whole ? 6 : 5;
            ASSERT_EQ(ApplyPixelFilter(kFilterFill, a, nullptr, left, 0, right, 2, static_cast<int32_t>(c.value), c.variant), 0);
            EXPECT_EQ(ImageOf(a)->hasAlpha, c.hasAlphaAfter);
            // Only the middle row is checked.
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(ImageOf(a)->pixels[7 + x], x >= left && x <= right ? c.pixel : 0x11223344u) << x;
            DeleteLayerChildren(LayerTreeScope::W0());
        }
    }
}

TEST_F(PixelFilterTest, AnAreaCropsTheLayerOrGoesIntoTheSecondLayer) {
    const std::vector<uint32_t> picture = RandomPixels(8 * 6, 3);
    // Bounds are inclusive and read in the 8-wide picture's row-major order.
    auto area = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
        std::vector<uint32_t> part;
        for (int32_t y = t; y <= b; ++y)
            for (int32_t x = l; x <= r; ++x) part.push_back(picture[y * 8 + x]);
        return part;
    };
    for (const TestPath& path : RunnablePaths()) {
        SCOPED_TRACE(PathName(path));
        ScopedPixelPath scope(path);
        // Without a second layer the layer keeps only the area, at its old place.
        NamedNode* a = Layer("a", 8, 6, picture, 1);
        ImageOf(a)->x = 5;
        // The area 2..6 by 1..3 leaves a 5 x 3 layer, and the layer's x stays 5.
        ASSERT_EQ(ApplyPixelFilter(kFilterCopy, a, nullptr, 2, 1, 6, 3, 0, 0), 0);
        EXPECT_EQ(ImageOf(a)->width, 5);
        EXPECT_EQ(ImageOf(a)->height, 3);
        EXPECT_EQ(ImageOf(a)->x, 5);
        EXPECT_EQ(Pixels(a), area(2, 1, 6, 3));

        // With one the first picture stays; the second takes the area, the alpha flag and, for a
        // copy of the layer, its display properties.
        NamedNode* first = Layer("first", 8, 6, picture, 1);
        LayerImage* f = ImageOf(first);
        f->opacity = 77;
        f->x = -3;
        f->blendMode = 5;
        std::strcpy(f->rulePath, "rule");
        NamedNode* second = Layer("second", 2, 2, {1, 2, 3, 4});
        // The area is the picture's last row, 8 x 1, and it replaces the second layer's 2 x 2
        // pixels.
        ASSERT_EQ(ApplyPixelFilter(kFilterCopyWithProperties, first, second, 0, 5, 7, 5, 0, 0), 0);
        EXPECT_EQ(Pixels(first), picture);
        EXPECT_EQ(Pixels(second), area(0, 5, 7, 5));
        const LayerImage* s = ImageOf(second);
        EXPECT_EQ(s->hasAlpha, 1);
        EXPECT_EQ(s->opacity, 77);
        EXPECT_EQ(s->x, -3);
        EXPECT_EQ(s->blendMode, 5);
        EXPECT_STREQ(s->rulePath, "rule");

        // Threshold and fill give the second layer the whole picture with the area changed; the
        // fill's alpha goes to the second layer only.
        ASSERT_EQ(ApplyPixelFilter(kFilterFill, first, second, 0, 0, 7, 5, static_cast<int32_t>(0xFF000000u), kFillPixel), 0);
        EXPECT_EQ(Pixels(second), std::vector<uint32_t>(48, 0xFF000000u));
        EXPECT_EQ(ImageOf(second)->hasAlpha, 0);
        EXPECT_EQ(f->hasAlpha, 1);
        // Threshold 256 on the single pixel (3, 2) blacks its colour, because no channel reaches
        // 256, and keeps its alpha.
        ASSERT_EQ(ApplyPixelFilter(kFilterThreshold, first, second, 3, 2, 3, 2, 256, 0), 0);
        std::vector<uint32_t> expected = picture;
        expected[2 * 8 + 3] &= 0xFF000000u;
        EXPECT_EQ(Pixels(second), expected);
        DeleteLayerChildren(LayerTreeScope::W0());
    }
}

// Each refused call must return -1 and report its error. Both layers' buffers, sizes and pixels
// must stay as they were.
TEST_F(PixelFilterTest, RefusedAreasAndMissingMemoryKeepEveryPicture) {
    const std::vector<uint32_t> picture = RandomPixels(6 * 4, 4);
    NamedNode* a = Layer("a", 6, 4, picture);
    NamedNode* out = Layer("out", 2, 1, {5, 6});
    const uint32_t* before = ImageOf(a)->pixels;
    struct Case {
        const char* what;
        int32_t op, left, top, right, bottom;
        size_t largest;
        long successes;
        uint32_t code;
    };
    // Right 6 is past the last column 5 of the 6-wide picture. A case's last three fields are the
    // FailingAllocator settings and the expected code; the area cases pass SIZE_MAX and -1.
    const Case cases[] = {
        {"inverted area", kFilterNegate, 4, 0, 3, 3, SIZE_MAX, -1, kErrImageSizeInvalid},
        {"inverted area in place", kFilterThreshold, 0, 3, 5, 2, SIZE_MAX, -1, kErrImageSizeInvalid},
        {"outside the picture", kFilterNegate, 0, 0, 6, 3, SIZE_MAX, -1, kErrImageSizeInvalid},
        {"no result buffer", kFilterNegate, 0, 0, 5, 3, 0, -1, kErrFileOutOfMemory},
        {"no blur rows", kFilterBlur, 0, 0, 5, 3, SIZE_MAX, 1, kErrFileOutOfMemory},
        {"no whole-picture copy for the second layer", kFilterFill, 0, 0, 5, 3, 0, -1, kErrFileOutOfMemory},
    };
    for (const Case& c : cases) {
        // A fill in place needs no memory.
        const bool inPlace = c.op == kFilterFill;
        // A fill in place is left out, so both rounds of a fill use the second layer.
        for (NamedNode* second : {inPlace ? out : nullptr, out}) {
            SCOPED_TRACE(std::string(c.what) + (second ? " into a second layer" : ""));
            // The probe is cleared first, so the code and text checked come from this call alone.
            probe.Clear();
            {
                // The inner scope ends the failing allocator before the checks, which build
                // vectors of their own.
                FailingAllocator failing(c.largest, c.successes);
                EXPECT_EQ(ApplyPixelFilter(c.op, a, second, c.left, c.top, c.right, c.bottom, 3, kFillPixel), -1);
            }
            // No memory has the engine's own text, which names the layer.
            if (c.code == kErrFileOutOfMemory)
                EXPECT_TRUE(probe.LastText() && probe.LastText()->find("メモリ不足のため[a]") != std::string::npos);
            else
                EXPECT_EQ(probe.LastCode(), c.code);
            // The same buffer address shows that nothing was swapped in.
            EXPECT_EQ(ImageOf(a)->pixels, before);
            EXPECT_EQ(ImageOf(a)->width, 6);
            EXPECT_EQ(Pixels(a), picture);
            EXPECT_EQ(Pixels(out), (std::vector<uint32_t>{5, 6}));
        }
    }
}

}  // namespace
