// The font device of the Windows build.
#include "layers/text/font_device.h"
#include "layers/text/fonts.h"

namespace {

class Win32FontDevice final : public FontDevice {
public:
    void ReleaseGdiObjects() override { ::ReleaseGdiObjects(); }
};

Win32FontDevice g_Win32FontDevice;

}  // namespace

FontDevice* g_FontDevice = &g_Win32FontDevice;
