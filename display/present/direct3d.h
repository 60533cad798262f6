// The Direct3D 9 device that presents the main window when GPU drawing is chosen.
#pragma once

#include <cstdint>

extern uint32_t g_DeviceSettleFrames;  // counted down once per frame after a device is made

// 0 ready, 1 failed (the caller falls back to CPU drawing).
int32_t InitDirect3D();
int32_t ReleaseDirect3D();

// Draws the main window's composed frame on the device: 0 when handled, -1 when Direct3D drawing
// should stop (the presenter goes on with GDI).
int32_t RenderFrameDirect3D(const uint32_t* pixels);

// Set when the window's size, state or monitor changed under Direct3D drawing.
extern uint8_t g_DeviceResetRequested;
