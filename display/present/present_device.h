// The presentation seam: the Direct3D 9 device and its textures, as portable code reaches them.
// The Windows build installs the Win32 device (display/present/win32/); the native build the
// headless one (display/present/headless/), which records what it was asked for and answers what
// a test set. Results are Direct3D HRESULTs (display/present/device_values.h) unless said.
//
// The device keeps the objects that live as long as it (DeviceObject), one of each, and acts on
// them by name; a layer's tile textures are many, so they travel as opaque DeviceTextures.
//
// The thread rule: Direct3D 9 allows CreateDevice, Reset, TestCooperativeLevel and the final
// Release only on the thread that pumps the focus window's messages. Portable code makes those
// calls there (display/present/direct3d.cpp hands them to the main thread), never while
// PresentationLock is held but for the repaint's TestCooperativeLevel, which sends no message;
// every other call is made under PresentationLock or by the main thread while the frame step
// waits for it, so that two threads never use the device at once (it is made without
// D3DCREATE_MULTITHREADED).
#pragma once

#include <cstdint>

struct ScreenVertex;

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

// The objects that live as long as the device, each held once and released by name.
enum class DeviceObject : uint8_t {
    kDirect3D,            // the Direct3D object that made the device
    kDevice,
    kBackBuffer,          // back buffer 0 of swap chain 0: where frames and captures are drawn
    kFrameTexture,        // the frame's texture (default pool)
    kFrameUploadSurface,  // the system-memory surface the frame goes through
    kReadBackSurface,     // system memory of the back buffer's size: the capture reads into it
    kVertexDeclaration,   // ScreenVertex's
    kEffect,              // the scaling effect of the pixel shader level
};

// How a copy of pixels into a texture through a system-memory surface went.
enum class SurfaceCopy : uint8_t {
    kDone,
    kNoLevel,        // the texture's level 0 was not available: nothing copied
    kNoSurface,      // no system-memory surface could be made: nothing copied
    kLockFailed,     // the surface would not lock or unlock: the texture kept what it had
    kUpdateFailed,   // the surface did not reach the texture
};

// The rectangle Present shows, the same in the back buffer and the window.
struct PresentArea {
    int32_t width, height;  // from the top-left corner
};

class PresentDevice {
public:
    virtual ~PresentDevice() = default;

    // --- the device (CreateDirect3D to TestCooperativeLevel: the main thread's) ---
    // Direct3DCreate9 of the SDK version the engine was built for; false when Direct3D 9 is not
    // there (its libraries missing or disabled) or refuses.
    virtual bool CreateDirect3D() = 0;
    virtual int32_t AdapterDisplayMode(uint32_t adapter) = 0;
    // The device on `adapter` (the hardware layer, the main window as focus window) with
    // `behaviour` (d3d::k*VertexProcessing | d3d::kFpuPreserve).
    virtual int32_t CreateDevice(uint32_t adapter, uint32_t behaviour, const DevicePresentParams& params) = 0;
    // False when the device's capabilities cannot be read.
    virtual bool GetDeviceCaps(DeviceCaps* caps) = 0;
    virtual int32_t TestCooperativeLevel() = 0;
    virtual bool Has(DeviceObject object) = 0;
    // Releases the object and forgets it; nothing when it is not held.
    virtual void Release(DeviceObject object) = 0;

    // --- what lives as long as the device ---
    // Takes back buffer 0 of swap chain 0 as the render target of frame and capture drawing.
    virtual int32_t TakeBackBuffer() = 0;
    virtual int32_t CreateVertexDeclaration() = 0;  // ScreenVertex's ten elements
    virtual int32_t SetVertexDeclaration() = 0;
    // The compiled effect of `level` (3 BicubicEffect, 2 SharpBilinearEffect, from the program's
    // resources) made through D3DXCreateEffect and kept as the current effect.
    virtual int32_t CreateEffect(int32_t level) = 0;
    // Each replaces the object of its name. The upload surface starts black (all bits 0): what
    // no frame writes reads black.
    virtual int32_t CreateFrameTexture(uint32_t width, uint32_t height, uint32_t format) = 0;
    virtual int32_t CreateFrameUploadSurface(uint32_t width, uint32_t height, uint32_t format) = 0;
    virtual int32_t CreateReadBackSurface(uint32_t width, uint32_t height, uint32_t format) = 0;

    // --- states ---
    virtual int32_t SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual int32_t SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;
    virtual int32_t SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) = 0;
    virtual int32_t SetFVF(uint32_t fvf) = 0;
    // Null unbinds the stage.
    virtual int32_t SetTexture(uint32_t stage, DeviceTexture* texture) = 0;
    virtual int32_t SetFrameTexture(uint32_t stage) = 0;
    virtual int32_t ClearPixelShader() = 0;
    // Render target 0 := the back buffer.
    virtual int32_t SetBackBufferTarget() = 0;

    // --- drawing ---
    // The width x height Bgra32 frame (rows width pixels apart) into the upload surface's top
    // left corner and on into the frame texture. The device never copies past the surface: a
    // larger frame is refused with kNoLevel.
    virtual SurfaceCopy UploadFrame(const uint32_t* pixels, int32_t width, int32_t height) = 0;
    virtual int32_t BeginScene() = 0;
    virtual int32_t EndScene() = 0;
    // The render target only, to `colour`, z 1, stencil 0.
    virtual int32_t Clear(uint32_t colour) = 0;
    // Two triangles of a strip.
    virtual int32_t DrawQuad(const ScreenVertex (&vertices)[4]) = 0;
    // Null: the whole back buffer into the whole window.
    virtual int32_t Present(const PresentArea* area) = 0;
    // The back buffer's top-left width x height pixels through the read-back surface into dst
    // (rows width pixels apart); what lies outside the surface is left as it was.
    virtual int32_t ReadBack(uint32_t* dst, int32_t width, int32_t height) = 0;

    // --- the scaling effect ---
    virtual int32_t SetEffectTechnique(const char* name) = 0;
    virtual int32_t SetEffectFrameTexture(const char* parameter) = 0;
    virtual int32_t SetEffectFloats(const char* parameter, const float* values, uint32_t count) = 0;
    virtual int32_t BeginEffect() = 0;  // no pass count wanted, flags 0
    virtual int32_t BeginEffectPass(uint32_t pass) = 0;
    virtual int32_t EndEffectPass() = 0;
    virtual int32_t EndEffect() = 0;

    // --- tile textures ---
    // One level, usage 0, the default pool. A texture belongs to the device that made it:
    // releasing that device loses it (TextureLost), and what held it makes another.
    virtual int32_t CreateTexture(uint32_t width, uint32_t height, uint32_t format, DeviceTexture** texture) = 0;
    // True when the device that made `texture` was released: it holds no picture and is never to
    // be drawn or filled; only ReleaseTexture still takes it.
    virtual bool TextureLost(DeviceTexture* texture) = 0;
    // The width x height pixels (rows width apart) through a system-memory surface of
    // `surfaceFormat` into level 0 of `texture`.
    virtual SurfaceCopy UploadTexture(DeviceTexture* texture, const uint32_t* pixels, uint32_t width,
                                      uint32_t height, uint32_t surfaceFormat) = 0;
    virtual void ReleaseTexture(DeviceTexture* texture) = 0;
};

extern PresentDevice* g_PresentDevice;
