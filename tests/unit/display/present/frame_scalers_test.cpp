// The frame scalers against their fixed-point model: positions and weights, exact 1:1 copies,
// nearest blocks, zeroed outside areas, the threaded smooth scaler beside the plain one, and
// every path's bytes against a pixel-by-pixel model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "display/pixels/pixel_test_support.h"
#include "display/pixels/render_workers.h"
#include "display/pixels/scale_tables.h"
#include "display/present/frame_scalers.h"
#include "program/startup.h"

namespace {

// Every destination starts filled with this value, so a pixel a scaler never writes stands out in
// the comparisons.
constexpr uint32_t kPoison = 0xDEADBEEFu;

// A picture in a layer-sized buffer: a spare row and pixel behind it, which the smooth scalers
// may read with weight 0.
struct Source {
    int32_t w, h;
    std::vector<uint32_t> pixels;
    Source(int32_t width, int32_t height, uint32_t seed) : w(width), h(height) {
        // The buffer holds h + 1 rows plus one pixel, with random contents so each source pixel is
        // distinguishable.
        pixels.resize(static_cast<size_t>(w) * (h + 1) + 1);
        std::mt19937 random(seed);
        for (auto& p : pixels) p = random();
    }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
};

std::vector<uint32_t> Dest(int32_t w, int32_t h) { return std::vector<uint32_t>(static_cast<size_t>(w) * h, kPoison); }

// Each test holds the presentation lock for its whole run, as the presenter does when it scales.
// It also resets the quit request before and after.
class ScalerTest : public testing::Test {
protected:
    void SetUp() override {
        RunnablePaths();
        g_QuitRequested.store(0);
    }
    // Starts the given number of worker threads. TearDown releases them again.
    void WithWorkers(uint8_t count) { workers_.Start(count); }
    void TearDown() override {
        workers_.Release();
        g_QuitRequested.store(0);
    }

private:
    PresentationLock presenting_;  // as the presenter scales
    TestWorkers workers_;
};

TEST_F(ScalerTest, SharpenTable) {
    BuildSharpenTable();
    // The cases fit 1.25 * (f - 128) + 128, truncated and clamped to 0..255. For example, 27 gives
    // 1.75, so 1, while 26 gives 0.5, so 0. Also 229 gives 254.25, so 254, and 230 gives 255.5, so
    // 255.
    const std::pair<int, int> cases[] = {{0, 0}, {26, 0}, {27, 1}, {102, 95}, {128, 128},
                                         {153, 159}, {204, 223}, {229, 254}, {230, 255}, {255, 255}};
    for (auto [f, want] : cases) EXPECT_EQ(SharpenTable[f], want) << f;
}

TEST_F(ScalerTest, SmoothColumnsFrom640To800) {
    Source src(640, 2, 1);
    std::vector<uint32_t> dst = Dest(800, 2);
    // The source area runs from column 0 to column 639, in hundredths of a pixel, and the
    // destination is 800 pixels wide, also in hundredths.
    ScaleImageSmooth(dst.data(), src.pixels.data(), 0, 0, 639 * 100, 100, 640, 2, 800 * 100, 200);
    struct Case {
        int column;
        uint32_t sourceColumn, weight;
    };
    // Each table entry packs the source column above the low byte and the sharpened weight in it.
    // Column 1 lies at 256 * 63900 / 79900 = 204 in eighths of 256. That is source 0, with 204
    // sharpened to 223. Column 799 lands exactly on 639 * 256, so its weight is 0.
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
        // The span of 3600 hundredths over a divisor of 3600 puts every pixel on a whole source
        // position with weight 0, so each scaler copies exactly.
        scale(dst.data(), src.pixels.data(), 0, 0, 36 * 100, 22 * 100, 37, 23, 3700, 2300);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) ASSERT_EQ(dst[y * 37 + x], src.At(x, y)) << x << "," << y;
    }
    std::vector<uint32_t> dst = Dest(37, 23);
    // Nearest takes its area in whole pixels, with the last column and row included: 0..36 by
    // 0..22.
    ScaleImageNearest(dst.data(), src.pixels.data(), 0, 0, 36, 22, 37, 23, 37, 23);
    EXPECT_TRUE(std::equal(dst.begin(), dst.end(), src.pixels.begin()));
}

TEST_F(ScalerTest, NearestDoubleGivesBlocks) {
    Source src(13, 7, 3);
    std::vector<uint32_t> dst = Dest(26, 14);
    // The 16.16 step is (13 << 16) / 26, which is one half, so destination x reads source x / 2.
    ScaleImageNearest(dst.data(), src.pixels.data(), 0, 0, 12, 6, 13, 7, 26, 14);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 26; ++x) ASSERT_EQ(dst[y * 26 + x], src.At(x / 2, y / 2)) << x << "," << y;
}

// A source rectangle reaching past each side of the picture: the destination there is zero.
TEST_F(ScalerTest, OutsideTheSourceIsZeroed) {
    Source src(10, 10, 4);
    {
        std::vector<uint32_t> dst = Dest(20, 20);
        // Columns -5 to 14 make 20 source columns over 20 destination columns, so the picture is
        // copied 1:1, five pixels in.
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
        // Source columns 20 to 27 all lie past the picture's width of 10.
        scale(none.data(), src.pixels.data(), 2000, 0, 2700, 700, 10, 10, 800, 800);
        for (uint32_t p : none) ASSERT_EQ(p, 0u);
    }
}

TEST_F(ScalerTest, DestinationsBeyondTheTablesAreRefused) {
    Source src(4, 4, 5);
    std::vector<uint32_t> dst = Dest(1, 1);
    // Each of these four calls asks for one more pixel than the tables hold in some direction. It
    // must write nothing, so the only destination pixel keeps its poison.
    ScaleImageNearest(dst.data(), src.pixels.data(), 0, 0, 3, 3, 4, 4, kScaleTableSize + 1, 1);
    ScaleImageNearest(dst.data(), src.pixels.data(), 0, 0, 3, 3, 4, 4, 1, kScaleTableSize + 1);
    ScaleImageSmooth(dst.data(), src.pixels.data(), 0, 0, 300, 300, 4, 4, (kScaleTableSize + 1) * 100, 100);
    ScaleImageSmoothThreaded(dst.data(), src.pixels.data(), 0, 0, 300, 300, 4, 4, 100, (kScaleTableSize + 1) * 100);
    EXPECT_EQ(dst[0], kPoison);
    std::vector<uint32_t> wide = Dest(kScaleTableSize, 1);
    // A destination exactly as wide as the tables is accepted, and its last pixel reaches source
    // column 3.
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
            // The area ends on the last source pixel, in hundredths, so the last destination pixel
            // lands on it.
            const int32_t x1 = (c.sw - 1) * 100, y1 = (c.sh - 1) * 100;
            ScaleImageSmooth(plain.data(), src.pixels.data(), 0, 0, x1, y1, c.sw, c.sh, c.dw * 100, c.dh * 100);
            ScaleImageSmoothThreaded(threaded.data(), src.pixels.data(), 0, 0, x1, y1, c.sw, c.sh, c.dw * 100,
                                     c.dh * 100);
            const auto* a = reinterpret_cast<const uint8_t*>(plain.data());
            const auto* b = reinterpret_cast<const uint8_t*>(threaded.data());
            // Every colour byte of the two scalers may differ by at most one step, because they
            // round differently (see model::Smooth).
            for (size_t i = 0; i < plain.size() * 4; ++i) ASSERT_LE(std::abs(a[i] - b[i]), 1) << c.sw << " byte " << i;
            // The worker count must not change the threaded scaler's output, so each result is
            // kept for the comparison after the loop.
            byWorkers[workers - 1].push_back(threaded);
        }
        // Releases the workers before the next count starts them.
        TearDown();
    }
    EXPECT_EQ(byWorkers[0], byWorkers[1]);
}

// The scalers' model, pixel by pixel: each destination pixel from its own source position, zero
// where that falls outside the source. That agrees with the scalers' clipping by rows and columns
// where positions never shrink, or (a flipped area) never leave the source.
namespace model {

// This matches SharpenTable. The cast truncates toward zero before the clamp.
int Sharpen(int f) { return std::clamp(static_cast<int>(1.25 * (f - 128) + 128), 0, 255); }

// p is the source offset in 256ths, scaled as (f0 + 256 i) * span / den. Its whole pixels are kept
// and only its low byte is sharpened, as in the 640-to-800 example above.
int64_t Position(int64_t f0, int64_t i, int64_t span, int64_t den) {
    const int64_t p = (f0 + 256 * i) * span / den;
    return (p & ~int64_t{255}) | Sharpen(static_cast<int>(p & 255));
}

int Byte(const Source& s, int64_t x, int64_t y, int c) {
    return static_cast<int>((s.pixels[static_cast<size_t>(y * s.w + x)] >> (8 * c)) & 255);
}

bool Inside(const Source& s, int64_t x, int64_t y) { return x >= 0 && x < s.w && y >= 0 && y < s.h; }

// The step is the area width, counted inclusively, over the destination width in 16.16 fixed
// point. A 13-pixel area over 26 pixels gives a step of one half.
std::vector<uint32_t> Nearest(const Source& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t dw,
                              int32_t dh) {
    const int64_t stepX = ((int64_t{x1} - x0 + 1) << 16) / dw, stepY = ((int64_t{y1} - y0 + 1) << 16) / dh;
    std::vector<uint32_t> out(static_cast<size_t>(dw) * dh);
    for (int64_t j = 0; j < dh; ++j)
        for (int64_t i = 0; i < dw; ++i) {
            const int64_t x = x0 + ((i * stepX) >> 16), y = y0 + ((j * stepY) >> 16);
            out[j * dw + i] = Inside(s, x, y) ? s.pixels[y * s.w + x] : 0;
        }
    return out;
}

std::vector<uint32_t> Smooth(const Source& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t dw100,
                             int32_t dh100, bool threaded) {
    // Division and % truncate toward zero, so for x0 = -537 the whole part is -5 and the fraction
    // is -37 * 256 / 100 = -94. The fraction keeps x0's sign.
    const int64_t xi0 = x0 / 100, yi0 = y0 / 100, fx0 = (x0 % 100) * 256 / 100, fy0 = (y0 % 100) * 256 / 100;
    // The divisor is the destination size less one pixel, in hundredths, so the first and last
    // pixels land on x0 and x1; 800 * 100 gives 79900. A destination of exactly one pixel would
    // make it zero, so 100 is used instead.
    const int64_t denX = dw100 - 100 ? dw100 - 100 : 100, denY = dh100 - 100 ? dh100 - 100 : 100;
    // Only whole destination pixels are produced. The extra hundredths affect the divisor alone.
    const int32_t dw = dw100 / 100, dh = dh100 / 100;
    std::vector<uint32_t> out(static_cast<size_t>(dw) * dh);
    for (int64_t j = 0; j < dh; ++j)
        for (int64_t i = 0; i < dw; ++i) {
            const int64_t px = Position(fx0, i, int64_t{x1} - x0, denX), py = Position(fy0, j, int64_t{y1} - y0, denY);
            const int64_t x = xi0 + (px >> 8), y = yi0 + (py >> 8);
            // The output vector starts at zero, so a skipped pixel stays 0.
            if (!Inside(s, x, y)) continue;
            const int fx = static_cast<int>(px & 255), fy = static_cast<int>(py & 255);
            uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c) {
                // The right neighbour of the last column is the next row's first pixel.
                const int64_t top = Byte(s, x, y, c) * (256 - fx) + Byte(s, x + 1, y, c) * fx;
                const int64_t bottom = Byte(s, x, y + 1, c) * (256 - fx) + Byte(s, x + 1, y + 1, c) * fx;
                // The threaded form weights each row in full precision, shifts by 16 and caps at
                // 255. The plain form drops each row's low byte before weighting, which is why the
                // two may differ by one.
                const int64_t v = threaded ? std::min<int64_t>(255, ((top * (256 - fy)) >> 16) + ((bottom * fy) >> 16))
                                           : (((top >> 8) * (256 - fy)) + ((bottom >> 8) * fy)) >> 8;
                pixel |= static_cast<uint32_t>(v) << (8 * c);
            }
            out[j * dw + i] = pixel;
        }
    return out;
}

}  // namespace model

// A scaling: source size, source area (pixels for nearest; hundredths for smooth, whose
// destination size also has hundredths beyond its whole pixels).
struct ScaleCase {
    const char* what;
    int32_t sw, sh;
    int32_t nx0, ny0, nx1, ny1;
    int32_t x0, y0, x1, y1;
    int32_t dw, dh, extraW, extraH;
};

// The fixed cases are followed by 40 random ones. The fixed seed makes them the same on every run.
std::vector<ScaleCase> ScaleCases() {
    std::vector<ScaleCase> cases = {
        {"up", 37, 23, 0, 0, 36, 22, 0, 0, 3600, 2200, 61, 41, 0, 0},
        {"down", 61, 41, 0, 0, 60, 40, 0, 0, 6000, 4000, 23, 17, 0, 0},
        {"1:1", 37, 23, 0, 0, 36, 22, 0, 0, 3600, 2200, 37, 23, 0, 0},
        {"far up, rows that repeat", 3, 2, 0, 0, 2, 1, 0, 0, 200, 100, 150, 97, 0, 0},
        {"wider than a strip", 300, 3, 0, 0, 299, 2, 0, 0, 29900, 200, 1100, 5, 0, 0},
        {"area past every side", 19, 13, -5, -3, 23, 15, -537, -250, 2333, 1555, 45, 31, 0, 0},
        {"area inside, fractions", 29, 17, 3, 2, 20, 11, 150, 75, 2071, 1199, 40, 27, 37, 99},
        {"single pixel", 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 7, 5, 0, 0},
        {"smooth area flipped, all inside", 29, 17, 0, 0, 28, 16, 2500, 1500, 600, 400, 12, 7, 0, 0},
    };
    std::mt19937 random(2024);
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int n = 0; n < 40; ++n) {
        ScaleCase c{};
        c.what = "random";
        c.sw = between(1, 80), c.sh = between(1, 40);
        // Random areas start up to half the picture before it and run up to twice its size, so
        // many of them cross the edges.
        c.nx0 = between(-c.sw / 2, c.sw), c.ny0 = between(-c.sh / 2, c.sh);
        c.nx1 = c.nx0 + between(0, 2 * c.sw), c.ny1 = c.ny0 + between(0, 2 * c.sh);
        c.x0 = between(-c.sw * 50, c.sw * 100), c.y0 = between(-c.sh * 50, c.sh * 100);
        c.x1 = c.x0 + between(0, c.sw * 200), c.y1 = c.y0 + between(0, c.sh * 200);
        // Random destinations also carry 0 to 99 extra hundredths, which change only the smooth
        // scalers' divisors.
        c.dw = between(1, 200), c.dh = between(1, 60), c.extraW = between(0, 99), c.extraH = between(0, 99);
        cases.push_back(c);
    }
    return cases;
}

// One instance runs for each pixel path the machine can run.
class ScalerPathParity : public testing::TestWithParam<TestPath> {};

// Every scaler on every path, its rows split as one and as two workers take them, against the model.
TEST_P(ScalerPathParity, ScalersMatchTheModel) {
    RunnablePaths();
    PresentationLock presenting;
    ScopedPixelPath installed(GetParam());
    // The global worker count is changed below and is put back when all cases are done.
    const uint8_t savedWorkers = g_WorkerCount;
    for (const ScaleCase& c : ScaleCases()) {
        const Source src(c.sw, c.sh, static_cast<uint32_t>(c.sw * 131 + c.dw));
        const int32_t dw100 = c.dw * 100 + c.extraW, dh100 = c.dh * 100 + c.extraH;
        const std::vector<uint32_t> nearest = model::Nearest(src, c.nx0, c.ny0, c.nx1, c.ny1, c.dw, c.dh);
        const std::vector<uint32_t> smooth = model::Smooth(src, c.x0, c.y0, c.x1, c.y1, dw100, dh100, false);
        const std::vector<uint32_t> threaded = model::Smooth(src, c.x0, c.y0, c.x1, c.y1, dw100, dh100, true);
        for (uint8_t workers : {uint8_t{1}, uint8_t{2}}) {
            g_WorkerCount = workers;  // no threads run: the calling thread takes each worker's rows
            auto check = [&](const char* scaler, const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
                // Finds the first pixel that differs, so the message can give its x, y and both
                // values in hex.
                const auto at = std::mismatch(got.begin(), got.end(), want.begin());
                ASSERT_TRUE(at.first == got.end())
                    << scaler << " " << c.what << " " << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh
                    << " workers " << int(workers) << ": pixel " << (at.first - got.begin()) % c.dw << ","
                    << (at.first - got.begin()) / c.dw << " is " << std::hex << *at.first << " not " << *at.second;
            };
            std::vector<uint32_t> dst = Dest(c.dw, c.dh);
            ScaleImageNearest(dst.data(), src.pixels.data(), c.nx0, c.ny0, c.nx1, c.ny1, c.sw, c.sh, c.dw, c.dh);
            check("nearest", dst, nearest);
            dst = Dest(c.dw, c.dh);
            ScaleImageSmooth(dst.data(), src.pixels.data(), c.x0, c.y0, c.x1, c.y1, c.sw, c.sh, dw100, dh100);
            check("smooth", dst, smooth);
            dst = Dest(c.dw, c.dh);
            ScaleImageSmoothThreaded(dst.data(), src.pixels.data(), c.x0, c.y0, c.x1, c.y1, c.sw, c.sh, dw100, dh100);
            check("threaded smooth", dst, threaded);
        }
    }
    g_WorkerCount = savedWorkers;
}

// Instantiates the suite for each path RunnablePaths returns, naming each instance with PathName.
INSTANTIATE_TEST_SUITE_P(Paths, ScalerPathParity, testing::ValuesIn(RunnablePaths()),
                         [](const testing::TestParamInfo<TestPath>& info) { return PathName(info.param); });

}  // namespace
