// A playback device for the native build: buffers that play nothing. Tests move each buffer's
// cursors themselves and read back every byte written and every level, pan and rate set.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "media/sound/sound_device.h"

class FakeSoundBuffer final : public SoundBuffer {
public:
    FakeSoundBuffer(const WaveFormat& format, uint32_t bytes) : format(format), data(bytes) {}

    bool PlayLooping() override;
    bool Stop() override;
    bool GetCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor) override;
    bool SetVolume(int32_t value) override;
    bool SetPan(int32_t value) override;
    bool SetFrequency(uint32_t hz) override;
    bool Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
              uint32_t* secondBytes) override;
    void Unlock(void*, uint32_t, void*, uint32_t) override {}
    void Release() override { released = true; }

    // Plays `bytes` from the play cursor into `heard` and moves both cursors on, with the wrap.
    void Advance(uint32_t bytes);

    WaveFormat format;
    std::vector<uint8_t> data;
    std::vector<uint8_t> heard;
    bool keepHeard = true;  // off where only the cursor's moving matters (benchmarks)
    uint32_t playCursor = 0;
    uint32_t writeLead = 0;  // the write cursor runs this far ahead of the play cursor
    bool playing = false, released = false;
    bool failCursor = false, failPlay = false, failLock = false;
    std::vector<int32_t> volumes, pans;
    std::vector<uint32_t> rates;
    uint64_t bytesWritten = 0;
    const std::function<void()>* onLock = nullptr;  // the device's
};

class FakeSoundDevice final : public SoundDevice {
public:
    SoundBuffer* CreateBuffer(const WaveFormat& format, uint32_t bytes) override;
    // Called on every buffer lock, that is once per half written, where a test looks at what
    // else holds then.
    std::function<void()> onLock;
    // Every buffer ever made, released ones included (the device owns them).
    std::vector<std::unique_ptr<FakeSoundBuffer>> buffers;
    bool failCreate = false;
    // The newest buffer that has not been released, NULL when there is none.
    FakeSoundBuffer* Live();
};
