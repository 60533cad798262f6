// The presentation device of the Windows build.
#include "display/present/direct3d.h"
#include "display/present/present_device.h"

namespace {

class Win32PresentDevice final : public PresentDevice {
public:
    int32_t ReleaseDirect3D() override { return ::ReleaseDirect3D(); }
};

Win32PresentDevice g_Win32PresentDevice;

}  // namespace

PresentDevice* g_PresentDevice = &g_Win32PresentDevice;
