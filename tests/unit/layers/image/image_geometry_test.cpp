// Layer geometry: resampling by each method, turning, trimming and canvas changes on layer nodes,
// with exact pixels; every code of the cubic and Lanczos kernels against their model, the box
// filter on one and two workers, and failed allocations that keep the old picture.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "display/pixels/cpu_features.h"
#include "display/pixels/pixel_test_support.h"
#include "display/pixels/render_workers.h"
#include "display/pixels/resample_kernels.h"
#include "display/present/frame_scalers.h"
#include "display/present/present.h"
#include "engine/base/error_codes.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/user_settings_values.h"
#include "error_probe.h"
#include "failing_allocator.h"
#include "game_folder.h"
#include "layers/image/image_geometry.h"
#include "layers/image/image_load.h"
#include "tests/unit/layers/layer_fixture.h"

namespace {

using layertest::ImageOf;
using layertest::LayerTreeScope;

constexpr uint32_t kMarker = 0x5A5A5A5Au;  // what a test's target held before
constexpr int kCent = 100;                   // ResampleLayer takes hundredths

using PixelOf = std::function<uint32_t(int x, int y)>;

uint32_t Opaque(int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(x); }

class GeometryTest : public testing::Test {
protected:
    void SetUp() override {
        RunnablePaths();
        g_QuitRequested.store(0);
        probe.Install({kErrFileOutOfMemory, kErrImageSizeInvalid}, " %s");
        DefaultHeadlessHost().boxes.clear();
    }
    void TearDown() override {
        workers_.Release();
        g_QuitRequested.store(0);
    }
    void Workers(uint8_t count) {
        workers_.Release();
        workers_.Start(count);
    }

    // A plain layer whose picture comes from the engine's allocator (spare row cleared).
    static NamedNode* Layer(const char* path, int w, int h, const PixelOf& pixel, uint8_t hasAlpha = 0) {
        NamedNode* node = CreateLayerNode(g_LayerRoot, path, 0, 1);
        LayerImage* image = GetOrCreateLayerImage(node);
        image->pixels = AllocPixelBuffer(nullptr, w, h, nullptr);
        image->width = w;
        image->height = h;
        image->hasAlpha = hasAlpha;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image->pixels[y * w + x] = pixel(x, y);
        return node;
    }
    static NamedNode* Filled(const char* path, int w, int h, uint32_t colour) {
        return Layer(path, w, h, [colour](int, int) { return colour; });
    }
    static uint32_t Px(NamedNode* node, int x, int y) {
        const LayerImage* image = ImageOf(node);
        return image->pixels[y * image->width + x];
    }
    static std::vector<uint32_t> Pixels(NamedNode* node) {
        const LayerImage* image = ImageOf(node);
        return {image->pixels, image->pixels + image->width * image->height};
    }

    ErrorProbe probe;
    LayerTreeScope tree{64, 64};

private:
    TestWorkers workers_;
};

// ---- Weights ----

TEST(ResampleWeights, LanczosAndCubicTables) {
    BuildResampleWeights();
    // At fraction 128 the tap at -2 lies 2.5 pixels away and still counts.
    EXPECT_EQ(std::vector<int32_t>(Lanczos2Weight[128], Lanczos2Weight[128] + 5),
              (std::vector<int32_t>{-5, -16, 146, 146, -16}));
    EXPECT_EQ(std::vector<int32_t>(Lanczos2Weight[0], Lanczos2Weight[0] + 5), (std::vector<int32_t>{0, 0, 256, 0, 0}));
    EXPECT_EQ(Sinc(0), 1.0);
    EXPECT_EQ(Lanczos2Kernel(2.999), Sinc(2.999) * Sinc(1.4995));
    EXPECT_EQ(Lanczos2Kernel(3.0), 0.0);
    EXPECT_EQ(CubicWeight[0], 256);
    EXPECT_EQ(CubicWeight[256], 0);
    EXPECT_EQ(CubicWeight[512], 0);
    EXPECT_EQ(CubicWeight[128], 160);  // 256 * (1/8 - 1/2 + 1)
    EXPECT_EQ(CubicWeight[384], -32);  // 256 * k(1.5) = -0.125 * 256
    // The vector code divides by each fraction's Lanczos total, so none may be 0 or below.
    for (int f = 0; f < 256; ++f) {
        int32_t total = 0;
        for (int t = 0; t < 5; ++t) total += Lanczos2Weight[f][t];
        EXPECT_GT(total, 200) << f;
    }
}

// ---- The cubic and Lanczos filters ----

struct TapCase {
    const char* name;
    int srcW, srcH;
    int x0, y0, x1, y1;
    int dstW, dstH;
};
const TapCase kTapCases[] = {
    {"down", 40, 30, 0, 0, 39, 29, 27, 19},
    {"up", 17, 13, 0, 0, 16, 12, 41, 29},
    {"area", 37, 21, 5, 3, 30, 18, 44, 9},
    {"left of the picture", 24, 18, -6, -4, 20, 15, 31, 23},
    {"past the picture", 24, 18, 10, 8, 40, 33, 35, 26},
    {"one pixel", 1, 1, 0, 0, 0, 0, 9, 5},
    {"one row", 29, 1, 0, 0, 28, 0, 37, 3},
    {"narrow", 3, 20, 0, 0, 2, 19, 8, 45},
    {"two strips", 310, 9, 0, 0, 309, 8, 300, 7},
    {"inverted", 20, 12, 15, 10, 3, 1, 17, 9},
};

// The model on a 4 x 4 picture whose byte 0 is given per pixel (the spare row is 0): one bright
// tap at fraction 128, a tap left of row 2 that reads the last pixel of row 1, and a tap above the
// picture left out of the weight total.
TEST(ResampleTaps, ModelPixelsByHand) {
    BuildResampleWeights();
    struct Case {
        const char* name;
        bool lanczos;
        std::vector<uint32_t> picture;
        int32_t sx, fx, sy, fy;
        uint32_t expected;
    };
    std::vector<uint32_t> dot(20, 0), wrap(20, 100), rows(20, 0);
    dot[2 * 4 + 2] = 255;
    wrap[1 * 4 + 3] = 200;
    for (int x = 0; x < 4; ++x) rows[x] = 100, rows[4 + x] = 50;
    const Case cases[] = {
        // Column weights -32, 160, 160, -32: the dot sits under the third: 160 * 255 / 256.
        {"cubic dot", false, dot, 1, 128, 2, 0, 159},
        // Under the fourth the sum is negative: 0.
        {"cubic negative lobe", false, dot, 0, 128, 2, 0, 0},
        // (100 * 288 - 200 * 32) / 256 with the tap at (-1, 2) reading (3, 1).
        {"cubic row wrap", false, wrap, 0, 128, 2, 0, 87},
        // Row weights -32, 160, 160, -32 with row -1 left out: (100 * 160 + 50 * 160) / 288.
        {"cubic above", false, rows, 1, 0, 0, 128, 83},
        // Column weights -5, -16, 146, 146, -16: the dot under the 146 of offset +1.
        {"Lanczos dot", true, dot, 1, 128, 2, 0, 146},
    };
    for (const Case& c : cases)
        EXPECT_EQ((c.lanczos ? LanczosPixel : CubicPixel)(c.picture.data(), 4, 4, c.sx, c.fx, c.sy, c.fy), c.expected)
            << c.name;
}

// Every code of the kernels gives the bytes of the pixel-by-pixel model.
TEST(ResampleTaps, EveryCodeMatchesTheModel) {
    RowRandom random(11);
    for (const TapCase& c : kTapCases) {
        std::vector<uint32_t> src(static_cast<size_t>(c.srcW) * (c.srcH + 1) + 1, 0);
        for (int i = 0; i < c.srcW * c.srcH; ++i)
            src[i] = random.Byte() | random.Byte() << 8 | random.Byte() << 16 | uint32_t{random.Byte()} << 24;
        for (ResampleFilter filter : {ResampleVariantB, ResampleLanczos2}) {
            std::vector<uint32_t> model(static_cast<size_t>(c.dstW) * c.dstH, kMarker);
            {
                ScopedPixelPath path({PixelSet::kPlain, PixelCode::kC});
                filter(model.data(), src.data(), c.x0, c.y0, c.x1, c.y1, c.srcW, c.srcH, c.dstW, c.dstH);
            }
            for (const TestPath& p : RunnablePaths()) {
                ScopedPixelPath path(p);
                std::vector<uint32_t> out(model.size(), kMarker);
                filter(out.data(), src.data(), c.x0, c.y0, c.x1, c.y1, c.srcW, c.srcH, c.dstW, c.dstH);
                EXPECT_EQ(out, model) << c.name << " " << PathName(p)
                                      << (filter == ResampleVariantB ? " cubic" : " Lanczos");
            }
        }
    }
}

TEST_F(GeometryTest, CubicAndLanczosAtOneToOneAreExact) {
    RowRandom random(3);
    // Sides that divide 65536 give whole positions.
    NamedNode* src = Layer("W0/src", 32, 16, [&](int, int) {
        return random.Byte() | random.Byte() << 8 | random.Byte() << 16 | uint32_t{random.Byte()} << 24;
    });
    for (uint8_t method : {kResampleCubic, kResampleLanczos2}) {
        NamedNode* dst = Filled(method == kResampleCubic ? "W0/cubic" : "W0/lanczos", 1, 1, 0);
        ASSERT_EQ(ResampleLayer(src, dst, 0, 0, 31 * kCent, 15 * kCent, 32 * kCent, 16 * kCent, 1, method), 0);
        EXPECT_EQ(Pixels(dst), Pixels(src)) << int(method);
    }
}

TEST_F(GeometryTest, TapsLeftOfThePictureGiveZero) {
    NamedNode* src = Filled("W0/src", 16, 16, 0xFF204060u);
    for (uint8_t method : {kResampleCubic, kResampleLanczos2}) {
        // Area -8..7 onto 16 columns: columns 0..7 sample -8..-1.
        ASSERT_EQ(ResampleLayer(src, Filled("W0/dst", 1, 1, 0), -8 * kCent, 0, 7 * kCent, 15 * kCent, 16 * kCent,
                                16 * kCent, 1, method),
                  0);
        NamedNode* dst = LayerTreeScope::Find("W0/dst");
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(Px(dst, x, 8), x < 8 ? 0u : 0xFF204060u) << int(method) << " column " << x;
        FreeLayer(dst);
    }
}

// ---- The point and bilinear filters ----

// A constant picture: every computed pixel is its colour, every other keeps the target's marker.
TEST_F(GeometryTest, BilinearLeavesTheLastTwoRowsAndColumn) {
    NamedNode* src = Filled("W0/src", 100, 100, 0x80C04020u);
    NamedNode* dst = Filled("W0/dst", 50, 50, kMarker);
    ASSERT_EQ(ResampleLayer(src, dst, 0, 0, 99 * kCent, 99 * kCent, 50 * kCent, 50 * kCent, 1, kResampleBilinear), 0);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(Px(dst, x, y), y <= 47 && x <= 48 ? 0x80C04020u : kMarker) << x << "," << y;
    // A new picture is cleared where the filter writes nothing.
    ASSERT_EQ(ResampleLayer(src, nullptr, 0, 0, 99 * kCent, 99 * kCent, 50 * kCent, 50 * kCent, 0, kResampleBilinear),
              0);
    EXPECT_EQ(Px(src, 49, 0), 0u);
    EXPECT_EQ(Px(src, 0, 49), 0u);
    EXPECT_EQ(Px(src, 48, 47), 0x80C04020u);
}

TEST_F(GeometryTest, BilinearSamplesFourPointsPerPixel) {
    // 4 x 8 onto 2 x 4: the sample positions are whole columns 0..3 and rows 0..7, so pixel (0, 0)
    // averages the pixels (0, 0), (1, 0), (0, 1) and (1, 1); its right neighbour and the last two
    // rows are not computed.
    NamedNode* src = Layer("W0/src", 4, 8, [](int x, int y) { return static_cast<uint32_t>(x * 10 + y * 20); });
    NamedNode* dst = Filled("W0/dst", 2, 4, kMarker);
    ASSERT_EQ(ResampleLayer(src, dst, 0, 0, 3 * kCent, 7 * kCent, 2 * kCent, 4 * kCent, 1, kResampleBilinear), 0);
    EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{15, kMarker, 55, kMarker, kMarker, kMarker, kMarker, kMarker}));
}

TEST_F(GeometryTest, PointFiltersAverageTheirSamples) {
    // Byte 0 of pixel (x, y) is x + 8y, byte 1 is 255 - that: sums never carry between bytes.
    auto pixel = [](int x, int y) {
        return static_cast<uint32_t>(x + 8 * y) | static_cast<uint32_t>(255 - x - 8 * y) << 8;
    };
    auto expect = [&](std::initializer_list<std::pair<int, int>> samples) {
        uint32_t b0 = 0, b1 = 0;
        for (auto [x, y] : samples) {
            b0 += pixel(x, y) & 255;
            b1 += pixel(x, y) >> 8;
        }
        const uint32_t n = static_cast<uint32_t>(samples.size());
        return b0 / n | (b1 / n) << 8;
    };
    NamedNode* src = Layer("W0/src", 8, 8, pixel);
    // 4 x 2 points from 8 x 8 to 2 x 2: row 0 takes eight samples, the last row two.
    NamedNode* dst = Filled("W0/dst", 2, 2, kMarker);
    ASSERT_EQ(ResampleLayer(src, dst, 0, 0, 7 * kCent, 7 * kCent, 2 * kCent, 2 * kCent, 1, kResamplePoint4x2), 0);
    EXPECT_EQ(Px(dst, 0, 0), expect({{0, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {2, 2}, {0, 3}, {2, 3}}));
    EXPECT_EQ(Px(dst, 1, 0), expect({{4, 0}, {6, 0}, {4, 1}, {6, 1}, {4, 2}, {6, 2}, {4, 3}, {6, 3}}));
    EXPECT_EQ(Px(dst, 0, 1), expect({{0, 4}, {2, 4}}));
    EXPECT_EQ(Px(dst, 1, 1), expect({{4, 4}, {6, 4}}));
    // 2 x 2 points from 8 x 8 to 4 x 2 without the byte averages: sums of four, the last row of two.
    const uint8_t savedSse = g_AllowExtPixelOpsSse;
    g_AllowExtPixelOpsSse = 0;
    NamedNode* dst43 = Filled("W0/dst43", 4, 2, kMarker);
    ASSERT_EQ(ResampleLayer(src, dst43, 0, 0, 7 * kCent, 7 * kCent, 4 * kCent, 2 * kCent, 1, kResamplePoint2x2), 0);
    EXPECT_EQ(Px(dst43, 1, 0), expect({{2, 0}, {3, 0}, {2, 2}, {3, 2}}));
    EXPECT_EQ(Px(dst43, 3, 1), expect({{6, 4}, {7, 4}}));
    g_AllowExtPixelOpsSse = savedSse;
}

TEST_F(GeometryTest, PointFilterByteAveragesFollowTheSetting) {
    // p00 = p01 = p10 = 0, p11 = 1: the sum of four gives 0, three byte averages give 1.
    NamedNode* src = Layer("W0/src", 2, 4, [](int x, int y) { return x == 1 && y == 1 ? 0x01010101u : 0u; });
    const uint8_t savedSse = g_AllowExtPixelOpsSse;
    const uint8_t savedCpu = CpuFeatureFlags.sse;
    struct Case {
        uint8_t cpu, setting;
        uint32_t expected;
    };
    for (const Case& c : {Case{1, 1, 0x01010101u}, Case{1, 0, 0u}, Case{0, 1, 0u}}) {
        CpuFeatureFlags.sse = c.cpu;
        g_AllowExtPixelOpsSse = c.setting;
        // A 2 x 4 area onto 1 x 2: row 0 averages the four points of rows 0 and 1.
        NamedNode* dst = Filled("W0/dst", 1, 2, kMarker);
        ASSERT_EQ(ResampleLayer(src, dst, 0, 0, 1 * kCent, 3 * kCent, 1 * kCent, 2 * kCent, 1, kResamplePoint2x2), 0);
        EXPECT_EQ(Px(dst, 0, 0), c.expected) << int(c.cpu) << int(c.setting);
        FreeLayer(dst);
    }
    CpuFeatureFlags.sse = savedCpu;
    g_AllowExtPixelOpsSse = savedSse;
}

TEST_F(GeometryTest, ReductionFiltersAskedToEnlargeGiveACleanPicture) {
    NamedNode* src = Filled("W0/src", 8, 8, 0xFFFFFFFFu);
    struct Case {
        uint8_t method;
        int x1, w, h;
    };
    // Enlarging 41 to 43, 42 beyond its four table entries per column, and a method that does
    // not exist: nothing drawn, a transparent picture of the new size.
    for (const Case& c : {Case{kResampleBilinear, 7, 9, 4}, Case{kResamplePoint4x2, 7, 4, 9},
                          Case{kResamplePoint2x2, 7, 16, 16}, Case{kResamplePoint4x2, 5000, 4113, 1},
                          Case{99, 7, 3, 3}}) {
        NamedNode* dst = Filled("W0/dst", 1, 1, kMarker);
        ASSERT_EQ(ResampleLayer(src, dst, 0, 0, c.x1 * kCent, 7 * kCent, c.w * kCent, c.h * kCent, 1, c.method), 0);
        EXPECT_EQ(ImageOf(dst)->width, c.w);
        EXPECT_EQ(Pixels(dst), std::vector<uint32_t>(static_cast<size_t>(c.w) * c.h, 0u)) << int(c.method);
        FreeLayer(dst);
    }
}

// ---- Box filter ----

TEST_F(GeometryTest, BoxFilterBlocksOnEitherWorkerSplit) {
    // Each f x f block of one colour: the average is that colour whichever set rounds it.
    auto blocks = [](int f) {
        return [f](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x / f * 7 + y / f * 3); };
    };
    for (uint8_t workers : {1, 2}) {
        Workers(workers);
        for (int f : {2, 3}) {
            for (const TestPath& p : RunnablePaths()) {
                ScopedPixelPath path(p);
                NamedNode* src = Layer("W0/src", 640, 2 * f, blocks(f));
                const int w = f == 2 ? 320 : 200;
                ASSERT_EQ(ResampleLayer(src, nullptr, 0, 0, 639 * kCent, (2 * f - 1) * kCent, w * kCent, 2 * kCent, 0,
                                        kResampleBox),
                          0);
                ASSERT_EQ(ImageOf(src)->width, w);
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(Px(src, x, y), blocks(1)(x, y)) << "f " << f << " " << PathName(p) << " " << x;
                FreeLayer(src);
            }
        }
    }
}

TEST_F(GeometryTest, BoxBlocksAreCutToThePicture) {
    Workers(2);
    NamedNode* src = Layer("W0/src", 8, 4, [](int x, int) { return static_cast<uint32_t>(x * 30); });
    // f = 8 / 4 = 2 from (-1, 3): block 0 holds column 0 of row 3 only, block 3 columns 5 and 6, and
    // the row of blocks below the picture nothing at all.
    NamedNode* dst = Filled("W0/dst", 4, 2, kMarker);
    ASSERT_EQ(
        ResampleLayer(src, dst, -1 * kCent, 3 * kCent, 7 * kCent, 3 * kCent, 4 * kCent, 2 * kCent, 1, kResampleBox), 0);
    EXPECT_EQ(Pixels(dst), (std::vector<uint32_t>{0, 45, 105, 165, 0, 0, 0, 0}));
    // A destination wider than the picture has no blocks: the new picture stays clear.
    ASSERT_EQ(ResampleLayer(src, dst, 0, 0, 7 * kCent, 3 * kCent, 9 * kCent, 2 * kCent, 1, kResampleBox), 0);
    EXPECT_EQ(Pixels(dst), std::vector<uint32_t>(18, 0u));
}

// ---- Nearest and smooth ----

TEST_F(GeometryTest, NearestAndSmoothAreTheFrameScalers) {
    NamedNode* src =
        Layer("W0/src", 30, 20, [](int x, int y) { return Opaque(x, y) ^ static_cast<uint32_t>(x * y * 977); });
    const uint32_t* pixels = ImageOf(src)->pixels;
    for (uint8_t workers : {1, 2}) {
        Workers(workers);
        for (uint8_t sse : {0, 1}) {
            const uint8_t saved = g_AllowExtPixelOpsSse;
            g_AllowExtPixelOpsSse = sse;
            std::vector<uint32_t> nearest(23 * 37), smooth(23 * 37);
            PresentationLock lock;  // render batches come from its holder
            ScaleImageNearest(nearest.data(), pixels, 2, 1, 27, 18, 30, 20, 23, 37);
            (CpuFeatureFlags.sse && sse ? ScaleImageSmoothThreaded : ScaleImageSmooth)(
                smooth.data(), pixels, 250, 150, 2750, 1875, 30, 20, 2300, 3700);
            NamedNode* a = Filled("W0/a", 1, 1, 0);
            NamedNode* b = Filled("W0/b", 1, 1, 0);
            ASSERT_EQ(ResampleLayer(src, a, 200, 100, 2700, 1800, 2300, 3700, 1, kResampleNearest), 0);
            ASSERT_EQ(ResampleLayer(src, b, 250, 150, 2750, 1875, 2300, 3700, 1, kResampleSmooth), 0);
            EXPECT_EQ(Pixels(a), nearest);
            EXPECT_EQ(Pixels(b), smooth) << "sse setting " << int(sse);
            FreeLayer(a);
            FreeLayer(b);
            g_AllowExtPixelOpsSse = saved;
        }
    }
}

// ---- Buffers, marks and failures ----

TEST_F(GeometryTest, TargetBuffersAndMarks) {
    NamedNode* src = Filled("W0/src", 16, 8, 0xFF112233u);
    ImageOf(src)->hasAlpha = 1;
    NamedNode* same = Filled("W0/same", 8, 4, kMarker);
    NamedNode* keep = Filled("W0/keep", 10, 10, kMarker);
    ImageOf(keep)->keepBufferOnShrink = 1;
    NamedNode* plain = Filled("W0/plain", 10, 10, kMarker);
    const uint32_t* sameBuffer = ImageOf(same)->pixels;
    const uint32_t* keepBuffer = ImageOf(keep)->pixels;
    const uint32_t* plainBuffer = ImageOf(plain)->pixels;
    layertest::ResetMarks();
    for (NamedNode* t : {same, keep, plain})
        ASSERT_EQ(ResampleLayer(src, t, 0, 0, 15 * kCent, 7 * kCent, 8 * kCent, 4 * kCent, 1, kResampleNearest), 0);
    // Same size: drawn into its buffer, nothing else changes; shrinking with keepBufferOnShrink:
    // its buffer, the new size; otherwise a new buffer that takes the source's alpha flag.
    EXPECT_EQ(ImageOf(same)->pixels, sameBuffer);
    EXPECT_EQ(ImageOf(same)->hasAlpha, 0);
    EXPECT_EQ(ImageOf(keep)->pixels, keepBuffer);
    EXPECT_EQ(ImageOf(keep)->hasAlpha, 0);
    EXPECT_NE(ImageOf(plain)->pixels, plainBuffer);
    EXPECT_EQ(ImageOf(plain)->hasAlpha, 1);
    for (NamedNode* t : {same, keep, plain}) {
        EXPECT_EQ(ImageOf(t)->width, 8);
        EXPECT_EQ(Pixels(t), std::vector<uint32_t>(32, 0xFF112233u));
    }
    // The group saw the old 10 x 10 rectangles change.
    const LayerImage* group = ImageOf(LayerTreeScope::W0());
    EXPECT_EQ(group->dirty, 1);
    EXPECT_EQ(std::vector<int64_t>(group->dirtyRect, group->dirtyRect + 4), (std::vector<int64_t>{0, 0, 9, 9}));
    // A layer resampled onto itself gets a new buffer even at the same size.
    const uint32_t* own = ImageOf(same)->pixels;
    ASSERT_EQ(ResampleLayer(same, same, 0, 0, 7 * kCent, 3 * kCent, 8 * kCent, 4 * kCent, 1, kResampleCubic), 0);
    EXPECT_NE(ImageOf(same)->pixels, own);
    EXPECT_EQ(Pixels(same), std::vector<uint32_t>(32, 0xFF112233u));
}

TEST_F(GeometryTest, FailedAllocationsKeepTheOldPicture) {
    NamedNode* src = Layer("W0/src", 20, 10, Opaque);
    const std::vector<uint32_t> before = Pixels(src);
    const uint32_t* buffer = ImageOf(src)->pixels;
    const std::vector<std::pair<const char*, std::function<int32_t()>>> ops = {
        {"resample", [&] { return ResampleLayer(src, nullptr, 0, 0, 1900, 900, 1000, 500, 0, kResampleCubic); }},
        {"rotate", [&] { return RotateLayerImage(src, nullptr, 45, 0, kRotateClearing); }},
        {"trim", [&] { return TrimLayer(src, nullptr, 0, kTrimLeft); }},
        {"canvas", [&] { return ResizeCanvas(src, nullptr, 0, 1, 1, 1, 1); }},
    };
    for (const auto& [name, op] : ops) {
        probe.Clear();
        {
            FailingAllocator allocator(0);
            EXPECT_EQ(op(), -1) << name;
        }
        // The report of a missing picture's memory names the layer.
        const std::string* text = probe.LastText();
        ASSERT_NE(text, nullptr) << name;
        EXPECT_TRUE(text->ends_with(ReportText(kErrFileOutOfMemory, {"src"}))) << name;
        EXPECT_EQ(ImageOf(src)->pixels, buffer) << name;
        EXPECT_EQ(ImageOf(src)->width, 20) << name;
        EXPECT_EQ(Pixels(src), before) << name;
    }
    // A size beyond the pictures' limit is refused by the same allocator.
    probe.Clear();
    EXPECT_EQ(ResizeCanvas(src, nullptr, 0, 8200, 0, 0, 0), -1);
    EXPECT_EQ(probe.LastCode(), kErrImageSizeInvalid);
    EXPECT_TRUE(probe.LastText()->ends_with(ReportText(kErrImageSizeInvalid, {"src"})));
    EXPECT_EQ(ImageOf(src)->pixels, buffer);
}

// ---- Rotation ----

struct TurnCase {
    const char* name;
    int size;
    int32_t angle;
    uint8_t method;
    // The expected pixel at (x, y), or -1 for one that is left as it was.
    std::function<int64_t(int x, int y)> expected;
};

TEST_F(GeometryTest, TurnsByRightAnglesAndWholeTurns) {
    const std::vector<TurnCase> cases = {
        {"65 at 90", 65, 90, kRotateClearing, [](int x, int y) -> int64_t { return x <= 63 ? Opaque(64 - y, x) : 0; }},
        {"65 at 90, method 12", 65, 90, kRotateSpanOnly,
         [](int x, int y) -> int64_t { return x <= 63 ? Opaque(64 - y, x) : 0; }},
        {"65 at 270", 65, 270, kRotateClearing,
         [](int x, int y) -> int64_t { return x <= 63 ? Opaque(y, 64 - x) : 0; }},
        // Row 0 maps onto source column 64, outside: left as it was; column 63 cleared.
        {"64 at 90", 64, 90, kRotateClearing,
         [](int x, int y) -> int64_t { return x == 63 ? 0 : y == 0 ? -1 : int64_t{Opaque(64 - y, x)}; }},
        {"180", 9, 180, kRotateSpanOnly, [](int x, int y) -> int64_t { return Opaque(8 - x, 8 - y); }},
        {"360", 9, 360, kRotateClearing, [](int x, int y) -> int64_t { return Opaque(x, y); }},
        {"-90", 9, -90, kRotateClearing, [](int, int) -> int64_t { return -1; }},
        {"other method", 9, 90, 13, [](int, int) -> int64_t { return -1; }},
    };
    for (const TurnCase& c : cases) {
        NamedNode* src = Layer("W0/src", c.size, c.size, Opaque);
        NamedNode* dst = Filled("W0/dst", c.size, c.size, kMarker);
        ASSERT_EQ(RotateLayerImage(src, dst, c.angle, 1, c.method), 0) << c.name;
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x) {
                const int64_t e = c.expected(x, y);
                ASSERT_EQ(Px(dst, x, y), e < 0 ? kMarker : static_cast<uint32_t>(e))
                    << c.name << " at " << x << "," << y;
            }
        // Without a target the source turns itself in a new, cleared buffer.
        ASSERT_EQ(RotateLayerImage(src, nullptr, c.angle, 0, c.method), 0);
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x) {
                const int64_t e = c.expected(x, y);
                ASSERT_EQ(Px(src, x, y), e < 0 ? 0u : static_cast<uint32_t>(e))
                    << c.name << " own at " << x << "," << y;
            }
        FreeLayer(src);
        FreeLayer(dst);
    }
}

TEST_F(GeometryTest, TurnedSpansOfTheTwoMethods) {
    for (int32_t angle : {30, 135, 200, 300}) {
        NamedNode* src = Layer("W0/src", 24, 16, Opaque);
        NamedNode* clearing = Filled("W0/clearing", 24, 16, kMarker);
        NamedNode* spanOnly = Filled("W0/span", 24, 16, kMarker);
        ASSERT_EQ(RotateLayerImage(src, clearing, angle, 1, kRotateClearing), 0);
        ASSERT_EQ(RotateLayerImage(src, spanOnly, angle, 1, kRotateSpanOnly), 0);
        bool someDrawn = false;
        for (int y = 0; y < 16; ++y) {
            // Method 11 clears all but its span [start, end); a row it does not reach is all 0.
            int start = -1, end = -1;
            for (int x = 0; x < 24; ++x)
                if (Px(clearing, x, y) != 0) {
                    if (start < 0) start = x;
                    end = x + 1;
                }
            for (int x = start; x >= 0 && x < end; ++x) EXPECT_NE(Px(clearing, x, y), 0u) << angle << " row " << y;
            // Method 12 draws inside its span, one column to the left, and leaves the rest.
            for (int x = 0; x < 24; ++x) {
                if (Px(spanOnly, x, y) == kMarker) continue;
                someDrawn = true;
                // (An end cut to the last column moves no further.)
                const int last = end == 23 ? end : end - 1;
                EXPECT_TRUE(start >= 0 && x >= start - 1 && x < last) << angle << " row " << y << " column " << x;
            }
        }
        EXPECT_TRUE(someDrawn) << angle;
        // Turned by other than a half turn, the picture has transparent corners.
        EXPECT_EQ(ImageOf(clearing)->hasAlpha, 1);
        FreeLayer(src);
        FreeLayer(clearing);
        FreeLayer(spanOnly);
    }
}

TEST_F(GeometryTest, TurningKeepsTheAlphaFlagOnlyForHalfTurns) {
    NamedNode* src = Layer("W0/src", 6, 4, Opaque);
    for (int32_t angle : {0, 180, 360, -180, 90, 45}) {
        NamedNode* dst = Filled("W0/dst", 6, 4, kMarker);
        ASSERT_EQ(RotateLayerImage(src, dst, angle, 1, kRotateClearing), 0);
        EXPECT_EQ(ImageOf(dst)->hasAlpha, angle % 180 == 0 ? 0 : 1) << angle;
        FreeLayer(dst);
    }
    // A target of the same pixel count takes the source's shape in its own buffer when that holds
    // the shape's spare row too, else in the buffer grown.
    for (auto [w, h] : {std::pair{8, 3}, std::pair{3, 8}}) {
        NamedNode* dst = Filled("W0/dst", w, h, kMarker);
        const uint32_t* buffer = ImageOf(dst)->pixels;
        ASSERT_EQ(RotateLayerImage(src, dst, 0, 1, kRotateClearing), 0);
        if (w == 8) {
            EXPECT_EQ(ImageOf(dst)->pixels, buffer);
        }
        EXPECT_GE(malloc_usable_size(ImageOf(dst)->pixels), PictureBufferBytes(6, 4)) << w;
        EXPECT_EQ(ImageOf(dst)->width, 6);
        EXPECT_EQ(Pixels(dst), Pixels(src));
        FreeLayer(dst);
    }
}

// ---- Trimming ----

TEST_F(GeometryTest, TrimCutsTransparentSides) {
    auto onePixel = [](int x, int y) { return x == 3 && y == 5 ? 0x80123456u : kTransparentColour; };
    struct Case {
        uint8_t mask;
        int w, h;
        int fromX, fromY;  // where the result's corner lies in the picture
    };
    for (const Case& c : {Case{15, 1, 1, 3, 5}, Case{0, 10, 8, 0, 0}, Case{kTrimTop | kTrimLeft, 7, 3, 3, 5},
                          Case{kTrimRight | kTrimBottom, 4, 6, 0, 0}}) {
        NamedNode* src = Layer("W0/src", 10, 8, onePixel, 1);
        ASSERT_EQ(TrimLayer(src, nullptr, 0, c.mask), 0);
        ASSERT_EQ(ImageOf(src)->width, c.w) << int(c.mask);
        ASSERT_EQ(ImageOf(src)->height, c.h) << int(c.mask);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) EXPECT_EQ(Px(src, x, y), onePixel(x + c.fromX, y + c.fromY)) << int(c.mask);
        FreeLayer(src);
    }
}

TEST_F(GeometryTest, TrimOfNothingOpaque) {
    for (uint8_t mask : {uint8_t{kTrimTop}, uint8_t{kTrimRight}, uint8_t{15}}) {
        NamedNode* src = Filled("W0/src", 5, 4, 0x00000000u);
        ASSERT_EQ(TrimLayer(src, nullptr, 0, mask), 0);
        EXPECT_EQ(ImageOf(src)->width, 1);
        EXPECT_EQ(ImageOf(src)->height, 1);
        EXPECT_EQ(Px(src, 0, 0), kTransparentColour);
        EXPECT_EQ(ImageOf(src)->hasAlpha, 1) << int(mask);
        FreeLayer(src);
    }
    // No side to trim: the whole picture.
    NamedNode* src = Filled("W0/src", 5, 4, 0x00000000u);
    NamedNode* dst = Filled("W0/dst", 5, 4, kMarker);
    const uint32_t* buffer = ImageOf(dst)->pixels;
    ASSERT_EQ(TrimLayer(src, dst, 1, 0), 0);
    EXPECT_EQ(ImageOf(dst)->pixels, buffer);
    EXPECT_EQ(Pixels(dst), std::vector<uint32_t>(20, 0u));
}

// ---- Canvas ----

TEST_F(GeometryTest, CanvasMargins) {
    struct Case {
        int left, right, top, bottom;
        int w, h;
        uint8_t hasAlpha;
    };
    for (const Case& c : {Case{10, 0, 0, 0, 110, 50, 1}, Case{-10, 0, 0, 0, 90, 50, 0}, Case{-3, 4, 2, -7, 101, 45, 1},
                          Case{-99, 0, 0, -49, 1, 1, 0}}) {
        NamedNode* src = Layer("W0/src", 100, 50, Opaque);
        NamedNode* dst = Filled("W0/dst", 1, 1, 0);
        ASSERT_EQ(ResizeCanvas(src, dst, 1, c.left, c.right, c.top, c.bottom), 0);
        ASSERT_EQ(ImageOf(dst)->width, c.w);
        ASSERT_EQ(ImageOf(dst)->height, c.h);
        EXPECT_EQ(ImageOf(dst)->hasAlpha, c.hasAlpha);
        EXPECT_EQ(Pixels(dst), layertest::OnCanvas(Pixels(src), 100, 50, c.w, c.h, c.left, c.top, kTransparentColour))
            << c.left;
        FreeLayer(src);
        FreeLayer(dst);
    }
}

TEST_F(GeometryTest, CanvasOfNoSizeShowsTheBox) {
    NamedNode* src = Layer("W0/src", 100, 50, Opaque);
    const uint32_t* buffer = ImageOf(src)->pixels;
    for (auto [left, top] : {std::pair{-100, 0}, std::pair{0, -60}}) {
        DefaultHeadlessHost().boxes.clear();
        EXPECT_EQ(ResizeCanvas(src, nullptr, 0, left, 0, top, 0), -1);
        ASSERT_EQ(DefaultHeadlessHost().boxes.size(), 1u);
        EXPECT_EQ(DefaultHeadlessHost().boxes[0].text, "リサイズ後のサイズが不正です。");
        EXPECT_EQ(DefaultHeadlessHost().boxes[0].caption, "");
    }
    EXPECT_EQ(ImageOf(src)->pixels, buffer);
    EXPECT_EQ(ImageOf(src)->width, 100);
}

TEST(CanvasCopy, OnlyThePartInsideThePicture) {
    const std::vector<uint32_t> src = {1, 2, 3, 4, 5, 6};  // 3 x 2
    std::vector<uint32_t> dst(4 * 3, 0);
    // Rectangle (-1, -1)-(2, 1): source (x, y) lands at (x + 1, y + 1).
    CopyIntoCanvas(dst.data(), src.data(), -1, -1, 2, 1, 3, 2, 4);
    EXPECT_EQ(dst, (std::vector<uint32_t>{0, 0, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6}));
    std::vector<uint32_t> rect(2);
    CopyRectRows(rect.data(), src.data(), 1, 0, 1, 1, 3);
    EXPECT_EQ(rect, (std::vector<uint32_t>{2, 5}));
}

}  // namespace
