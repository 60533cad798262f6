// The presentation device of the native build: no Direct3D. It records every request in the
// host's call list (RecordHeadlessCall, e.g. "SetRenderState 22 0x1", "CreateDevice 0 0x42
// 1280x1024 21", "Release Effect") and answers what a test set in its fields. It keeps which
// objects it holds, the tile textures it made with what was uploaded into them (lost, and named so
// in its records, once the device that made them is released), and the quads drawn. A call made
// while another thread holds PresentationLock breaks the thread rule (g_ThreadRuleBroken).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "display/present/device_values.h"
#include "display/present/frame_quad.h"
#include "display/present/present_device.h"

// A tile texture of the headless device: its size and the pixels last uploaded into it.
struct DeviceTexture {
    int32_t id;  // counted from 1 in the order they were made
    uint32_t width, height;
    std::vector<uint32_t> pixels;
    bool lost;  // its device was released
};

class HeadlessPresentDevice : public PresentDevice {
public:
    bool CreateDirect3D() override;
    int32_t AdapterDisplayMode(uint32_t adapter) override;
    int32_t CreateDevice(uint32_t adapter, uint32_t behaviour, const DevicePresentParams& params) override;
    bool GetDeviceCaps(DeviceCaps* caps) override;
    int32_t TestCooperativeLevel() override;
    bool Has(DeviceObject object) override;
    void Release(DeviceObject object) override;

    int32_t TakeBackBuffer() override;
    int32_t CreateVertexDeclaration() override;
    int32_t SetVertexDeclaration() override;
    int32_t CreateEffect(int32_t level) override;
    int32_t CreateFrameTexture(uint32_t width, uint32_t height, uint32_t format) override;
    int32_t CreateFrameUploadSurface(uint32_t width, uint32_t height, uint32_t format) override;
    int32_t CreateReadBackSurface(uint32_t width, uint32_t height, uint32_t format) override;

    int32_t SetRenderState(uint32_t state, uint32_t value) override;
    int32_t SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override;
    int32_t SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override;
    int32_t SetFVF(uint32_t fvf) override;
    int32_t SetTexture(uint32_t stage, DeviceTexture* texture) override;
    int32_t SetFrameTexture(uint32_t stage) override;
    int32_t ClearPixelShader() override;
    int32_t SetBackBufferTarget() override;

    SurfaceCopy UploadFrame(const uint32_t* pixels, int32_t width, int32_t height) override;
    int32_t BeginScene() override;
    int32_t EndScene() override;
    int32_t Clear(uint32_t colour) override;
    int32_t DrawQuad(const ScreenVertex (&vertices)[4]) override;
    int32_t Present(const PresentArea* area) override;
    int32_t ReadBack(uint32_t* dst, int32_t width, int32_t height) override;

    int32_t SetEffectTechnique(const char* name) override;
    int32_t SetEffectFrameTexture(const char* parameter) override;
    int32_t SetEffectFloats(const char* parameter, const float* values, uint32_t count) override;
    int32_t BeginEffect() override;
    int32_t BeginEffectPass(uint32_t pass) override;
    int32_t EndEffectPass() override;
    int32_t EndEffect() override;

    int32_t CreateTexture(uint32_t width, uint32_t height, uint32_t format, DeviceTexture** texture) override;
    bool TextureLost(DeviceTexture* texture) override;
    SurfaceCopy UploadTexture(DeviceTexture* texture, const uint32_t* pixels, uint32_t width, uint32_t height,
                              uint32_t surfaceFormat) override;
    void ReleaseTexture(DeviceTexture* texture) override;

    // Back to a device that holds nothing and answers as a fresh one; frees its textures.
    void Reset();

    // --- what it answers ---
    bool direct3DAvailable = true;
    int32_t adapterModeResult = d3d::kOk;
    // The results of the next CreateDevice calls, in order; d3d::kOk once they are used up.
    std::deque<int32_t> createDeviceResults;
    // What GetDeviceCaps answers: a device of pixel shader 3.0 and 16384 x 16384 textures.
    bool capsReadable = true;
    DeviceCaps caps{16384, 16384, d3d::PixelShaderVersion(3, 0)};
    // The results of the next TestCooperativeLevel calls; d3d::kOk once they are used up.
    std::deque<int32_t> cooperativeLevels;
    // The result of every call of its kind.
    int32_t renderStateResult = d3d::kOk;
    int32_t vertexDeclarationResult = d3d::kOk;
    int32_t effectResult = d3d::kOk;
    int32_t frameTextureResult = d3d::kOk;
    int32_t uploadSurfaceResult = d3d::kOk;
    int32_t readBackSurfaceResult = d3d::kOk;
    int32_t setTextureResult = d3d::kOk;
    int32_t clearResult = d3d::kOk;
    int32_t drawResult = d3d::kOk;
    SurfaceCopy uploadFrameResult = SurfaceCopy::kDone;
    SurfaceCopy uploadTextureResult = SurfaceCopy::kDone;
    // Tile textures made before CreateTexture fails; negative: none fails.
    int32_t texturesBeforeFailure = -1;
    // What ReadBack copies: the back buffer's picture, rows backBufferWidth apart.
    std::vector<uint32_t> backBuffer;
    int32_t backBufferWidth = 0, backBufferHeight = 0;

    // --- what it keeps ---
    std::vector<std::array<ScreenVertex, 4>> quads;  // every quad drawn
    std::vector<std::unique_ptr<DeviceTexture>> textures;  // the tile textures alive, in the order made
    int32_t texturesMade = 0;

private:
    bool held_[8] = {};
};

// The device that g_PresentDevice points to unless a test installs another.
HeadlessPresentDevice& DefaultHeadlessPresentDevice();
