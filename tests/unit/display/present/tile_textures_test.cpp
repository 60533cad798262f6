// A layer's picture as texture tiles on the recording device: which textures are made and what is
// uploaded into them, kept and remade textures, each failure's message; where the tiles are drawn
// and with which colour; the capture's drawing and read-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/present/device_values.h"
#include "display/present/direct3d.h"
#include "display/present/headless/present_device_headless.h"
#include "display/present/present.h"
#include "display/present/recording_device_fixture.h"
#include "display/present/tile_textures.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/user_settings_values.h"
#include "failing_allocator.h"
#include "layers/image/image_load.h"
#include "layers/layer_image.h"

namespace {

using presenttest::kFailed;

class TileTexturesTest : public presenttest::RecordingDeviceTest {
protected:
    void SetUp() override {
        RecordingDeviceTest::SetUp();
        // A device with a limit of 512: made as start-up makes it.
        device.caps.maxTextureWidth = device.caps.maxTextureHeight = 512;
        ASSERT_EQ(InitDirect3D(), 0);
        host.calls.clear();
    }
    void TearDown() override {
        ReleaseTileTextures(&sprite);
        g_TileUpload = {};
        RecordingDeviceTest::TearDown();
    }
    // The sprite operation's hand-over for a source picture of w x h.
    void Upload(int32_t w, int32_t h) {
        pixels.resize(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u);
        source = LayerImage{};
        source.width = w;
        source.height = h;
        source.pixels = pixels.data();
        sprite.width = w;
        sprite.height = h;
        g_TileUpload = {12.75f, -3.5f, w, h, 2, 0, 0, &source, &sprite};
    }

    std::vector<uint32_t> pixels;
    LayerImage source{}, sprite{};
};

TEST_F(TileTexturesTest, APictureBecomesTilesOfTheDevicesSizesWithTransparentPadding) {
    Upload(1000, 600);
    ASSERT_EQ(CreateTileTextures(1), 0);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{
                               "CreateTexture 512x512 21", "UploadTexture #1 512x512 21",
                               "CreateTexture 512x512 21", "UploadTexture #2 512x512 21",
                               "CreateTexture 512x128 21", "UploadTexture #3 512x128 21",
                               "CreateTexture 512x128 21", "UploadTexture #4 512x128 21"}));
    EXPECT_EQ(sprite.tilesAcross, 2);
    EXPECT_EQ(sprite.tilesDown, 2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sprite.tileTextures[i], device.textures[i].get()) << i;
    EXPECT_EQ(sprite.tileTextures[4], nullptr);
    // The last tile: the picture's corner, transparent grey right of x 1000 and below y 600.
    const DeviceTexture& last = *device.textures[3];
    for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 0; x < 512; ++x) {
            const bool inside = 512 + x < 1000 && 512 + y < 600;
            ASSERT_EQ(last.pixels[y * 512 + x], inside ? pixels[(512 + y) * 1000 + 512 + x] : kTransparentColour)
                << x << "," << y;
        }
    // The position comes back whole; the hand-over is cleared.
    EXPECT_EQ(sprite.spriteX, 12);
    EXPECT_EQ(sprite.spriteY, -3);
    EXPECT_EQ(sprite.tileLevelMode, 2);
    EXPECT_EQ(g_TileUpload.width, 0);
    EXPECT_EQ(g_TileUpload.x, 0.0f);
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(TileTexturesTest, KeptTexturesAreReloadedOnlyForTheSameTiles) {
    Upload(1000, 600);
    ASSERT_EQ(CreateTileTextures(1), 0);
    TakeCalls();
    // The same tiles: the textures are reloaded, none made.
    Upload(1000, 600);
    ASSERT_EQ(CreateTileTextures(1), 0);
    std::vector<std::string> calls = TakeCalls();
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_TRUE(std::all_of(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Upload", 0) == 0; }));
    // Not kept: all go and are made anew.
    Upload(1000, 600);
    ASSERT_EQ(CreateTileTextures(0), 0);
    calls = TakeCalls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("ReleaseTexture", 0) == 0; }), 4);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("CreateTexture", 0) == 0; }), 4);
    // Other tiles (a picture that changed size): the old textures, of the old sides, go.
    Upload(300, 200);
    ASSERT_EQ(CreateTileTextures(1), 0);
    calls = TakeCalls();
    EXPECT_EQ(calls, (std::vector<std::string>{"ReleaseTexture #5", "ReleaseTexture #6", "ReleaseTexture #7",
                                               "ReleaseTexture #8", "CreateTexture 512x256 21",
                                               "UploadTexture #9 512x256 21"}));
    EXPECT_EQ(device.textures.size(), 1u);
    EXPECT_EQ(sprite.tileTextures[1], nullptr);
}

// A device made again (a full-screen switch, a maximised window) takes its textures with it: the
// tiles are made again on the new device at their next use, a paste or a capture, and hold the
// picture they last held.
TEST_F(TileTexturesTest, TilesOfADeviceMadeAgainAreMadeAgainOnTheNewOneAtTheirNextUse) {
    const struct {
        const char* what;
        std::function<void()> use;
    } kUses[] = {
        {"paste", [this] {
             Upload(1000, 600);
             EXPECT_EQ(CreateTileTextures(1), 0);
         }},
        {"capture", [this] { EXPECT_EQ(RenderLayerTilesForCapture(&sprite), 0); }},
    };
    Upload(1000, 600);
    ASSERT_EQ(CreateTileTextures(1), 0);
    std::vector<std::vector<uint32_t>> held;
    for (int i = 0; i < 4; ++i) held.push_back(device.textures[i]->pixels);
    sprite.spriteRect[2] = sprite.spriteRect[3] = 10000;
    sprite.opacity = 256;
    for (const auto& u : kUses) {
        ASSERT_EQ(ResetDirect3DDevice(), 0) << u.what;
        EXPECT_TRUE(std::all_of(device.textures.begin(), device.textures.end(),
                                [](const std::unique_ptr<DeviceTexture>& t) { return t->lost; }))
            << u.what;
        TakeCalls();
        u.use();
        const std::vector<std::string> calls = TakeCalls();
        // The lost ones go before any new one is made; no call but their release uses them.
        const auto made = std::find_if(calls.begin(), calls.end(),
                                       [](const std::string& c) { return c.rfind("CreateTexture", 0) == 0; });
        EXPECT_EQ(std::count_if(calls.begin(), made, [](const std::string& c) { return c.rfind("ReleaseTexture", 0) == 0; }),
                  4)
            << u.what;
        EXPECT_EQ(std::count_if(made, calls.end(), [](const std::string& c) { return c.rfind("CreateTexture", 0) == 0; }),
                  4)
            << u.what;
        for (const std::string& c : calls)
            EXPECT_TRUE(c.find("(lost)") == std::string::npos || c.rfind("ReleaseTexture", 0) == 0) << u.what << ": " << c;
        ASSERT_EQ(device.textures.size(), 4u) << u.what;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(sprite.tileTextures[i], device.textures[i].get()) << u.what;
            EXPECT_EQ(device.textures[i]->pixels, held[i]) << u.what << ", tile " << i;
        }
    }
    // The capture drew the new tiles.
    EXPECT_EQ(device.quads.size(), 4u);
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(TileTexturesTest, EachUploadFailureHasItsMessage) {
    const std::string videoMemory = "テクスチャを生成できませんでした。\r\nVRAM容量不足の可能性があります。";
    const struct {
        const char* what;
        int32_t texturesBeforeFailure;
        SurfaceCopy upload;
        int32_t result;
        std::string caption, text;  // the first box; its text's beginning
        size_t boxes;
    } kCases[] = {
        {"second texture", 1, SurfaceCopy::kDone, -1, "", videoMemory, 1},
        {"no system surface", -1, SurfaceCopy::kNoSurface, 0, "エラー", "オフスクリーンサーフェスを生成できませんでした。", 4},
        {"no lock", -1, SurfaceCopy::kLockFailed, 0, "エラー", "サーフェス転送失敗。", 4},
        {"no level", -1, SurfaceCopy::kNoLevel, 0, "", "", 0},
        {"not updated", -1, SurfaceCopy::kUpdateFailed, 0, "", "", 0},
    };
    for (const auto& c : kCases) {
        ReleaseTileTextures(&sprite);
        device.texturesBeforeFailure = c.texturesBeforeFailure;
        device.uploadTextureResult = c.upload;
        host.boxes.clear();
        Upload(1000, 600);
        EXPECT_EQ(CreateTileTextures(0), c.result) << c.what;
        ASSERT_EQ(host.boxes.size(), c.boxes) << c.what;
        if (c.boxes) {
            EXPECT_EQ(host.boxes[0].caption, c.caption) << c.what;
            EXPECT_EQ(host.boxes[0].text.rfind(c.text, 0), 0u) << c.what;
        }
    }
    // More tiles than a layer holds are refused before any texture is made.
    device.texturesBeforeFailure = -1;
    host.boxes.clear();
    TakeCalls();
    g_TileMaxWidth = g_TileMaxHeight = 16;
    Upload(17 * 16, 16 * 16);
    EXPECT_EQ(CreateTileTextures(0), -1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "TXNUM Overflow Error.");
    const std::vector<std::string> calls = TakeCalls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("CreateTexture", 0) == 0; }), 0);

    // Without a device nothing is made and nothing said.
    ReleaseDirect3D();
    host.boxes.clear();
    Upload(64, 64);
    EXPECT_EQ(CreateTileTextures(0), -1);
    EXPECT_TRUE(host.boxes.empty());
}

// The picture kept for a device made again is as large as the sprite, which a script chooses: a
// refused allocation is the tiles' memory message, and the sprite keeps what it had.
TEST_F(TileTexturesTest, APictureThatCannotBeKeptHasTheMemoryMessageAndTheSpriteKeepsItsTiles) {
    Upload(1000, 600);
    ASSERT_EQ(CreateTileTextures(1), 0);
    std::vector<std::vector<uint32_t>> held;
    for (int i = 0; i < 4; ++i) held.push_back(device.textures[i]->pixels);
    TakeCalls();
    {
        FailingAllocator memory(size_t{1000} * 601 * 4 - 1);
        Upload(1000, 601);
        EXPECT_EQ(CreateTileTextures(1), -1);
    }
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "メモリ不足エラー.");
    EXPECT_EQ(host.boxes[0].caption, "");
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(sprite.tilesDown, 2);
    // A device made again makes them again from the picture they held.
    ASSERT_EQ(ResetDirect3DDevice(), 0);
    sprite.spriteRect[2] = sprite.spriteRect[3] = 10000;
    ASSERT_EQ(RenderLayerTilesForCapture(&sprite), 0);
    ASSERT_EQ(device.textures.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(device.textures[i]->pixels, held[i]) << "tile " << i;
}

TEST_F(TileTexturesTest, TilesAreDrawnSideBySideScaledAndHalfAPixelUpAndLeft) {
    Upload(1000, 600);
    ASSERT_EQ(CreateTileTextures(1), 0);
    sprite.spriteRect[0] = 1050;   // 10.5 pixels
    sprite.spriteRect[1] = -200;   // -2 pixels
    sprite.spriteRect[2] = 20000;  // twice as wide
    sprite.spriteRect[3] = 5000;   // half as high
    sprite.opacity = 256;
    TakeCalls();
    ASSERT_EQ(DrawTileSet(&sprite, 1, 0), 0);
    ASSERT_EQ(device.quads.size(), 4u);
    const struct {
        float left, top, right, bottom;
    } kQuads[] = {{10.0f, -2.5f, 1034.0f, 253.5f},
                  {1034.0f, -2.5f, 2058.0f, 253.5f},
                  {10.0f, 253.5f, 1034.0f, 317.5f},
                  {1034.0f, 253.5f, 2058.0f, 317.5f}};
    for (int i = 0; i < 4; ++i) {
        const auto& q = device.quads[i];
        // Strip order: bottom-left, bottom-right, top-left, top-right.
        EXPECT_FLOAT_EQ(q[0].x, kQuads[i].left) << i;
        EXPECT_FLOAT_EQ(q[0].y, kQuads[i].bottom) << i;
        EXPECT_FLOAT_EQ(q[3].x, kQuads[i].right) << i;
        EXPECT_FLOAT_EQ(q[3].y, kQuads[i].top) << i;
        // The whole tile, from the first coordinate set, at this level (3) too.
        EXPECT_FLOAT_EQ(q[0].tex[0][0], 0.0f);
        EXPECT_FLOAT_EQ(q[0].tex[0][1], 1.0f);
        EXPECT_FLOAT_EQ(q[3].tex[0][0], 1.0f);
        EXPECT_FLOAT_EQ(q[3].tex[0][1], 0.0f);
        EXPECT_EQ(q[0].diffuse, 0xFFFFFFFFu);  // opacity 256 draws as 255
    }
    const std::vector<std::string> calls = TakeCalls();
    const std::vector<std::string> firstTile(calls.begin(), calls.begin() + 3);
    EXPECT_EQ(firstTile, (std::vector<std::string>{"SetTexture 0 #1", "SetTexture 1 none", "SetTexture 2 none"}));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetRenderState 60 0xff000000"), 4);  // mode 0's factor

    // Without opacity mode 0 draws transparent; another mode is black.
    device.quads.clear();
    TakeCalls();
    ASSERT_EQ(DrawTileSet(&sprite, 0, 0), 0);
    EXPECT_EQ(device.quads[0][0].diffuse, 0u);
    const std::vector<std::string> transparent = TakeCalls();
    EXPECT_EQ(std::count(transparent.begin(), transparent.end(), "SetRenderState 60 0x0"), 4);
    device.quads.clear();
    ASSERT_EQ(DrawTileSet(&sprite, 1, 4), 0);
    EXPECT_EQ(device.quads[0][0].diffuse, 0xFF000000u);

    // Failures end the drawing.
    device.setTextureResult = kFailed;
    EXPECT_EQ(DrawTileSet(&sprite, 1, 0), -1);
    device.setTextureResult = d3d::kOk;
    device.drawResult = kFailed;
    EXPECT_EQ(DrawTileSet(&sprite, 1, 0), -1);
    // Nothing to draw.
    LayerImage bare{};
    EXPECT_EQ(DrawTileSet(&bare, 1, 0), 0);
    EXPECT_EQ(DrawTileSet(nullptr, 1, 0), 0);
}

TEST_F(TileTexturesTest, TheCaptureDrawsOnTheBackBufferAndReadsItBack) {
    Upload(64, 32);
    ASSERT_EQ(CreateTileTextures(1), 0);
    sprite.spriteRect[2] = sprite.spriteRect[3] = 10000;
    sprite.opacity = 128;
    sprite.blendMode = 7;
    TakeCalls();
    ASSERT_EQ(RenderLayerTilesForCapture(&sprite), 0);
    std::vector<std::string> calls = TakeCalls();
    std::erase_if(calls, [](const std::string& c) { return c.rfind("SetTextureStageState", 0) == 0 ||
                                                           c.rfind("SetRenderState", 0) == 0; });
    EXPECT_EQ(calls, (std::vector<std::string>{"SetRenderTarget 0 BackBuffer", "BeginScene", "Clear 0xff000000",
                                               "SetTexture 0 #1", "SetTexture 1 none", "SetTexture 2 none",
                                               "SetPixelShader none", "DrawQuad", "EndScene"}));
    EXPECT_EQ(device.quads.back()[0].diffuse, 0x80808080u);

    // The read-back copies what the back buffer holds, within it.
    device.backBufferWidth = 3;
    device.backBufferHeight = 2;
    device.backBuffer = {1, 2, 3, 4, 5, 6};
    std::vector<uint32_t> out(4 * 3, 0xEE);
    EXPECT_EQ(ReadBackScreenImage(out.data(), 4, 3), 0);
    EXPECT_EQ(out, (std::vector<uint32_t>{1, 2, 3, 0xEE, 4, 5, 6, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));

    // Without the read-back surface there is nothing to capture.
    device.Release(DeviceObject::kReadBackSurface);
    TakeCalls();
    EXPECT_EQ(RenderLayerTilesForCapture(&sprite), -1);
    EXPECT_EQ(ReadBackScreenImage(out.data(), 4, 3), 0);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(TileTexturesTest, ReleasingTheTilesFreesEveryTexture) {
    Upload(1000, 600);
    ASSERT_EQ(CreateTileTextures(1), 0);
    EXPECT_EQ(ReleaseTileTextures(&sprite), 0);
    EXPECT_TRUE(device.textures.empty());
    EXPECT_TRUE(std::all_of(std::begin(sprite.tileTextures), std::end(sprite.tileTextures),
                            [](DeviceTexture* t) { return t == nullptr; }));
    TakeCalls();
    EXPECT_EQ(ReleaseTileTextures(&sprite), 0);
    EXPECT_EQ(ReleaseTileTextures(nullptr), 0);
    EXPECT_TRUE(TakeCalls().empty());
}

}  // namespace
