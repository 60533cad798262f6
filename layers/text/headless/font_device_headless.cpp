// No GDI in the native build: the release step only leaves its mark.
#include "engine/base/headless/headless_host.h"
#include "layers/text/font_device.h"

namespace {

class HeadlessFontDevice final : public FontDevice {
public:
    void ReleaseGdiObjects() override { RecordHeadlessCall("ReleaseGdiObjects"); }
};

HeadlessFontDevice g_HeadlessFontDevice;

}  // namespace

FontDevice* g_FontDevice = &g_HeadlessFontDevice;
