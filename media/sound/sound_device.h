// The playback device and its streaming buffers, as the sound thread uses them. The Windows
// build puts DirectSound behind these; the native tests use a fake whose cursors they move.
#pragma once

#include <cstdint>

#include "media/sound/sound_tree.h"

class SoundBuffer {
public:
    virtual ~SoundBuffer() = default;
    // Each answers false when the system refused.
    virtual bool PlayLooping() = 0;
    virtual bool Stop() = 0;
    virtual bool GetCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor) = 0;
    virtual bool SetVolume(int32_t hundredthsOfDb) = 0;  // -10000 .. 0
    virtual bool SetPan(int32_t pan) = 0;                // -10000 left .. 10000 right
    virtual bool SetFrequency(uint32_t hz) = 0;
    // [offset, offset + bytes) of the ring as one or two regions.
    virtual bool Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                      uint32_t* secondBytes) = 0;
    virtual void Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) = 0;
    // Gives the buffer back to its device; the object is gone afterwards.
    virtual void Release() = 0;
};

class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // A looping-capable buffer of `bytes` with volume, pan and frequency control; NULL on failure.
    virtual SoundBuffer* CreateBuffer(const WaveFormat& format, uint32_t bytes) = 0;
};

// NULL while there is no device: level, pan and frequency calls then do nothing.
extern SoundDevice* g_DirectSound;

// What start-up and shutdown ask of the sound system whether or not a device was made. The
// Windows build installs the Win32 version (media/sound/win32/); the native build the headless
// one (media/sound/headless/), which records what it was asked for.
class SoundSystem {
public:
    virtual ~SoundSystem() = default;
    // Releases the buffers and the DirectSound object.
    virtual void ReleaseDirectSound() = 0;
};

extern SoundSystem* g_SoundSystem;
