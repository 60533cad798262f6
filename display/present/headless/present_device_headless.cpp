// No Direct3D in the native build: the release step only leaves its mark.
#include "display/present/present_device.h"
#include "engine/base/headless/headless_host.h"

namespace {

class HeadlessPresentDevice final : public PresentDevice {
public:
    int32_t ReleaseDirect3D() override {
        RecordHeadlessCall("ReleaseDirect3D");
        return 0;
    }
};

HeadlessPresentDevice g_HeadlessPresentDevice;

}  // namespace

PresentDevice* g_PresentDevice = &g_HeadlessPresentDevice;
