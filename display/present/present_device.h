// The presentation seam: the Direct3D device and its textures, as portable code reaches them.
// The Windows build installs the Win32 device (display/present/win32/); the native build the
// headless one (display/present/headless/), which records what it was asked for.
#pragma once

#include <cstdint>

// A texture of the device, opaque outside the device (an IDirect3DTexture9 in the Win32 one).
struct DeviceTexture;

class PresentDevice {
public:
    virtual ~PresentDevice() = default;
    // Releases the device and every texture made on it; 0.
    virtual int32_t ReleaseDirect3D() = 0;
};

extern PresentDevice* g_PresentDevice;
