#include "display/present/direct3d.h"

#include "display/present/device_values.h"
#include "display/present/present_device.h"
#include "display/window/screen.h"
#include "engine/base/host.h"
#include "engine/base/run_state.h"
#include "engine/base/user_settings_values.h"
#include "engine/script/compiled_tables.h"

uint32_t g_DeviceSettleFrames;
uint8_t g_DeviceResetRequested;
uint8_t g_RecreateFrameTexture = 1;
int32_t g_MaxTextureWidth = 256, g_MaxTextureHeight = 256;
uint32_t g_SurfaceFormat = d3d::kFormatA8R8G8B8;
// Set by the project reader: the smallest of 256, 512, 1024 and 2048 that holds the game, else 4096.
uint32_t g_FrameTextureWidth, g_FrameTextureHeight;

namespace {

constexpr uint32_t kSettleFrames = 50;
constexpr int32_t kInitialMaxTexture = 256;
constexpr int32_t kRequiredShaderLevel = 20;

uint8_t g_DeviceCapsChecked;

const char kNoDeviceText[] = "[Direct3Dエラー]頂点処理ソフトウェアエミュレーションに失敗しました。";
const char kCapsCaption[] = "環境チェック";
const char kCapsText[] =
    "ビデオカードにピクセルシェーダ 2.0以降 が実装されていません。\r\n"
    "ビデオカードが推奨スペック(※DirectX9.0 に対応したAGP/PCI-E接続ビデオカード、もしくはチップセット)を\r\n"
    "満たしていない可能性があります。\r\n"
    "\r\n"
    "設定プログラムを起動して、ゲーム画面の描画方法を【 CPU(バイリニア) 】に設定し、\r\n"
    "もう一度ゲームを起動してください。";
const char kShaderInitErrorText[] = "[エラー] Shader Init Error.";

void Box(const char* text, const char* caption) { g_Host->ShowMessageBox(text, caption, kBoxSystemModal, 0); }

// The settings' filter numbers as the device's: 0 point, 1 linear, 2 anisotropic; the mip
// filter also -1 none. Another value sets nothing.
bool FilterValue(int32_t setting, bool mip, uint32_t* value) {
    switch (setting) {
        case -1:
            if (!mip) return false;
            *value = d3d::kTexfNone;
            return true;
        case 0: *value = d3d::kTexfPoint; return true;
        case 1: *value = d3d::kTexfLinear; return true;
        case 2: *value = d3d::kTexfAnisotropic; return true;
        default: return false;
    }
}

}  // namespace

void ResetDirect3DState() {
    g_DeviceSettleFrames = 0;
    g_DeviceResetRequested = 0;
    g_RecreateFrameTexture = 1;
    g_MaxTextureWidth = g_MaxTextureHeight = kInitialMaxTexture;
    g_DeviceCapsChecked = 0;
}

DevicePresentParams DevicePresentParamsNow() {
    const bool fullScreen = g_FullScreen == 1 || g_MaximisedFullScreen == 1;
    DevicePresentParams p{};
    p.backBufferWidth = static_cast<uint32_t>(fullScreen ? g_DisplayWidth : g_DesktopWidth);
    p.backBufferHeight = static_cast<uint32_t>(fullScreen ? g_DisplayHeight : g_DesktopHeight);
    p.backBufferFormat = g_SurfaceFormat;
    return p;
}

int32_t CreateDeviceWithFallback(uint32_t adapter, const DevicePresentParams& params) {
    const uint32_t kBehaviours[] = {d3d::kHardwareVertexProcessing, d3d::kMixedVertexProcessing,
                                    d3d::kSoftwareVertexProcessing};
    for (uint32_t behaviour : kBehaviours) {
        if (behaviour == d3d::kHardwareVertexProcessing && g_SkipHwVertexProcessing) continue;
        if (g_PresentDevice->CreateDevice(adapter, behaviour | d3d::kFpuPreserve, params) >= 0) {
            g_DeviceSettleFrames = kSettleFrames;
            return 0;
        }
    }
    Box(kNoDeviceText, nullptr);
    return -1;
}

int32_t PixelShaderLevelOf(uint32_t version) {
    const struct {
        uint32_t major, minor;
        int32_t level;
    } kLevels[] = {{3, 0, 30}, {2, 0, 20}, {1, 4, 14}, {1, 3, 13}, {1, 2, 12}, {1, 1, 11}, {1, 0, 10}};
    for (const auto& l : kLevels)
        if (version >= d3d::PixelShaderVersion(l.major, l.minor)) return l.level;
    return 0;
}

int32_t CheckDeviceCaps() {
    if (g_DeviceCapsChecked) return 0;
    g_DeviceCapsChecked = 1;
    // Unreadable capabilities count as a device without pixel shaders; the limits stay.
    DeviceCaps caps{};
    if (g_PresentDevice->GetDeviceCaps(&caps)) {
        g_MaxTextureWidth = static_cast<int32_t>(caps.maxTextureWidth);
        g_MaxTextureHeight = static_cast<int32_t>(caps.maxTextureHeight);
    }
    if (PixelShaderLevelOf(caps.pixelShaderVersion) < kRequiredShaderLevel) {
        Box(kCapsText, kCapsCaption);
        return 1;
    }
    return 0;
}

int32_t SetupDeviceStates() {
    PresentDevice& d = *g_PresentDevice;
    if (g_UseDirect3D) {
        const uint32_t sets = g_PixelShaderLevel == 3 ? 8 : g_PixelShaderLevel == 2 ? 4 : 1;
        d.SetFVF(d3d::kFvfXyzRhw | d3d::kFvfDiffuse | d3d::FvfTexCount(sets));
    }
    const struct {
        uint32_t state, value;
    } kRenderStates[] = {
        {d3d::kRsCullMode, d3d::kCullNone}, {d3d::kRsZEnable, 0},          {d3d::kRsZWriteEnable, 0},
        {d3d::kRsZFunc, d3d::kCmpNever},    {d3d::kRsLighting, 0},         {d3d::kRsAlphaBlendEnable, 1},
        {d3d::kRsDitherEnable, 0},
    };
    for (const auto& s : kRenderStates) d.SetRenderState(s.state, s.value);
    for (uint32_t sampler = 0; sampler < 3; ++sampler) {
        uint32_t value;
        if (FilterValue(g_TexMagFilter, false, &value)) d.SetSamplerState(sampler, d3d::kSampMagFilter, value);
        if (FilterValue(g_TexMinFilter, false, &value)) d.SetSamplerState(sampler, d3d::kSampMinFilter, value);
        if (FilterValue(static_cast<int8_t>(g_TexMipFilter), true, &value))
            d.SetSamplerState(sampler, d3d::kSampMipFilter, value);
    }
    d.TakeBackBuffer();
    for (uint32_t sampler = 0; sampler < 2; ++sampler) {
        d.SetSamplerState(sampler, d3d::kSampAddressU, d3d::kAddressClamp);
        d.SetSamplerState(sampler, d3d::kSampAddressV, d3d::kAddressClamp);
    }
    return 0;
}

int32_t CreateShaderEffect() {
    if (g_PixelShaderLevel != 2 && g_PixelShaderLevel != 3) return 0;
    if (g_PresentDevice->CreateEffect(g_PixelShaderLevel) < 0) {
        Box(kShaderInitErrorText, "");
        return -1;
    }
    return 0;
}

bool FrameNeedsReset(int32_t cooperativeLevel) {
    const bool requested = g_DeviceResetRequested != 0;
    g_DeviceResetRequested = 0;
    return requested || cooperativeLevel == d3d::kDeviceNotReset;
}

void BuildQuadVertex(ScreenVertex* vertex, uint32_t colour, double x, double y, double z, double u, double v) {
    *vertex = MakeScreenVertex(g_PixelShaderLevel, g_FrameTextureWidth, g_FrameTextureHeight, colour, x, y, z, u, v);
}
