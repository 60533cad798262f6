// The presentation device of the native build: no Direct3D. It records every request in the
// host's call list (RecordHeadlessCall, e.g. "SetRenderState 22 1", "CreateDevice 0 0x42 1280x1024")
// and answers what a test set in its fields.
#pragma once

#include <cstdint>
#include <deque>

#include "display/present/device_values.h"
#include "display/present/present_device.h"

class HeadlessPresentDevice : public PresentDevice {
public:
    int32_t CreateDevice(uint32_t adapter, uint32_t behaviour, const DevicePresentParams& params) override;
    bool GetDeviceCaps(DeviceCaps* caps) override;
    int32_t SetRenderState(uint32_t state, uint32_t value) override;
    int32_t SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override;
    int32_t SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override;
    int32_t SetFVF(uint32_t fvf) override;
    int32_t SetTexture(uint32_t stage, DeviceTexture* texture) override;
    int32_t TakeBackBuffer() override;
    int32_t CreateEffect(int32_t level) override;
    int32_t ReleaseDirect3D() override;

    // The results of the next CreateDevice calls, in order; d3d::kOk once they are used up.
    std::deque<int32_t> createDeviceResults;
    // What GetDeviceCaps answers: a device of pixel shader 3.0 and 16384 x 16384 textures.
    bool capsReadable = true;
    DeviceCaps caps{16384, 16384, d3d::PixelShaderVersion(3, 0)};
    // The result of every render-state call, and of CreateEffect.
    int32_t renderStateResult = d3d::kOk;
    int32_t effectResult = d3d::kOk;
};

// The device that g_PresentDevice points to unless a test installs another.
HeadlessPresentDevice& DefaultHeadlessPresentDevice();
