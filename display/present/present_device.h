// The presentation seam: the Direct3D 9 device and its textures, as portable code reaches them.
// The Windows build installs the Win32 device (display/present/win32/); the native build the
// headless one (display/present/headless/), which records what it was asked for and answers what
// a test set. Results are Direct3D HRESULTs (display/present/device_values.h) unless said.
//
// The thread rule: Direct3D 9 allows CreateDevice, Reset, TestCooperativeLevel and the final
// Release only on the thread that pumps the focus window's messages; the Win32 device takes them
// there, never while PresentationLock is held.
#pragma once

#include <cstdint>

// A texture of the device, opaque outside the device (an IDirect3DTexture9 in the Win32 one).
struct DeviceTexture;

struct DeviceCaps {
    uint32_t maxTextureWidth, maxTextureHeight;
    uint32_t pixelShaderVersion;  // a version token, d3d::PixelShaderVersion(major, minor)
};

// What the device's presentation parameters vary by. The rest is fixed: windowed (full screen sets
// the display mode itself), a copy swap, no depth buffer, presented at once.
struct DevicePresentParams {
    uint32_t backBufferWidth, backBufferHeight;
    uint32_t backBufferFormat;
};

class PresentDevice {
public:
    virtual ~PresentDevice() = default;

    // --- the device ---
    // The device on `adapter` (the hardware layer, the main window as focus window) with
    // `behaviour` (d3d::k*VertexProcessing | d3d::kFpuPreserve).
    virtual int32_t CreateDevice(uint32_t adapter, uint32_t behaviour, const DevicePresentParams& params) = 0;
    // False when the device's capabilities cannot be read.
    virtual bool GetDeviceCaps(DeviceCaps* caps) = 0;

    // --- states ---
    virtual int32_t SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual int32_t SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;
    virtual int32_t SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) = 0;
    virtual int32_t SetFVF(uint32_t fvf) = 0;
    // Null unbinds the stage.
    virtual int32_t SetTexture(uint32_t stage, DeviceTexture* texture) = 0;
    // Takes back buffer 0 of swap chain 0 as the render target of frame and capture drawing.
    virtual int32_t TakeBackBuffer() = 0;

    // --- the scaling effect ---
    // The compiled effect of `level` (3 BicubicEffect, 2 SharpBilinearEffect, from the program's
    // resources) made through D3DXCreateEffect and kept as the current effect.
    virtual int32_t CreateEffect(int32_t level) = 0;

    // Releases the device and every texture made on it; 0.
    virtual int32_t ReleaseDirect3D() = 0;
};

extern PresentDevice* g_PresentDevice;
