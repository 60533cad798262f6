// The frame scalers against their fixed-point model: positions and weights, exact 1:1 copies,
// nearest blocks, zeroed outside areas, and the threaded smooth scaler beside the plain one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "display/pixels/pixel_test_support.h"
#include "display/pixels/render_workers.h"
#include "display/pixels/scale_tables.h"
#include "display/present/frame_scalers.h"
#include "engine/app/startup.h"

namespace {

constexpr uint32_t kPoison = 0xDEADBEEFu;

// A picture in a layer-sized buffer: a spare row and pixel behind it, which the smooth scalers
// may read with weight 0.
struct Source {
    int32_t w, h;
    std::vector<uint32_t> pixels;
    Source(int32_t width, int32_t height, uint32_t seed) : w(width), h(height) {
        pixels.resize(static_cast<size_t>(w) * (h + 1) + 1);
        std::mt19937 random(seed);
        for (auto& p : pixels) p = random();
    }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
};

std::vector<uint32_t> Dest(int32_t w, int32_t h) { return std::vector<uint32_t>(static_cast<size_t>(w) * h, kPoison); }

class ScalerTest : public testing::Test {
protected:
    void SetUp() override {
        RunnablePaths();
        g_QuitRequested.store(0);
    }
    void WithWorkers(uint8_t count) { workers_.Start(count); }
    void TearDown() override {
        workers_.Release();
        g_QuitRequested.store(0);
    }

private:
    TestWorkers workers_;
};

TEST_F(ScalerTest, SharpenTable) {
    BuildSharpenTable();
    const std::pair<int, int> cases[] = {{0, 0}, {26, 0}, {27, 1}, {102, 95}, {128, 128},
                                         {153, 159}, {204, 223}, {229, 254}, {230, 255}, {255, 255}};
    for (auto [f, want] : cases) EXPECT_EQ(SharpenTable[f], want) << f;
}

TEST_F(ScalerTest, SmoothColumnsFrom640To800) {
    Source src(640, 2, 1);
    std::vector<uint32_t> dst = Dest(800, 2);
    ScaleImageSmooth(dst.data(), src.pixels.data(), 0, 0, 639 * 100, 100, 640, 2, 800 * 100, 200);
    struct Case {
        int column;
        uint32_t sourceColumn, weight;
    };
    const Case cases[] = {{0, 0, 0}, {1, 0, 223}, {2, 1, 159}, {3, 2, 95}, {799, 639, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleColumnIndexTable[c.column] >> 8, c.sourceColumn) << c.column;
        EXPECT_EQ(ScaleColumnIndexTable[c.column] & 255, c.weight) << c.column;
    }
    EXPECT_EQ(dst[799], src.At(639, 0));
    EXPECT_EQ(dst[800 + 799], src.At(639, 1));
}

TEST_F(ScalerTest, OneToOneIsExact) {
    Source src(37, 23, 2);
    for (auto scale : {ScaleImageSmooth, ScaleImageSmoothThreaded}) {
        std::vector<uint32_t> dst = Dest(37, 23);
        scale(dst.data(), src.pixels.data(), 0, 0, 36 * 100, 22 * 100, 37, 23, 3700, 2300);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) ASSERT_EQ(dst[y * 37 + x], src.At(x, y)) << x << "," << y;
    }
    std::vector<uint32_t> dst = Dest(37, 23);
    ScaleImageNearest(dst.data(), src.pixels.data(), 0, 0, 36, 22, 37, 23, 37, 23);
    EXPECT_TRUE(std::equal(dst.begin(), dst.end(), src.pixels.begin()));
}

TEST_F(ScalerTest, NearestDoubleGivesBlocks) {
    Source src(13, 7, 3);
    std::vector<uint32_t> dst = Dest(26, 14);
    ScaleImageNearest(dst.data(), src.pixels.data(), 0, 0, 12, 6, 13, 7, 26, 14);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 26; ++x) ASSERT_EQ(dst[y * 26 + x], src.At(x / 2, y / 2)) << x << "," << y;
}

// A source rectangle reaching past each side of the picture: the destination there is zero.
TEST_F(ScalerTest, OutsideTheSourceIsZeroed) {
    Source src(10, 10, 4);
    {
        std::vector<uint32_t> dst = Dest(20, 20);
        ScaleImageNearest(dst.data(), src.pixels.data(), -5, -5, 14, 14, 10, 10, 20, 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
                ASSERT_EQ(dst[y * 20 + x], inside ? src.At(x - 5, y - 5) : 0u) << x << "," << y;
            }
    }
    for (auto scale : {ScaleImageSmooth, ScaleImageSmoothThreaded}) {
        std::vector<uint32_t> dst = Dest(20, 20);
        // From (-5, -5) to (14, 14) at 1:1: the same picture, shifted.
        scale(dst.data(), src.pixels.data(), -500, -500, 1400, 1400, 10, 10, 2000, 2000);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
                ASSERT_EQ(dst[y * 20 + x], inside ? src.At(x - 5, y - 5) : 0u) << x << "," << y;
            }
        // Wholly outside: all zero.
        std::vector<uint32_t> none = Dest(8, 8);
        scale(none.data(), src.pixels.data(), 2000, 0, 2700, 700, 10, 10, 800, 800);
        for (uint32_t p : none) ASSERT_EQ(p, 0u);
    }
}

TEST_F(ScalerTest, DestinationsBeyondTheTablesAreRefused) {
    Source src(4, 4, 5);
    std::vector<uint32_t> dst = Dest(1, 1);
    ScaleImageNearest(dst.data(), src.pixels.data(), 0, 0, 3, 3, 4, 4, kScaleTableSize + 1, 1);
    ScaleImageNearest(dst.data(), src.pixels.data(), 0, 0, 3, 3, 4, 4, 1, kScaleTableSize + 1);
    ScaleImageSmooth(dst.data(), src.pixels.data(), 0, 0, 300, 300, 4, 4, (kScaleTableSize + 1) * 100, 100);
    ScaleImageSmoothThreaded(dst.data(), src.pixels.data(), 0, 0, 300, 300, 4, 4, 100, (kScaleTableSize + 1) * 100);
    EXPECT_EQ(dst[0], kPoison);
    std::vector<uint32_t> wide = Dest(kScaleTableSize, 1);
    ScaleImageNearest(wide.data(), src.pixels.data(), 0, 0, 3, 0, 4, 4, kScaleTableSize, 1);
    EXPECT_EQ(wide.back(), src.At(3, 0));
}

struct SmoothCase {
    int32_t sw, sh, dw, dh;
};

TEST_F(ScalerTest, ThreadedSmoothIsWithinOneStepAndEqualForOneAndTwoWorkers) {
    const SmoothCase cases[] = {{97, 61, 150, 100}, {150, 100, 97, 61}, {64, 48, 640, 9}, {320, 240, 800, 600}};
    std::vector<std::vector<uint32_t>> byWorkers[2];
    for (uint8_t workers : {uint8_t{1}, uint8_t{2}}) {
        WithWorkers(workers);
        for (const SmoothCase& c : cases) {
            Source src(c.sw, c.sh, static_cast<uint32_t>(c.sw * 7 + c.dh));
            std::vector<uint32_t> plain = Dest(c.dw, c.dh), threaded = Dest(c.dw, c.dh);
            const int32_t x1 = (c.sw - 1) * 100, y1 = (c.sh - 1) * 100;
            ScaleImageSmooth(plain.data(), src.pixels.data(), 0, 0, x1, y1, c.sw, c.sh, c.dw * 100, c.dh * 100);
            ScaleImageSmoothThreaded(threaded.data(), src.pixels.data(), 0, 0, x1, y1, c.sw, c.sh, c.dw * 100,
                                     c.dh * 100);
            const auto* a = reinterpret_cast<const uint8_t*>(plain.data());
            const auto* b = reinterpret_cast<const uint8_t*>(threaded.data());
            for (size_t i = 0; i < plain.size() * 4; ++i) ASSERT_LE(std::abs(a[i] - b[i]), 1) << c.sw << " byte " << i;
            byWorkers[workers - 1].push_back(threaded);
        }
        TearDown();
    }
    EXPECT_EQ(byWorkers[0], byWorkers[1]);
}

}  // namespace
