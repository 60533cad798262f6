/*
 * Stands in for a sound device in tests: each buffer records the volume, pan and rate calls it
 * gets, reports cursors that tests move by hand through Advance, and can be made to fail its
 * cursor, play or lock calls on demand. The device owns every buffer it creates, and each buffer
 * calls the device's shared onLock hook on every lock.
 */
#include "media/sound/headless/fake_sound_device.h"

#include <algorithm>

bool FakeSoundBuffer::PlayLooping() {
    if (failPlay) return false;
    playing = true;
    return true;
}

bool FakeSoundBuffer::Stop() {
    playing = false;
    return true;
}

bool FakeSoundBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
    if (failCursor || data.empty()) return false;
    *play = playCursor;
    *write = static_cast<uint32_t>((playCursor + writeLead) % data.size());
    return true;
}

bool FakeSoundBuffer::SetVolume(int32_t value) {
    volumes.push_back(value);
    return true;
}

bool FakeSoundBuffer::SetPan(int32_t value) {
    pans.push_back(value);
    return true;
}

bool FakeSoundBuffer::SetFrequency(uint32_t hz) {
    rates.push_back(hz);
    return true;
}

bool FakeSoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
                           uint32_t* secondBytes) {
    if (failLock || offset >= data.size() || bytes > data.size()) return false;
    if (onLock && *onLock) (*onLock)();
    // The lock splits at the buffer's end: with 100 bytes, offset 80 and 30 bytes, the first part
    // is 20 bytes at 80 and the second is 10 bytes from the start.
    const uint32_t a = std::min<uint32_t>(bytes, static_cast<uint32_t>(data.size()) - offset);
    *first = data.data() + offset;
    *firstBytes = a;
    *second = bytes > a ? data.data() : nullptr;
    *secondBytes = bytes - a;
    bytesWritten += bytes;
    return true;
}

void FakeSoundBuffer::Advance(uint32_t bytes) {
    while (bytes > 0) {
        // Each pass reads at most up to the buffer's end, then wraps the cursor to 0.
        const uint32_t n = std::min<uint32_t>(bytes, static_cast<uint32_t>(data.size()) - playCursor);
        if (keepHeard) heard.insert(heard.end(), data.begin() + playCursor, data.begin() + playCursor + n);
        playCursor = static_cast<uint32_t>((playCursor + n) % data.size());
        bytes -= n;
    }
}

SoundBuffer* FakeSoundDevice::CreateBuffer(const WaveFormat& format, uint32_t bytes) {
    if (failCreate || bytes == 0) return nullptr;
    buffers.push_back(std::make_unique<FakeSoundBuffer>(format, bytes));
    buffers.back()->onLock = &onLock;
    return buffers.back().get();
}

FakeSoundBuffer* FakeSoundDevice::Live() {
    // Searching from the back finds the newest buffer first.
    for (auto it = buffers.rbegin(); it != buffers.rend(); ++it)
        if (!(*it)->released) return it->get();
    return nullptr;
}
