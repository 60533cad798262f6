// The Direct3D decisions against the recording device: device creation's fallbacks, the
// capability check, the fixed states, the effect, the frame's reset rule, the tile blend states
// and the tile ladder.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "display/present/device_values.h"
#include "display/present/direct3d.h"
#include "display/present/headless/present_device_headless.h"
#include "display/present/present.h"
#include "display/present/present_device.h"
#include "display/present/tile_blend_states.h"
#include "display/present/tile_ladder.h"
#include "display/present/recording_device_fixture.h"
#include "display/window/screen.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/run_state.h"
#include "engine/base/user_settings_values.h"
#include "layers/image/image_load.h"

namespace {

using presenttest::kFailed;
using Direct3DTest = presenttest::RecordingDeviceTest;

// The recorded call is "CreateDevice <adapter> <flags> <size> <format>", and each attempt takes
// the next queued result. The rows rely on an attempt succeeding once the queue is empty. For
// example, "software" fails twice and then succeeds on the third flag value.
TEST_F(Direct3DTest, DeviceCreationFallsFromHardwareToMixedToSoftwareVertexProcessing) {
    const DevicePresentParams params{1280, 1024, d3d::kFormatA8R8G8B8};
    const std::string hw = "CreateDevice 1 0x42 1280x1024 21", mixed = "CreateDevice 1 0x82 1280x1024 21",
                      sw = "CreateDevice 1 0x22 1280x1024 21";
    const struct {
        const char* what;
        bool skipHardware;
        std::deque<int32_t> results;
        std::vector<std::string> calls;
        int32_t result;
    } kCases[] = {
        {"hardware", false, {d3d::kOk}, {hw}, 0},
        {"mixed", false, {kFailed}, {hw, mixed}, 0},
        {"software", false, {kFailed, kFailed}, {hw, mixed, sw}, 0},
        {"none", false, {kFailed, kFailed, kFailed}, {hw, mixed, sw}, -1},
        {"hardware skipped", true, {kFailed}, {mixed, sw}, 0},
    };
    for (const auto& c : kCases) {
        // When hardware is skipped, the single queued failure falls on the mixed attempt, and the
        // software attempt after it succeeds.
        g_SkipHwVertexProcessing = c.skipHardware;
        device.createDeviceResults = c.results;
        // Cleared before each case, so that 50 can only come from a successful creation and a
        // total failure leaves 0.
        g_DeviceSettleFrames = 0;
        host.boxes.clear();
        EXPECT_EQ(CreateDeviceWithFallback(1, params), c.result) << c.what;
        EXPECT_EQ(TakeCalls(), c.calls) << c.what;
        EXPECT_EQ(g_DeviceSettleFrames, c.result == 0 ? 50u : 0u) << c.what;
        if (c.result == 0) {
            EXPECT_TRUE(host.boxes.empty()) << c.what;  // a fallback says nothing
        } else {
            // Only the complete failure is reported, with one message after the third attempt.
            ASSERT_EQ(host.boxes.size(), 1u) << c.what;
            EXPECT_EQ(host.boxes[0].text, "[Direct3Dエラー]頂点処理ソフトウェアエミュレーションに失敗しました。");
        }
    }
}

// The first call runs with g_MaximisedFullScreen as the fixture leaves it, and gets the desktop's
// size; once the flag is set, the same call gets the display's. So DevicePresentParamsNow reads
// these globals each time it is called.
TEST_F(Direct3DTest, TheBackBufferIsTheDesktopsInAWindowAndTheDisplaysInFullScreen) {
    const int32_t saved[] = {g_DesktopWidth, g_DesktopHeight, g_DisplayWidth, g_DisplayHeight};
    g_DesktopWidth = 1920;
    g_DesktopHeight = 1080;
    g_DisplayWidth = 800;
    g_DisplayHeight = 600;
    DevicePresentParams p = DevicePresentParamsNow();
    EXPECT_EQ(p.backBufferWidth, 1920u);
    EXPECT_EQ(p.backBufferHeight, 1080u);
    EXPECT_EQ(p.backBufferFormat, d3d::kFormatA8R8G8B8);
    g_MaximisedFullScreen = 1;
    p = DevicePresentParamsNow();
    EXPECT_EQ(p.backBufferWidth, 800u);
    EXPECT_EQ(p.backBufferHeight, 600u);
    // The four sizes are put back so the later tests see the values they started with.
    g_DesktopWidth = saved[0];
    g_DesktopHeight = saved[1];
    g_DisplayWidth = saved[2];
    g_DisplayHeight = saved[3];
}

// PixelShaderLevelOf gives 30, 20, 14, 10 and 0. Version 2.1 gives 20, the same as 2.0. Every
// level below 20 is refused with result 1 and one message.
TEST_F(Direct3DTest, TheCapabilityCheckRefusesDevicesBelowPixelShader2OnceARun) {
    const struct {
        uint32_t version;
        int32_t level, result;
    } kCases[] = {
        {d3d::PixelShaderVersion(3, 0), 30, 0}, {d3d::PixelShaderVersion(2, 0), 20, 0},
        {d3d::PixelShaderVersion(2, 1), 20, 0}, {d3d::PixelShaderVersion(1, 4), 14, 1},
        {d3d::PixelShaderVersion(1, 0), 10, 1}, {0, 0, 1},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(PixelShaderLevelOf(c.version), c.level) << std::hex << c.version;
        // The check is made once a run, so the state is reset before every case to make it run
        // again.
        ResetPresentState();
        host.boxes.clear();
        // The first two fields become g_MaxTextureWidth and g_MaxTextureHeight, and they are
        // stored even when the device is then refused.
        device.caps = {4096, 2048, c.version};
        EXPECT_EQ(CheckDeviceCaps(), c.result) << std::hex << c.version;
        EXPECT_EQ(g_MaxTextureWidth, 4096);
        EXPECT_EQ(g_MaxTextureHeight, 2048);
        ASSERT_EQ(host.boxes.size(), c.result ? 1u : 0u) << std::hex << c.version;
        if (c.result) {
            EXPECT_EQ(host.boxes[0].caption, "環境チェック");
            // A prefix test (rfind at 0): the advice opens with this line and later names the CPU
            // bilinear mode.
            EXPECT_EQ(host.boxes[0].text.rfind("ビデオカードにピクセルシェーダ 2.0以降 が実装されていません。\r\n", 0), 0u);
            EXPECT_NE(host.boxes[0].text.find("【 CPU(バイリニア) 】"), std::string::npos);
        }
        // A recreated device is not checked again.
        TakeCalls();
        // A second check in the same run passes with no device call, whatever the first one
        // decided.
        EXPECT_EQ(CheckDeviceCaps(), 0);
        EXPECT_TRUE(TakeCalls().empty());
    }
    // Unreadable capabilities refuse the device and keep the starting limits.
    ResetPresentState();
    // Unreadable capabilities refuse the device. The width limit stays at 256, the value
    // ResetPresentState leaves.
    device.capsReadable = false;
    EXPECT_EQ(CheckDeviceCaps(), 1);
    EXPECT_EQ(g_MaxTextureWidth, 256);
}

// The capability check only refuses devices below 2.0, so a 2.0 device at level 3 gets through it.
// The failure then comes from creating the effect, with an empty caption.
TEST_F(Direct3DTest, APixelShader2DeviceAtLevel3FailsInTheEffectNotInTheCheck) {
    device.caps = {4096, 4096, d3d::PixelShaderVersion(2, 0)};
    device.effectResult = kFailed;  // a ps_3_0 effect on a ps_2_0 device
    EXPECT_EQ(CheckDeviceCaps(), 0);
    EXPECT_EQ(CreateShaderEffect(), -1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "[エラー] Shader Init Error.");
    EXPECT_EQ(host.boxes[0].caption, "");
    // Levels without an effect make none.
    TakeCalls();
    // Levels 0 and 1 return 0 without recording any call. Level 2 records its own number in
    // "CreateEffect 2".
    for (uint8_t level : {0, 1}) {
        g_PixelShaderLevel = level;
        EXPECT_EQ(CreateShaderEffect(), 0);
    }
    EXPECT_TRUE(TakeCalls().empty());
    g_PixelShaderLevel = 2;
    device.effectResult = d3d::kOk;
    EXPECT_EQ(CreateShaderEffect(), 0);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"CreateEffect 2"});
}

// The device states must be set in this exact order. Three samplers each get two states taken from
// the filter settings, then the back buffer is taken, then the first two samplers get two more
// states.
TEST_F(Direct3DTest, TheDeviceStatesAreSetInOrderWithTheSettingsFilters) {
    g_TexMagFilter = 2;    // anisotropic
    g_TexMinFilter = 7;    // no such filter: nothing set
    g_TexMipFilter = 255;  // -1: none
    EXPECT_EQ(SetupDeviceStates(), 0);
    std::vector<std::string> want = {"SetFVF 0x844",          "SetRenderState 22 0x1", "SetRenderState 7 0x0",
                                     "SetRenderState 14 0x0", "SetRenderState 23 0x1", "SetRenderState 137 0x0",
                                     "SetRenderState 27 0x1", "SetRenderState 26 0x0"};
    for (int s = 0; s < 3; ++s) {
        want.push_back("SetSamplerState " + std::to_string(s) + " 5 3");
        want.push_back("SetSamplerState " + std::to_string(s) + " 7 0");
    }
    want.push_back("TakeBackBuffer");
    for (int s = 0; s < 2; ++s) {
        want.push_back("SetSamplerState " + std::to_string(s) + " 1 3");
        want.push_back("SetSamplerState " + std::to_string(s) + " 2 3");
    }
    EXPECT_EQ(TakeCalls(), want);

    // Four texture coordinate sets at level 2, one at others; none without Direct3D drawing.
    const struct {
        uint8_t direct3D, level;
        const char* fvf;
    } kFvf[] = {{1, 2, "SetFVF 0x444"}, {1, 0, "SetFVF 0x144"}, {0, 3, nullptr}};
    // Without Direct3D drawing no FVF call is made, so the first recorded call is the first render
    // state.
    for (const auto& c : kFvf) {
        g_UseDirect3D = c.direct3D;
        g_PixelShaderLevel = c.level;
        SetupDeviceStates();
        const std::vector<std::string> calls = TakeCalls();
        EXPECT_EQ(calls.front(), c.fvf ? c.fvf : "SetRenderState 22 0x1");
    }
}

// FrameNeedsReset is true for a device that is not reset, or whenever a reset was requested; a
// request counts even over a lost device. A lost device without a request, and an unknown failure
// code, both keep drawing.
TEST_F(Direct3DTest, ANotResetDeviceOrARequestRecreatesALostDeviceKeepsDrawing) {
    const struct {
        int32_t cooperativeLevel;
        uint8_t requested;
        bool reset;
    } kCases[] = {
        {d3d::kOk, 0, false},       {d3d::kDeviceLost, 0, false}, {d3d::kDeviceNotReset, 0, true},
        {d3d::kOk, 1, true},        {d3d::kDeviceLost, 1, true},  {kFailed, 0, false},
    };
    for (const auto& c : kCases) {
        g_DeviceResetRequested = c.requested;
        EXPECT_EQ(FrameNeedsReset(c.cooperativeLevel), c.reset) << std::hex << c.cooperativeLevel;
        // The request is cleared after every call, whether or not it caused a reset.
        EXPECT_EQ(g_DeviceResetRequested, 0);  // a request is honoured once
    }
}

// The device states of each blend mode, written out as a reader of the drawing rules lists them.
TEST_F(Direct3DTest, TheTileBlendStatesAreEachModesTable) {
    // Builds the recorded text of a texture stage state, in the order stage, state, value.
    auto stage = [](int s, int state, int value) {
        return "SetTextureStageState " + std::to_string(s) + " " + std::to_string(state) + " " + std::to_string(value);
    };
    // Render-state values are printed in hex, as the recording device writes them.
    auto render = [](int state, uint32_t value) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "SetRenderState %d 0x%x", state, value);
        return std::string(buf);
    };
    // Operations: 1 off, 2 select argument 1, 4 modulate, 16 blend by current alpha. Arguments:
    // 0 diffuse, 1 current, 2 texture, 3 texture factor.
    auto off = [&](int s) { return std::vector<std::string>{stage(s, 1, 1), stage(s, 4, 1)}; };
    // The first stage modulates the texture (2) by the diffuse (0), once for colour and once for
    // alpha. Modes 2, 5, 6, 7 and 9 open with this.
    auto modulateBoth = std::vector<std::string>{stage(0, 1, 4), stage(0, 2, 2), stage(0, 3, 0),
                                                 stage(0, 4, 4), stage(0, 5, 2), stage(0, 6, 0)};
    // Joins each mode's parts into the single call list that is expected.
    auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // Most modes repeat the alpha in all four bytes of the vertex colour, so 0x7F gives
    // 0x7F7F7F7F. Mode 0 also places it in the top byte of render state 60, giving 0x7F000000.
    const uint8_t a = 0x7F;
    const struct {
        int8_t mode;
        std::vector<std::string> calls;
        uint32_t colour;
    } kModes[] = {
        {0, join({{stage(0, 1, 2), stage(0, 2, 2), stage(0, 4, 4), stage(0, 5, 2), stage(0, 6, 3)}, off(1), off(2),
                  {render(19, 5), render(20, 6), render(171, 1), render(60, 0x7F000000)}}),
         0x7F7F7F7F},
        {1, join({{stage(0, 1, 2), stage(0, 2, 2), stage(0, 4, 4), stage(0, 5, 2), stage(0, 6, 0)}, off(1), off(2),
                  {render(19, 5), render(20, 2), render(171, 1)}}),
         0x7F7F7F7F},
        {2, join({modulateBoth, off(1), off(2), {render(19, 1), render(20, 4), render(171, 3)}}), 0x7F7F7F7F},
        {3, join({{stage(0, 1, 4), stage(0, 2, 2), stage(0, 3, 0), stage(0, 4, 2), stage(0, 5, 2)},
                  {stage(1, 1, 16), stage(1, 2, 1), stage(1, 3, 2), stage(1, 4, 2), stage(1, 5, 1)}, off(2),
                  {render(19, 1), render(20, 3), render(171, 1), render(60, 0xFFFFFFFF), "SetTexture 1 none"}}),
         0x7F7F7F7F},
        {5, join({modulateBoth, {stage(1, 1, 16), stage(1, 2, 1), stage(1, 3, 2), stage(1, 4, 2), stage(1, 5, 1)},
                  off(2), {render(19, 10), render(20, 2), render(171, 1), "SetTexture 1 none"}}),
         0x7F7F7F7F},
        {6, join({modulateBoth, off(1), off(2), {render(19, 2), render(20, 2), render(171, 5)}}), 0x7F7F7F7F},
        {7, join({modulateBoth, {stage(1, 1, 16), stage(1, 2, 1), stage(1, 3, 3), stage(1, 4, 2), stage(1, 5, 1)},
                  off(2), {render(19, 2), render(20, 2), render(171, 4), render(60, 0xFFFFFFFF)}}),
         0x7F7F7F7F},
        {9, join({modulateBoth, off(1), off(2), {render(19, 10), render(20, 4), render(171, 1)}}), 0x7F7F7F7F},
        // Divide and every other mode set nothing: the tile draws with the states the device has.
        {4, {}, 0xFF000000},
        {18, {}, 0xFF000000},
        {98, {}, 0x7F7F7F7F},
    };
    // Every mode returns true here, even the modes that set nothing. This includes 98, which keeps
    // the alpha colour, while 4 and 18 give opaque black.
    for (const auto& m : kModes) {
        EXPECT_TRUE(ApplyTileBlendStates(m.mode, a)) << int(m.mode);
        EXPECT_EQ(TakeCalls(), m.calls) << "mode " << int(m.mode);
        EXPECT_EQ(TileVertexColour(m.mode, a), m.colour) << int(m.mode);
    }

    // A failed render state stops mode 0 and is let pass in the others.
    device.renderStateResult = kFailed;
    EXPECT_FALSE(ApplyTileBlendStates(0, a));
    const std::vector<std::string> calls = TakeCalls();
    EXPECT_EQ(calls.back(), render(19, 5));
    EXPECT_TRUE(ApplyTileBlendStates(1, a));
}

// A leftover edge is rounded up to the next ladder step. For example, 1000 = 512 + 488 gives
// columns 512 and 512, 600 = 512 + 88 gives rows 512 and 128, and 17 gives 32. The settings cap
// columns at 128 (300 → 128, 128, 64). The layer's 100 is used as the height of every row.
TEST_F(Direct3DTest, TilesComeFromTheLadderLimitedByDeviceSettingsAndLayer) {
    const struct {
        const char* what;
        int32_t width, height, deviceW, deviceH;
        uint32_t settingsW, settingsH, layerW, layerH;
        std::vector<uint32_t> widths, heights;
    } kCases[] = {
        {"a device limit of 512", 1000, 600, 512, 512, 0, 0, 0, 0, {512, 512}, {512, 128}},
        {"the ladder's smallest side", 5, 17, 8192, 8192, 0, 0, 0, 0, {16}, {32}},
        {"4097 on a device of 8192", 4097, 1, 8192, 8192, 0, 0, 0, 0, {8192}, {16}},
        {"4097 on a device of 4096", 4097, 1, 4096, 4096, 0, 0, 0, 0, {4096, 16}, {16}},
        {"the settings' and the layer's caps", 300, 300, 8192, 8192, 128, 0, 0, 100, {128, 128, 64}, {100, 100, 100}},
        {"no picture", 0, 600, 512, 512, 0, 0, 0, 0, {}, {}},
        {"31 columns of 16", 31 * 16, 16, 16, 16, 0, 0, 0, 0, std::vector<uint32_t>(31, 16), {16}},
        {"16 x 16 tiles fill the layer's 256", 16 * 16, 16 * 16, 16, 16, 0, 0, 0, 0, std::vector<uint32_t>(16, 16),
         std::vector<uint32_t>(16, 16)},
    };
    for (const auto& c : kCases) {
        // A fresh plan for each case, so no counts are carried over from the previous case.
        TilePlan plan;
        ASSERT_EQ(PlanTiles(c.width, c.height, c.deviceW, c.deviceH, c.settingsW, c.settingsH, c.layerW, c.layerH,
                            &plan),
                  0)
            << c.what;
        EXPECT_EQ(std::vector<uint32_t>(plan.widths, plan.widths + plan.across), c.widths) << c.what;
        const std::vector<uint32_t> heights(plan.heights, plan.heights + plan.down);
        // Rows are only compared when there is a width, because the zero-width case leaves them
        // unchecked.
        if (c.width > 0) {
            EXPECT_EQ(heights, c.heights) << c.what;
        }
    }
    // No plan that succeeds shows a message.
    EXPECT_TRUE(host.boxes.empty());

    const struct {
        const char* what;
        int32_t width, height;
        const char* text;
    } kRefused[] = {
        // The 32nd column is refused even when it is the last.
        {"32 columns", 32 * 16, 16, "TXNUM Overflow Error."},
        {"32 rows", 16, 32 * 16 + 5, "TYNUM Overflow Error. SX = 16, SY = 517, mRest = 5"},
        {"31 x 31 tiles", 31 * 16, 31 * 16, "TXNUM Overflow Error."},
        {"17 x 16 tiles", 17 * 16, 16 * 16, "TXNUM Overflow Error."},
    };
    // With a limit of 16, 31 columns or a 16 × 16 plan of 256 tiles pass. The following are
    // refused, all with the column message except the rows case: 32 columns, 33 rows (517 = 32 ×
    // 16 + 5, reported with its rest of 5), 17 × 16 = 272 tiles, and 31 × 31 tiles.
    for (const auto& c : kRefused) {
        host.boxes.clear();
        TilePlan plan;
        EXPECT_EQ(PlanTiles(c.width, c.height, 16, 16, 0, 0, 0, 0, &plan), -1) << c.what;
        ASSERT_EQ(host.boxes.size(), 1u) << c.what;
        EXPECT_EQ(host.boxes[0].text, c.text) << c.what;
    }
}

TEST_F(Direct3DTest, ATileReachingPastThePictureIsPaddedWithTransparentGrey) {
    const int32_t w = 1000, h = 600;
    std::vector<uint32_t> picture(static_cast<size_t>(w) * h);
    // The low 24 bits hold each pixel's index (600000 fits), so a row or column taken from the
    // wrong place reads a different value.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = 0xFF000000u | static_cast<uint32_t>(i);
    // The last tile of 1000 x 600 with a limit of 512: 512 x 128 at (512, 512).
    const uint32_t tw = 512, th = 128;
    // The picture's pixels all have 0xFF as their top byte, so a tile pixel that is never written
    // keeps a value that differs from any of them.
    std::vector<uint32_t> tile(tw * th, 0xDEADBEEF);
    FillTile(tile.data(), picture.data(), w, h, 512, 512, tw, th);
    for (uint32_t y = 0; y < th; ++y)
        for (uint32_t x = 0; x < tw; ++x) {
            // Only x < 488 and y < 88 fall inside the picture, ending at pixel (999, 599). Every
            // pixel past that must hold kTransparentColour.
            const bool inside = 512 + x < 1000 && 512 + y < 600;
            const uint32_t want = inside ? picture[(512 + y) * w + 512 + x] : kTransparentColour;
            ASSERT_EQ(tile[y * tw + x], want) << x << "," << y;
        }
}

}  // namespace
