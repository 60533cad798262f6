// The Direct3D frame's geometry and the reference model of its two scaling effects.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "display/present/frame_quad.h"
#include "display/present/shader_model.h"

namespace {

TEST(ShaderModel, BicubicWeightsTakeTheCentreAtZeroAndSplitEvenlyAtOneHalf) {
    const struct {
        double f;
        std::array<double, 4> w;
    } kCases[] = {{0.0, {0, 1, 0, 0}}, {0.5, {-0.125, 0.625, 0.625, -0.125}}, {1.0, {0, 0, 1, 0}}};
    for (const auto& c : kCases) {
        const std::array<double, 4> w = BicubicWeights(c.f);
        for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(w[i], c.w[i]) << c.f << " weight " << i;
    }
    // A step of 1/16 is exact in binary floating point, so f runs through exactly 16 values. The
    // weights must sum to 1 at every one.
    for (double f = 0; f < 1; f += 0.0625) {
        const std::array<double, 4> w = BicubicWeights(f);
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0, 1e-12) << f;
    }
}

TEST(ShaderModel, SharpeningPushesTheWeightAwayFromTheMiddle) {
    const struct {
        double f, s;
    } kCases[] = {{0.2, 0.125}, {0.5, 0.5}, {0.9, 1.0}, {0.0, 0.0}, {0.1, 0.0}, {0.7, 0.75}};
    for (const auto& c : kCases) EXPECT_DOUBLE_EQ(SharpenedFraction(c.f, 1.25), c.s) << c.f;
}

TEST(ShaderModel, PixelsBetweenTexelsBlendAsTheShadersDo) {
    // Two texels side by side in a 2 x 1 texture: black and a colour with alpha.
    const std::vector<uint32_t> texels = {0x00000000, 0xC8643200};
    // The texture is two texels wide, so texel 0 spans u from 0 to 0.5 and texel 1 spans 0.5 to 1.
    const ModelTexture t{texels.data(), 2, 1};
    // On a texel's left edge each effect gives that texel.
    EXPECT_EQ(SharpBilinearPixel(t, 0.0, 0.5, 1.25), 0x00000000u);
    EXPECT_EQ(SharpBilinearPixel(t, 0.5, 0.5, 1.25), 0xC8643200u);
    EXPECT_EQ(BicubicPixel(t, 0.0, 0.5), 0x00000000u);
    EXPECT_EQ(BicubicPixel(t, 0.5, 0.5), 0xC8643200u);
    // A fifth of the way: sharpened to an eighth, 0x64 * 0.125 = 12.5 rounds to 13 (0x0D).
    EXPECT_EQ(SharpBilinearPixel(t, 0.1, 0.5, 1.25), 0x190D0600u);
    // Halfway, the bicubic weights of the clamped neighbours: (-0.125 + 0.625) * 0 + (0.625 - 0.125) * c.
    EXPECT_EQ(BicubicPixel(t, 0.25, 0.5), 0x64321900u);
}

TEST(FrameQuad, TheQuadMapsTheWholeTextureOntoTheDrawingAreaInEveryLayout) {
    const struct {
        const char* what;
        bool fullScreen;
        int32_t layout, gameW, gameH, clientW, clientH, displayW, displayH;
        uint32_t texW, texH;
        QuadRect want;
    } kCases[] = {
        {"windowed 1:1", false, 1, 800, 600, 800, 600, 1280, 1024, 1024, 1024, {0, 0, 1024, 1024}},
        {"windowed twice", false, 0, 320, 240, 640, 480, 1280, 1024, 512, 256, {0, 0, 1024, 512}},
        {"layout 0 unscaled", true, 0, 800, 600, 800, 600, 1280, 1024, 1024, 1024, {240, 212, 1024, 1024}},
        {"layout 1 full width", true, 1, 800, 600, 1280, 960, 1280, 1024, 1024, 1024, {0, 32, 1638.4, 1638.4}},
        // 800 * 1024 / 600 is 1365 in whole pixels: the bars are placed by it.
        {"layout 2 full height", true, 2, 800, 600, 1365, 1024, 1280, 1024, 1024, 1024,
         {-42.5, 0, 1024.0 * 1024 / 600, 1024.0 * 1024 / 600}},
        {"layout 3 stretched", true, 3, 800, 600, 1280, 1024, 1280, 1024, 1024, 1024,
         {0, 0, 1638.4, 1024.0 * 1024 / 600}},
    };
    for (const auto& c : kCases) {
        const FrameQuadInputs in{c.fullScreen, c.layout, c.gameW, c.gameH, c.clientW, c.clientH,
                                 c.displayW,   c.displayH, c.texW, c.texH};
        const QuadRect r = FrameQuadRect(in);
        EXPECT_DOUBLE_EQ(r.x0, c.want.x0) << c.what;
        EXPECT_DOUBLE_EQ(r.y0, c.want.y0) << c.what;
        EXPECT_DOUBLE_EQ(r.width, c.want.width) << c.what;
        EXPECT_DOUBLE_EQ(r.height, c.want.height) << c.what;
    }
}

TEST(FrameQuad, EachLevelGetsTheTapsItsEffectReads) {
    const double W = 1024, H = 512, u = 0.25, v = 0.5;
    // Level 2 is the two-by-two neighbourhood. Its four taps sit at (u, v), one texel right, one
    // texel down, and both, with texel steps of 1/W and 1/H.
    const ScreenVertex two = MakeScreenVertex(2, W, H, 0xFF112233, 10.5, 20, 0, u, v);
    EXPECT_EQ(two.x, 10.5f);
    EXPECT_EQ(two.y, 20.0f);
    EXPECT_EQ(two.rhw, 1.0f);
    EXPECT_EQ(two.diffuse, 0xFF112233u);
    const float want2[4][2] = {{0.25f, 0.5f}, {float(u + 1 / W), 0.5f}, {0.25f, float(v + 1 / H)},
                               {float(u + 1 / W), float(v + 1 / H)}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(two.tex[k][0], want2[k][0]) << k;
        EXPECT_EQ(two.tex[k][1], want2[k][1]) << k;
    }
    // Level 2 leaves the other four tap slots at zero.
    for (int k = 4; k < 8; ++k) EXPECT_EQ(two.tex[k][0], 0.0f) << k;

    // Level 3 reads a four-by-four block. The first four taps hold column u - 1/W and the next
    // four hold column u, each running over rows v - 1/H to v + 2/H.
    const ScreenVertex three = MakeScreenVertex(3, W, H, 0, 0, 0, 0, u, v);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(three.tex[j][0], float(u - 1 / W)) << j;
        EXPECT_EQ(three.tex[4 + j][0], float(u)) << j;
        EXPECT_EQ(three.tex[j][1], float(v + (j - 1) / H)) << j;
        EXPECT_EQ(three.tex[4 + j][1], float(v + (j - 1) / H)) << j;
    }
    // Level 0 fills no tap coordinates.
    const ScreenVertex none = MakeScreenVertex(0, W, H, 0, 0, 0, 0, u, v);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(none.tex[k][0], 0.0f) << k;
}

TEST(FrameQuad, TheStripRunsBottomLeftBottomRightTopLeftTopRight) {
    ScreenVertex quad[4];
    // This uses the layout 1 rectangle from the table above. Its bottom edge is 32 + 1638.4 =
    // 1670.4.
    BuildFrameQuad({0, 32, 1638.4, 1638.4}, 2, 1024, 1024, quad);
    // The texture coordinates run from just below 0 to just below 1, not exactly 0 to 1.
    const float a = -0.00001f, b = 0.99999f;
    const struct {
        float x, y, u, v;
    } kWant[4] = {{0, 1670.4f, a, b}, {1638.4f, 1670.4f, b, b}, {0, 32, a, a}, {1638.4f, 32, b, a}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad[i].x, kWant[i].x) << i;
        EXPECT_EQ(quad[i].y, kWant[i].y) << i;
        EXPECT_EQ(quad[i].z, 0.0f) << i;
        EXPECT_EQ(quad[i].diffuse, 0xFFFFFFFFu) << i;
        EXPECT_EQ(quad[i].tex[0][0], kWant[i].u) << i;
        EXPECT_EQ(quad[i].tex[0][1], kWant[i].v) << i;
    }
}

}  // namespace
