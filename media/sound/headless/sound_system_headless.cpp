// No DirectSound in the native build: the release step only leaves its mark.
#include "engine/base/headless/headless_host.h"
#include "media/sound/sound_device.h"

namespace {

class HeadlessSoundSystem final : public SoundSystem {
public:
    void ReleaseDirectSound() override { RecordHeadlessCall("ReleaseDirectSound"); }
};

HeadlessSoundSystem g_HeadlessSoundSystem;

}  // namespace

SoundSystem* g_SoundSystem = &g_HeadlessSoundSystem;
