/*
 * Makes, checks, resets and releases the Direct3D 9 presentation device, and draws each composed
 * frame as one textured quad on it. Start-up goes InitDirect3D → CreateD3DDevice (adapter, display
 * mode, device with vertex-processing fallback) → CheckDeviceCaps → fixed states, vertex
 * declaration, effect and read-back surface; ReleaseDirect3D undoes it. PrepareDirect3DFrame runs
 * before a frame and, on the main thread, remakes the device when a request is pending or it was
 * not reset. RenderFrameDirect3D then uploads the pixels into the frame texture and draws. Globals
 * here are shared with the window procedure and the repaint path, and DeviceBusy marks when no
 * device may be drawn on.
 */
#include "display/present/direct3d.h"

#include <cstdio>

#include "display/present/device_values.h"
#include "display/present/present.h"
#include "display/window/engine_window.h"
#include "display/window/main_thread.h"
#include "display/window/screen.h"
#include "engine/base/errors.h"
#include "engine/base/host.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"
#include "engine/base/threads.h"
#include "engine/base/user_settings_values.h"
#include "engine/script/compiled_tables.h"
#include "layers/layer_image.h"
#include "media/movie/movie.h"

uint32_t g_DeviceSettleFrames;
std::atomic<uint8_t> g_DeviceResetRequested;
// Starts at 1 so the first frame on a new device makes its frame texture and upload surface.
uint8_t g_RecreateFrameTexture = 1;
int32_t g_MaxTextureWidth = 256, g_MaxTextureHeight = 256;
uint32_t g_SurfaceFormat = d3d::kFormatA8R8G8B8;
uint32_t g_FrameTextureWidth, g_FrameTextureHeight;
DevicePresentParams g_PresentParams;

const char kDeviceErrorCaption[] = "エラー";
const char kNoOffscreenSurfaceText[] = "オフスクリーンサーフェスを生成できませんでした。";

namespace {

// Handed to g_DeviceSettleFrames each time CreateDeviceWithFallback makes a device.
constexpr uint32_t kSettleFrames = 50;
constexpr int32_t kInitialMaxTexture = 256;
// On PixelShaderLevelOf's scale: 20 is pixel shader 2.0.
constexpr int32_t kRequiredShaderLevel = 20;

// Makes CheckDeviceCaps run once per run; ResetDirect3DState clears it.
uint8_t g_DeviceCapsChecked;
// Set while the main thread makes or releases the device: a repaint from a message box's modal
// loop meanwhile finds no device to draw on.
std::atomic<bool> g_DeviceBusy;
// Keeps the lock-failure box to one showing per run; ResetDirect3DState clears it.
uint8_t g_TransferBoxShown;

const char kNoDirect3DText[] = "[DX]オブジェクトを生成できませんでした。";
const char kNoDisplayModeText[] = "[DX]現在のディスプレイモードを取得できませんでした。(DispNo.%d)";
const char kNoDeviceText[] = "[Direct3Dエラー]頂点処理ソフトウェアエミュレーションに失敗しました。";
const char kCapsCaption[] = "環境チェック";
const char kCapsText[] =
    "ビデオカードにピクセルシェーダ 2.0以降 が実装されていません。\r\n"
    "ビデオカードが推奨スペック(※DirectX9.0 に対応したAGP/PCI-E接続ビデオカード、もしくはチップセット)を\r\n"
    "満たしていない可能性があります。\r\n"
    "\r\n"
    "設定プログラムを起動して、ゲーム画面の描画方法を【 CPU(バイリニア) 】に設定し、\r\n"
    "もう一度ゲームを起動してください。";
const char kVertexDeclarationText[] = "CreateVertexDeclaration エラー.";
const char kShaderInitErrorText[] = "[エラー] Shader Init Error.";
const char kGpuFallbackText[] = "GPU描画が出来ませんでした。CPU描画に移行します。";
const char kFrameTextureText[] = "テクスチャを生成できませんでした。";
const char kFrameLockText[] = "CTG 転送できませんでした。";
const char kFrameUpdateText[] = "サーフェイス転送できませんでした。";

// The scaling effects' names for what the frame sets on them.
const char kTechnique[] = "VK_ShaderTest1";
const char kTextureParameter[] = "VK_Texture";
const char kTextureSizeParameter[] = "VK_TexSize";
const char kTexelStepParameter[] = "VK_TexDiffU";  // BicubicEffect's

constexpr uint32_t kOpaqueBlack = 0xFF000000;

void Box(const char* text, const char* caption) { ShowDeviceBox(text, caption); }

// Scoped holder of g_DeviceBusy. It restores the value it found rather than false, so nested
// holders keep the flag set until the outermost ends: ResetDirect3DDevice holds one while
// ReleaseDirect3D and InitDirect3D take their own.
class DeviceBusy {
public:
    DeviceBusy() : was_(g_DeviceBusy.exchange(true)) {}
    ~DeviceBusy() { g_DeviceBusy = was_; }

private:
    bool was_;
};

bool FullScreenNow() { return g_FullScreen == 1 || g_MaximisedFullScreen == 1; }

// The settings' filter numbers as the device's: 0 point, 1 linear, 2 anisotropic; the mip
// filter also -1 none. Another value sets nothing.
bool FilterValue(int32_t setting, bool mip, uint32_t* value) {
    // With mip false, -1 sets nothing, so the magnification and minification filters keep what the
    // device has.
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

// Lets a new run check caps, show the transfer box and make the frame texture again.
void ResetDirect3DState() {
    g_DeviceSettleFrames = 0;
    g_DeviceResetRequested = 0;
    g_RecreateFrameTexture = 1;
    g_MaxTextureWidth = g_MaxTextureHeight = kInitialMaxTexture;
    g_DeviceCapsChecked = 0;
    g_DeviceBusy = false;
    g_TransferBoxShown = 0;
    g_PresentParams = {};
}

void ShowDeviceBox(const char* text, const char* caption) { ShowModalBox(text, caption, kBoxSystemModal, kBoxOwnerNone); }

DevicePresentParams DevicePresentParamsNow() {
    const bool fullScreen = FullScreenNow();
    DevicePresentParams p{};
    p.backBufferWidth = static_cast<uint32_t>(fullScreen ? g_DisplayWidth : g_DesktopWidth);
    p.backBufferHeight = static_cast<uint32_t>(fullScreen ? g_DisplayHeight : g_DesktopHeight);
    p.backBufferFormat = g_SurfaceFormat;
    return p;
}

int32_t CreateDeviceWithFallback(uint32_t adapter, const DevicePresentParams& params) {
    // Tried in this order; each attempt also asks the device to keep the caller's FPU state.
    const uint32_t kBehaviours[] = {d3d::kHardwareVertexProcessing, d3d::kMixedVertexProcessing,
                                    d3d::kSoftwareVertexProcessing};
    for (uint32_t behaviour : kBehaviours) {
        // With g_SkipHwVertexProcessing set, only mixed and then software are tried.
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
    // When the caps cannot be read, caps stays zeroed, its shader version reads as level 0, and
    // the check below refuses the device.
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
        // Texture coordinate sets per vertex by g_PixelShaderLevel: 3 gives 8 sets, 2 gives 4, any
        // other level 1.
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
    // Culling and depth are off and alpha blending is on, so the pre-transformed quad is drawn
    // whatever its winding or depth.
    for (const auto& s : kRenderStates) d.SetRenderState(s.state, s.value);
    // Filters go on samplers 0 to 2; the clamp addressing below covers only samplers 0 and 1.
    for (uint32_t sampler = 0; sampler < 3; ++sampler) {
        uint32_t value;
        if (FilterValue(g_TexMagFilter, false, &value)) d.SetSamplerState(sampler, d3d::kSampMagFilter, value);
        if (FilterValue(g_TexMinFilter, false, &value)) d.SetSamplerState(sampler, d3d::kSampMinFilter, value);
        // Read as a signed byte, so a stored 255 becomes -1 and sets the mip filter to none.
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
    // Only levels 2 and 3 have an effect; any other level returns 0 with no effect, and frames
    // then draw without one.
    if (g_PixelShaderLevel != 2 && g_PixelShaderLevel != 3) return 0;
    if (g_PresentDevice->CreateEffect(g_PixelShaderLevel) < 0) {
        Box(kShaderInitErrorText, "");
        return -1;
    }
    return 0;
}

bool FrameNeedsReset(int32_t cooperativeLevel) {
    // The exchange takes a pending request even when the device also reports not reset, so one
    // request leads to one remaking. A lost device, with no request, gives false and keeps
    // drawing.
    const bool requested = g_DeviceResetRequested.exchange(0) != 0;
    return requested || cooperativeLevel == d3d::kDeviceNotReset;
}

void BuildQuadVertex(ScreenVertex* vertex, uint32_t colour, double x, double y, double z, double u, double v) {
    *vertex = MakeScreenVertex(g_PixelShaderLevel, g_FrameTextureWidth, g_FrameTextureHeight, colour, x, y, z, u, v);
}

namespace {

// The adapter of the monitor that holds the main window's centre (its display device's number,
// bounded to the monitor list), and that monitor's size as the desktop's.
uint32_t ChooseAdapter() {
    // The monitor list is refreshed first, so the index found below points into the current list.
    EnumerateMonitors();
    const WindowRecord* main = g_WindowRecords[0];
    const int32_t monitor = FindWindowMonitor(main ? main->hwnd : nullptr, nullptr);
    // A monitor reporting no size leaves the desktop size as it was.
    if (g_MonitorList.width[monitor] > 0 && g_MonitorList.height[monitor] > 0) {
        g_DesktopWidth = g_MonitorList.width[monitor];
        g_DesktopHeight = g_MonitorList.height[monitor];
    }
    return static_cast<uint32_t>(monitor);
}

void SetFrameStates() {
    PresentDevice& d = *g_PresentDevice;
    d.SetTextureStageState(0, d3d::kTssColorOp, d3d::kTopSelectArg1);
    d.SetTextureStageState(0, d3d::kTssColorArg1, d3d::kTaDiffuse);
    // A tile drawn since the last frame (a capture) leaves its blend states behind: the frame
    // replaces what lies below it.
    d.SetRenderState(d3d::kRsSrcBlend, d3d::kBlendOne);
    d.SetRenderState(d3d::kRsDestBlend, d3d::kBlendZero);
    d.SetRenderState(d3d::kRsBlendOp, d3d::kBlendOpAdd);
    // Clears any pixel shader a tile left set, so the effect, when present, supplies the frame's
    // shading.
    d.ClearPixelShader();
}

void BeginFrameEffect(uint32_t texW, uint32_t texH) {
    PresentDevice& d = *g_PresentDevice;
    // Set before the pass begins, every frame: the pass draws with the values it began with.
    d.SetEffectTechnique(kTechnique);
    d.SetEffectFrameTexture(kTextureParameter);
    const float size[2] = {static_cast<float>(texW), static_cast<float>(texH)};
    d.SetEffectFloats(kTextureSizeParameter, size, 2);
    if (g_PixelShaderLevel == 3) {
        // Level 3 only: a step of two texels across, e.g. texture width 1024 gives 2/1024 =
        // 0.001953125.
        const float step[2] = {2.0f / static_cast<float>(texW), 0.0f};
        d.SetEffectFloats(kTexelStepParameter, step, 2);
    }
    d.BeginEffect();
    d.BeginEffectPass(0);
}

void EndFrameEffect() {
    g_PresentDevice->EndEffectPass();
    g_PresentDevice->EndEffect();
}

}  // namespace

int32_t CreateD3DDevice() {
    PresentDevice& d = *g_PresentDevice;
    const uint32_t adapter = ChooseAdapter();
    // Each failure below releases what was made before it, so a later attempt starts from no
    // Direct3D object.
    if (!d.CreateDirect3D()) {
        Box(kNoDirect3DText, nullptr);
        return -1;
    }
    if (d.AdapterDisplayMode(adapter) < 0) {
        d.Release(DeviceObject::kDirect3D);
        char text[128];
        // snprintf truncates to the 128-byte buffer rather than overrun it.
        std::snprintf(text, sizeof text, kNoDisplayModeText, static_cast<int>(adapter));
        Box(text, nullptr);
        return -1;
    }
    // Stored before the device is made: InitDirect3D sizes the read-back surface from these
    // parameters.
    g_PresentParams = DevicePresentParamsNow();
    if (CreateDeviceWithFallback(adapter, g_PresentParams) != 0) {
        d.Release(DeviceObject::kDirect3D);
        return -1;
    }
    return 0;
}

int32_t InitDirect3D() {
    DeviceBusy busy;
    PresentDevice& d = *g_PresentDevice;
    // A refused device stays made; the caller's fallback to CPU drawing, or ResetDirect3DDevice,
    // releases it.
    if (CreateD3DDevice() != 0 || CheckDeviceCaps() != 0) return 1;
    SetupDeviceStates();
    if (d.CreateVertexDeclaration() < 0) {
        Box(kVertexDeclarationText, "");
        return 1;
    }
    d.SetVertexDeclaration();
    if (CreateShaderEffect() != 0) return 1;
    // Without it the capture reads nothing back; the frame does not need it.
    d.CreateReadBackSurface(g_PresentParams.backBufferWidth, g_PresentParams.backBufferHeight, g_SurfaceFormat);
    // Any frame texture belonged to an old device, so the next frame makes one on this device.
    g_RecreateFrameTexture = 1;
    return 0;
}

int32_t ResetDirect3DDevice() {
    DeviceBusy busy;
    // The frame texture goes before the full release, so it does not keep the old device alive.
    g_PresentDevice->Release(DeviceObject::kFrameTexture);
    g_PresentDevice->Release(DeviceObject::kBackBuffer);
    ReleaseDirect3D();
    if (InitDirect3D() == 0) return 0;
    // On failure everything made so far is released and CPU drawing takes over: no shader level,
    // smooth scaling on, Direct3D off.
    ReleaseDirect3D();
    g_PixelShaderLevel = 0;
    g_SmoothScaling = 1;
    g_UseDirect3D = 0;
    Box(kGpuFallbackText, "");
    return -1;
}

void ReleaseDeviceObjects() {
    g_PresentDevice->Release(DeviceObject::kEffect);
    g_PresentDevice->Release(DeviceObject::kVertexDeclaration);
}

int32_t ReleaseDirect3D() {
    DeviceBusy busy;
    ReleaseDeviceObjects();
    // The frame texture goes before the device too: a texture keeps its device alive.
    for (DeviceObject o : {DeviceObject::kBackBuffer, DeviceObject::kFrameTexture, DeviceObject::kFrameUploadSurface,
                           DeviceObject::kReadBackSurface, DeviceObject::kDevice, DeviceObject::kDirect3D})
        g_PresentDevice->Release(o);
    return 0;
}

void PrepareDirect3DFrame() {
    if (!g_UseDirect3D || !g_PresentDevice->Has(DeviceObject::kDevice)) return;
    // The cooperative level and the recreation belong to the main thread; a main thread that is
    // going takes nothing, and the frame is drawn on the device as it is.
    bool remade = false;
    // remade is written inside the main thread's call and read after it returns.
    RunOnMainThread([&remade] {
        if (g_PresentDevice->Has(DeviceObject::kDevice) && FrameNeedsReset(g_PresentDevice->TestCooperativeLevel())) {
            ResetDirect3DDevice();
            remade = true;
        }
    });
    // Nothing was ever shown through the new device (or, when none could be made, with GDI): this
    // frame shows the whole picture, whether or not the scene changed.
    const WindowRecord* main = g_WindowRecords[0];
    if (remade && main && main->rootLayer) {
        PresentationLock lock;
        // Under PresentationLock, as every frame is drawn.
        PresentWholePicture(static_cast<LayerImage*>(main->rootLayer->payload));
    }
}

bool Direct3DMayRepaint() {
    // Checked first: while the device is being made or released, nothing is drawn, even with
    // Direct3D off.
    if (g_DeviceBusy) return false;
    if (!g_UseDirect3D || !g_PresentDevice->Has(DeviceObject::kDevice)) return true;
    // A reset already waits for the frame step, which remakes the device and shows the whole
    // picture.
    if (g_DeviceResetRequested) return false;
    // The device's test is the main thread's (a window command repaints on the frame thread).
    if (!OnMainThread() || g_PresentDevice->TestCooperativeLevel() != d3d::kDeviceNotReset) return true;
    // Only the main thread reaches here; the frame step, not this repaint, remakes the device.
    g_DeviceResetRequested = 1;
    return false;
}

int32_t RenderFrameDirect3D(const uint32_t* pixels) {
    PresentDevice& d = *g_PresentDevice;
    const WindowRecord* main = g_WindowRecords[0];
    // No pixels, no main window, a device in the making or no device gives 0: nothing to draw, yet
    // no cause to leave Direct3D.
    if (!pixels || !main || g_DeviceBusy || !d.Has(DeviceObject::kDevice)) return 0;
    const uint32_t texW = g_FrameTextureWidth, texH = g_FrameTextureHeight;
    if (g_RecreateFrameTexture) {
        // Cleared before the attempt, so a failed creation is not retried on later frames; those
        // frames stop at the texture check below.
        g_RecreateFrameTexture = 0;
        if (d.CreateFrameTexture(texW, texH, g_TextureFormat) < 0) {
            Box(kFrameTextureText, nullptr);
            return -1;
        }
        if (d.CreateFrameUploadSurface(texW, texH, g_SurfaceFormat) < 0) {
            Box(kNoOffscreenSurfaceText, kDeviceErrorCaption);
            return -1;
        }
    }
    // A frame the texture cannot hold is not drawn at all: GDI takes over.
    if (main->width <= 0 || main->height <= 0 || static_cast<uint32_t>(main->width) > texW ||
        static_cast<uint32_t>(main->height) > texH || !d.Has(DeviceObject::kFrameTexture))
        return -1;
    switch (d.UploadFrame(pixels, main->width, main->height)) {
        case SurfaceCopy::kNoLevel:
        case SurfaceCopy::kNoSurface: return -1;
        // Drawing goes on with the texture's old picture.
        case SurfaceCopy::kLockFailed:
            // The frame is drawn with the texture's old picture; telling it every frame would
            // never end.
            if (!g_TransferBoxShown) {
                g_TransferBoxShown = 1;
                Box(kFrameLockText, kDeviceErrorCaption);
            }
            break;
        // Unlike a lock failure, this shows its box every time and stops Direct3D drawing.
        case SurfaceCopy::kUpdateFailed: Box(kFrameUpdateText, kDeviceErrorCaption); return -1;
        case SurfaceCopy::kDone: break;
    }
    // The pixels are uploaded even so, so the texture holds the latest frame once the movie ends.
    if (g_MoviePlaying) return 0;  // the movie's window is not painted over

    d.BeginScene();
    // Cleared to opaque black so the back buffer outside the frame quad shows black in the drawing
    // area.
    d.Clear(kOpaqueBlack);
    FrameQuadInputs in{};
    in.fullScreen = FullScreenNow();
    in.layout = g_FullScreenLayout;
    in.gameWidth = main->width;
    in.gameHeight = main->height;
    in.clientWidth = g_ClientWidth;
    in.clientHeight = g_ClientHeight;
    in.displayWidth = g_DisplayWidth;
    in.displayHeight = g_DisplayHeight;
    in.textureWidth = texW;
    in.textureHeight = texH;
    ScreenVertex quad[4];
    BuildFrameQuad(FrameQuadRect(in), g_PixelShaderLevel, texW, texH, quad);
    if (d.SetFrameTexture(0) < 0) {
        // The scene is ended before returning, so every BeginScene is matched.
        d.EndScene();
        return -1;
    }
    SetFrameStates();
    const bool effect = d.Has(DeviceObject::kEffect);
    // The effect's pass brackets only the draw, and ends before EndScene whether or not the draw
    // succeeded.
    if (effect) BeginFrameEffect(texW, texH);
    const bool drawn = d.DrawQuad(quad) >= 0;
    if (effect) EndFrameEffect();
    d.EndScene();
    // A failed draw is not presented.
    if (!drawn) return -1;
    PresentDirect3D();
    return 0;
}

int32_t PresentDirect3D() {
    // Full screen presents the whole back buffer; a window presents only its client area, since
    // the windowed back buffer has the desktop's size.
    if (FullScreenNow()) {
        g_PresentDevice->Present(nullptr);
    } else {
        const PresentArea area{g_ClientWidth, g_ClientHeight};
        g_PresentDevice->Present(&area);
    }
    return 0;
}
