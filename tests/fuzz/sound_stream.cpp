// Opening a WAV or Ogg image and streaming a few halves of it through the fake device. The
// first byte picks the format and the loop settings; the rest is the file image.
#include <cstdlib>
#include <cstring>

#include "engine/base/headless/headless_host.h"
#include "media/sound/headless/fake_sound_device.h"
#include "media/sound/sound.h"
#include "media/sound/sound_device.h"
#include "media/sound/sound_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static FakeSoundDevice* device = new FakeSoundDevice();
    device->buffers.clear();
    g_DirectSound = device;
    g_SoundEnabled = 1;
    const uint8_t control = data[0];
    SoundRecord* r = CreateSoundRecord(nullptr);
    r->imageSize = static_cast<uint32_t>(size - 1);
    r->fileImage = static_cast<uint8_t*>(std::malloc(r->imageSize));
    std::memcpy(r->fileImage, data + 1, r->imageSize);
    r->format = (control & 1) ? kSoundFormatOgg : kSoundFormatWav;
    if (OpenSoundStream(r) == 0 && r->soundBuffer) {
        // Small settings keep each run short: a loop within the first second, a few passes.
        r->loopStartMs = (control >> 1 & 7) * 25;
        r->loopEndMs = (control >> 4 & 7) * 40;
        r->decodeLoopsLeft = control >> 7 ? 3 : 0;
        SeekSound(r, (control & 2) ? -30 : 0);
        for (int half = 0; half < 3; ++half) {
            r->writeOffset = half & 1 ? r->bufferBytes / 2 : 0;
            if (RefillHalfBuffer(r) < 0) break;
        }
    }
    DestroySoundRecord(r);
    ResetSoundState();
    return 0;
}
