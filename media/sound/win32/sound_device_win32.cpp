// The sound device of the Windows build.
#include "media/sound/sound.h"
#include "media/sound/sound_device.h"

namespace {

class Win32SoundDevice final : public SoundDevice {
public:
    void ReleaseDirectSound() override { ::ReleaseDirectSound(); }
};

Win32SoundDevice g_Win32SoundDevice;

}  // namespace

SoundDevice* g_SoundDevice = &g_Win32SoundDevice;
