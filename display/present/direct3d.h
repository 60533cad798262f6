// The Direct3D 9 device that presents the main window when GPU drawing is chosen: what lives as
// long as it, the frame drawn on it, and the decisions made on it through the presentation device
// (display/present/present_device.h).
//
// Threads: the device is made, tested and released on the main thread (start-up, shutdown, and
// PrepareDirect3DFrame's hand-over), never under PresentationLock, except the repaint's test of its
// cooperative level, which is made under it; frames are drawn under PresentationLock, by the frame
// step or by the main thread's repaint.
#pragma once

#include <atomic>
#include <cstdint>

#include "display/present/frame_quad.h"
#include "display/present/present_device.h"

extern uint32_t g_DeviceSettleFrames;  // counted down once per frame after a device is made
// Set when the window's size, state or monitor changed under Direct3D drawing (by the main
// thread's window procedure); taken by the frame step.
extern std::atomic<uint8_t> g_DeviceResetRequested;
// The frame texture and upload surface are to be made before the next frame.
extern uint8_t g_RecreateFrameTexture;
// The device's largest texture: 256 x 256 until the first capability check.
extern int32_t g_MaxTextureWidth, g_MaxTextureHeight;
// The format of the back buffer and the system-memory surfaces (A8R8G8B8).
extern uint32_t g_SurfaceFormat;
// The presentation parameters of the device, as it was made.
extern DevicePresentParams g_PresentParams;
// Back to a fresh run's values, before any device (called by ResetPresentState).
void ResetDirect3DState();

// Makes the device, checks it and sets up its states, the vertex declaration, the effect and the
// read-back surface: 0 ready, 1 failed (after its message; the caller falls back to CPU drawing).
int32_t InitDirect3D();
// The device on the main window's adapter: 0, or -1 after its message.
int32_t CreateD3DDevice();
// Recreates the device: 0, or -1 when that failed and CPU drawing took over (after the message).
int32_t ResetDirect3DDevice();
// The effect and the vertex declaration.
void ReleaseDeviceObjects();
// Everything that lives as long as the device, then the device and the Direct3D object. 0.
int32_t ReleaseDirect3D();

// Before a frame is presented, outside PresentationLock: under Direct3D drawing, asks the device on
// the main thread whether it must be made again (a device not reset, or a request) and does so.
void PrepareDirect3DFrame();
// For the main thread's repaint, under PresentationLock (the frame thread may be drawing on the
// device): false when the device is not to be drawn on now (it is being made, or is to be made
// again: a request waits, or the device was not reset, which is then requested). The frame step
// makes it and shows the whole picture.
bool Direct3DMayRepaint();
// Draws the main window's composed frame on the device (under PresentationLock): 0 when handled,
// -1 when Direct3D drawing should stop (the presenter goes on with GDI).
int32_t RenderFrameDirect3D(const uint32_t* pixels);
// Shows the back buffer in the main window: the drawing area in a window, all of it in full
// screen. 0.
int32_t PresentDirect3D();

// A message of the Direct3D code (system-modal, ShowModalBox): under PresentationLock it waits
// until the lock is let go, so that no modal loop runs inside a drawing.
void ShowDeviceBox(const char* text, const char* caption);
// Texts shared by the device's frame and its tiles.
extern const char kDeviceErrorCaption[];
extern const char kNoOffscreenSurfaceText[];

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

// A vertex with the texture coordinate sets of g_PixelShaderLevel's effect on the frame texture.
void BuildQuadVertex(ScreenVertex* vertex, uint32_t colour, double x, double y, double z, double u, double v);
