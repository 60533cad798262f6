/*
 * Implements PresentDevice without Direct3D for the native build. Each call is checked against the
 * thread rules, logged as text through RecordHeadlessCall, and answered from result fields a test
 * sets. held_ tracks the device objects by DeviceObject index: a create call marks its object held
 * when its result is non-negative, and Release clears it; releasing the device also marks every
 * tile texture lost. Queued answers are taken front first and fall back to d3d::kOk when used up.
 */
#include "display/present/headless/present_device_headless.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/base/headless/headless_host.h"
#include "engine/base/threads.h"

namespace {

// Always passes three values; the format uses only as many as it names, and the text is cut to fit
// 96 bytes.
std::string Format(const char* format, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

// Looked up through Index, so the order follows the numeric values of DeviceObject.
const char* const kObjectNames[] = {"Direct3D",           "Device",          "BackBuffer",        "FrameTexture",
                                    "FrameUploadSurface", "ReadBackSurface", "VertexDeclaration", "Effect"};

int Index(DeviceObject object) { return static_cast<int>(object); }

// HRESULT convention: failures have the top bit set and so are negative as int32.
bool Succeeded(int32_t result) { return result >= 0; }

// "#3", or "#3 (lost)" for a texture of a released device, which no call but the release may use.
std::string TextureName(const DeviceTexture& texture) {
    return "#" + std::to_string(texture.id) + (texture.lost ? " (lost)" : "");
}

// As Direct3D 9 asks of the Win32 device (present_device.h).
void MainThreadOnly(const char* call) {
    if (!OnMainThread()) g_ThreadRuleBroken(call);
}

// The device is made without D3DCREATE_MULTITHREADED: while one thread holds PresentationLock no
// other may use it.
void Record(const std::string& call) {
    // The check runs before the call is logged, so a breach is reported even though the call is
    // still recorded.
    if (PresentationLockHeldElsewhere())
        g_ThreadRuleBroken("a device call while another thread holds PresentationLock");
    RecordHeadlessCall(call);
}

}  // namespace

// Assigning a fresh object frees the tile textures and clears the quads, queues, held objects and
// texture count; the host's call list is not touched.
void HeadlessPresentDevice::Reset() { *this = HeadlessPresentDevice{}; }

bool HeadlessPresentDevice::CreateDirect3D() {
    Record("CreateDirect3D");
    held_[Index(DeviceObject::kDirect3D)] = direct3DAvailable;
    return direct3DAvailable;
}

int32_t HeadlessPresentDevice::AdapterDisplayMode(uint32_t adapter) {
    Record(Format("AdapterDisplayMode %u", adapter));
    return adapterModeResult;
}

int32_t HeadlessPresentDevice::CreateDevice(uint32_t adapter, uint32_t behaviour, const DevicePresentParams& params) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "CreateDevice %u 0x%x %ux%u %u", adapter, behaviour, params.backBufferWidth,
                  params.backBufferHeight, params.backBufferFormat);
    Record(buf);
    MainThreadOnly("CreateDevice off the main thread");
    // With no queued result, CreateDevice succeeds.
    int32_t result = d3d::kOk;
    if (!createDeviceResults.empty()) {
        result = createDeviceResults.front();
        createDeviceResults.pop_front();
    }
    held_[Index(DeviceObject::kDevice)] = Succeeded(result);
    return result;
}

bool HeadlessPresentDevice::GetDeviceCaps(DeviceCaps* out) {
    Record("GetDeviceCaps");
    // On failure, out is left untouched, so the caller sees whatever it held before.
    if (capsReadable) *out = caps;
    return capsReadable;
}

int32_t HeadlessPresentDevice::TestCooperativeLevel() {
    Record("TestCooperativeLevel");
    MainThreadOnly("TestCooperativeLevel off the main thread");
    if (cooperativeLevels.empty()) return d3d::kOk;
    const int32_t result = cooperativeLevels.front();
    cooperativeLevels.pop_front();
    return result;
}

bool HeadlessPresentDevice::Has(DeviceObject object) { return held_[Index(object)]; }

void HeadlessPresentDevice::Release(DeviceObject object) {
    // Releasing an object not held records nothing, so a second release leaves no second log line.
    if (!held_[Index(object)]) return;
    Record(std::string("Release ") + kObjectNames[Index(object)]);
    if (object == DeviceObject::kDevice) {
        MainThreadOnly("the device released off the main thread");
        // Tile textures are only marked, not freed; they remain in textures until ReleaseTexture
        // or Reset.
        for (const std::unique_ptr<DeviceTexture>& t : textures) t->lost = true;
    }
    held_[Index(object)] = false;
}

int32_t HeadlessPresentDevice::TakeBackBuffer() {
    Record("TakeBackBuffer");
    // Always succeeds and marks the back buffer held, without a configurable failure.
    held_[Index(DeviceObject::kBackBuffer)] = true;
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::CreateVertexDeclaration() {
    Record("CreateVertexDeclaration");
    held_[Index(DeviceObject::kVertexDeclaration)] = Succeeded(vertexDeclarationResult);
    return vertexDeclarationResult;
}

int32_t HeadlessPresentDevice::SetVertexDeclaration() {
    Record("SetVertexDeclaration");
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::CreateEffect(int32_t level) {
    // The level is logged as unsigned, so a negative level shows as a large number.
    Record(Format("CreateEffect %u", static_cast<uint32_t>(level)));
    held_[Index(DeviceObject::kEffect)] = Succeeded(effectResult);
    return effectResult;
}

int32_t HeadlessPresentDevice::CreateFrameTexture(uint32_t width, uint32_t height, uint32_t format) {
    Record(Format("CreateFrameTexture %ux%u %u", width, height, format));
    held_[Index(DeviceObject::kFrameTexture)] = Succeeded(frameTextureResult);
    return frameTextureResult;
}

int32_t HeadlessPresentDevice::CreateFrameUploadSurface(uint32_t width, uint32_t height, uint32_t format) {
    Record(Format("CreateFrameUploadSurface %ux%u %u", width, height, format));
    held_[Index(DeviceObject::kFrameUploadSurface)] = Succeeded(uploadSurfaceResult);
    return uploadSurfaceResult;
}

int32_t HeadlessPresentDevice::CreateReadBackSurface(uint32_t width, uint32_t height, uint32_t format) {
    Record(Format("CreateReadBackSurface %ux%u %u", width, height, format));
    held_[Index(DeviceObject::kReadBackSurface)] = Succeeded(readBackSurfaceResult);
    return readBackSurfaceResult;
}

int32_t HeadlessPresentDevice::SetRenderState(uint32_t state, uint32_t value) {
    Record(Format("SetRenderState %u 0x%x", state, value));
    return renderStateResult;
}

int32_t HeadlessPresentDevice::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
    Record(Format("SetTextureStageState %u %u %u", stage, state, value));
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) {
    Record(Format("SetSamplerState %u %u %u", sampler, state, value));
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::SetFVF(uint32_t fvf) {
    Record(Format("SetFVF 0x%x", fvf));
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::SetTexture(uint32_t stage, DeviceTexture* texture) {
    Record(Format("SetTexture %u ", stage) + (texture ? TextureName(*texture) : "none"));
    // Unbinding with a null texture always succeeds; setTextureResult applies only when a texture
    // is bound.
    return texture ? setTextureResult : d3d::kOk;
}

int32_t HeadlessPresentDevice::SetFrameTexture(uint32_t stage) {
    Record(Format("SetTexture %u frame", stage));
    return setTextureResult;
}

int32_t HeadlessPresentDevice::ClearPixelShader() {
    Record("SetPixelShader none");
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::SetBackBufferTarget() {
    Record("SetRenderTarget 0 BackBuffer");
    return d3d::kOk;
}

SurfaceCopy HeadlessPresentDevice::UploadFrame(const uint32_t*, int32_t width, int32_t height) {
    Record(Format("UploadFrame %ux%u", static_cast<uint32_t>(width), static_cast<uint32_t>(height)));
    return uploadFrameResult;
}

int32_t HeadlessPresentDevice::BeginScene() {
    Record("BeginScene");
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::EndScene() {
    Record("EndScene");
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::Clear(uint32_t colour) {
    Record(Format("Clear 0x%08x", colour));
    return clearResult;
}

int32_t HeadlessPresentDevice::DrawQuad(const ScreenVertex (&vertices)[4]) {
    Record("DrawQuad");
    // The vertices are copied, so the caller's array may change after the call.
    quads.push_back({vertices[0], vertices[1], vertices[2], vertices[3]});
    return drawResult;
}

int32_t HeadlessPresentDevice::Present(const PresentArea* area) {
    // A null area means the whole back buffer.
    Record(area ? Format("Present %ux%u", static_cast<uint32_t>(area->width),
                                     static_cast<uint32_t>(area->height))
                            : std::string("Present whole"));
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::ReadBack(uint32_t* dst, int32_t width, int32_t height) {
    Record(Format("ReadBack %ux%u", static_cast<uint32_t>(width), static_cast<uint32_t>(height)));
    // Copies only the overlap: ReadBack 800x600 from a 640x480 back buffer fills the top-left
    // 640x480 of dst and leaves the rest unwritten. backBuffer must hold backBufferWidth *
    // backBufferHeight pixels.
    const int32_t w = std::min(width, backBufferWidth), h = std::min(height, backBufferHeight);
    for (int32_t y = 0; y < h; ++y)
        std::copy_n(backBuffer.data() + static_cast<size_t>(y) * backBufferWidth, w,
                    dst + static_cast<size_t>(y) * width);
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::SetEffectTechnique(const char* name) {
    Record(std::string("SetTechnique ") + name);
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::SetEffectFrameTexture(const char* parameter) {
    Record(std::string("SetEffectTexture ") + parameter + " frame");
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::SetEffectFloats(const char* parameter, const float* values, uint32_t count) {
    std::string call = std::string("SetEffectFloats ") + parameter;
    for (uint32_t i = 0; i < count; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, " %g", values[i]);
        call += buf;
    }
    Record(call);
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::BeginEffect() {
    Record("BeginEffect");
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::BeginEffectPass(uint32_t pass) {
    Record(Format("BeginPass %u", pass));
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::EndEffectPass() {
    Record("EndPass");
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::EndEffect() {
    Record("EndEffect");
    return d3d::kOk;
}

int32_t HeadlessPresentDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t format,
                                             DeviceTexture** texture) {
    Record(Format("CreateTexture %ux%u %u", width, height, format));
    // 0 fails every call; a positive count is decremented per texture made, e.g. 2 lets two
    // succeed and then fails the third and every later one.
    if (texturesBeforeFailure == 0) {
        *texture = nullptr;
        return static_cast<int32_t>(0x8876017C);  // D3DERR_OUTOFVIDEOMEMORY
    }
    if (texturesBeforeFailure > 0) --texturesBeforeFailure;
    // Ids come from a counter that release never lowers, so each id is used once until Reset.
    textures.push_back(std::make_unique<DeviceTexture>(DeviceTexture{++texturesMade, width, height, {}, false}));
    *texture = textures.back().get();
    return d3d::kOk;
}

bool HeadlessPresentDevice::TextureLost(DeviceTexture* texture) { return texture->lost; }

SurfaceCopy HeadlessPresentDevice::UploadTexture(DeviceTexture* texture, const uint32_t* pixels, uint32_t width,
                                                 uint32_t height, uint32_t surfaceFormat) {
    Record("UploadTexture " + TextureName(*texture) + Format(" %ux%u %u", width, height, surfaceFormat));
    // Only kDone and kUpdateFailed store the pixels; any other result leaves the texture's earlier
    // pixels in place.
    if (uploadTextureResult == SurfaceCopy::kDone || uploadTextureResult == SurfaceCopy::kUpdateFailed)
        texture->pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
    return uploadTextureResult;
}

void HeadlessPresentDevice::ReleaseTexture(DeviceTexture* texture) {
    Record("ReleaseTexture " + TextureName(*texture));
    // Destroys the DeviceTexture, so the caller's pointer is dangling afterwards; an unknown
    // pointer removes nothing but is still logged.
    std::erase_if(textures, [texture](const std::unique_ptr<DeviceTexture>& t) { return t.get() == texture; });
}

HeadlessPresentDevice& DefaultHeadlessPresentDevice() {
    // A function-local static, so it is built on first use even when g_PresentDevice is
    // initialised before other statics.
    static HeadlessPresentDevice device;
    return device;
}

PresentDevice* g_PresentDevice = &DefaultHeadlessPresentDevice();
