// No DirectSound in the native build: the release step only leaves its mark.
#include "engine/base/headless/headless_host.h"
#include "media/sound/sound_device.h"

namespace {

class HeadlessSoundDevice final : public SoundDevice {
public:
    void ReleaseDirectSound() override { RecordHeadlessCall("ReleaseDirectSound"); }
};

HeadlessSoundDevice g_HeadlessSoundDevice;

}  // namespace

SoundDevice* g_SoundDevice = &g_HeadlessSoundDevice;
