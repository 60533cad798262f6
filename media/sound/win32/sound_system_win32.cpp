// The sound device of the Windows build.
#include "media/sound/sound.h"
#include "media/sound/sound_device.h"

namespace {

class Win32SoundSystem final : public SoundSystem {
public:
    void ReleaseDirectSound() override { ::ReleaseDirectSound(); }
};

Win32SoundSystem g_Win32SoundSystem;

}  // namespace

SoundSystem* g_SoundSystem = &g_Win32SoundSystem;
