// The Direct3D 9 device that presents the main window when GPU drawing is chosen: what lives as
// long as it, and the decisions made on it through the presentation device
// (display/present/present_device.h).
#pragma once

#include <cstdint>

#include "display/present/frame_quad.h"

struct DevicePresentParams;

extern uint32_t g_DeviceSettleFrames;  // counted down once per frame after a device is made
// Set when the window's size, state or monitor changed under Direct3D drawing.
extern uint8_t g_DeviceResetRequested;
// The frame texture and upload surface are to be made before the next frame.
extern uint8_t g_RecreateFrameTexture;
// The device's largest texture: 256 x 256 until the first capability check.
extern int32_t g_MaxTextureWidth, g_MaxTextureHeight;
// The format of the back buffer and the system-memory surfaces (A8R8G8B8).
extern uint32_t g_SurfaceFormat;
// Back to a fresh run's values, before any device (called by ResetPresentState).
void ResetDirect3DState();

// 0 ready, 1 failed (the caller falls back to CPU drawing).
int32_t InitDirect3D();
int32_t ReleaseDirect3D();

// Draws the main window's composed frame on the device: 0 when handled, -1 when Direct3D drawing
// should stop (the presenter goes on with GDI).
int32_t RenderFrameDirect3D(const uint32_t* pixels);

// The device's presentation parameters now: the display mode's size in full screen, else the
// desktop's (the windowed back buffer covers the monitor, whatever the window's size).
DevicePresentParams DevicePresentParamsNow();
// CreateDevice with hardware, then mixed, then software vertex processing (hardware skipped by
// g_SkipHwVertexProcessing): 0 with a device (and g_DeviceSettleFrames 50), -1 after the message
// when all refuse.
int32_t CreateDeviceWithFallback(uint32_t adapter, const DevicePresentParams& params);
// The pixel shader level of a version token: 30, 20, 14, 13, 12, 11, 10, or 0.
int32_t PixelShaderLevelOf(uint32_t version);
// Once per run: the device's texture limits, and refusal (1, after the "環境チェック" box) of a
// device below pixel shader 2.0; later calls return 0 at once.
int32_t CheckDeviceCaps();
// The fixed states, the sampler filters of the settings and the back buffer; always 0.
int32_t SetupDeviceStates();
// The effect of g_PixelShaderLevel (3 bicubic, 2 sharpened bilinear, else none): 0, or -1 after
// its message.
int32_t CreateShaderEffect();
// Whether this frame must recreate the device, by its cooperative level and a pending request
// (which is taken): a device not reset or a request does; a lost device keeps drawing.
bool FrameNeedsReset(int32_t cooperativeLevel);

void BuildQuadVertex(ScreenVertex* vertex, uint32_t colour, double x, double y, double z, double u, double v);
