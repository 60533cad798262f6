/*
 * Holds the sound-enabled flag and the sound thread's state. ResetSoundState returns these, the
 * device pointer, the focus pause and the request ring to a fresh run's values.
 */
#include "media/sound/sound.h"
#include "media/sound/sound_device.h"
#include "media/sound/sound_requests.h"

uint8_t g_SoundEnabled;
int8_t g_SoundThreadDone = -1;

void ResetSoundState() {
    g_SoundEnabled = 0;
    g_SoundThreadDone = -1;
    g_DirectSound = nullptr;
    g_SoundFocusPaused = 0;
    for (uint32_t k = 0; k < kRequestSlots; ++k) {
        g_RequestNode[k] = nullptr;
        g_RequestCode[k] = 0;
        g_RequestParam[k] = 0;
        g_RequestDone[k].store(0);
    }
    g_RequestRead.store(0);
    g_RequestWrite.store(0);
}
