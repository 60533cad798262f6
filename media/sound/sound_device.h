// The sound seam: DirectSound, as portable code reaches it. The Windows build installs the
// Win32 device (media/sound/win32/); the native build the headless one (media/sound/headless/),
// which records what it was asked for.
#pragma once

class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // Releases the buffers and the DirectSound object.
    virtual void ReleaseDirectSound() = 0;
};

extern SoundDevice* g_SoundDevice;
