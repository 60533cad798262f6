// DirectSound behind the sound device contract.
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include "display/window/engine_window.h"
#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "media/sound/sound.h"
#include "media/sound/sound_device.h"

namespace {

// Streaming buffers: cursors for refills, software mixing, heard when another program has
// the focus, with level, pan and rate control.
constexpr DWORD kStreamBufferFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME |
                                     DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCSOFTWARE;

// DirectSoundBuffer wraps one IDirectSoundBuffer. Each method forwards to the matching COM call
// and turns its HRESULT into true or false, so callers of the SoundBuffer contract see no
// DirectSound types.
class DirectSoundBuffer final : public SoundBuffer {
public:
    explicit DirectSoundBuffer(IDirectSoundBuffer* buffer) : buffer_(buffer) {}
    bool PlayLooping() override { return SUCCEEDED(buffer_->Play(0, 0, DSBPLAY_LOOPING)); }
    bool Stop() override { return SUCCEEDED(buffer_->Stop()); }
    // Both cursors are written only when the call succeeds. On failure the caller's outputs keep
    // whatever they held before.
    bool GetCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor) override {
        DWORD play = 0, write = 0;
        if (FAILED(buffer_->GetCurrentPosition(&play, &write))) return false;
        *playCursor = play;
        *writeCursor = write;
        return true;
    }
    bool SetVolume(int32_t value) override { return SUCCEEDED(buffer_->SetVolume(value)); }
    bool SetPan(int32_t value) override { return SUCCEEDED(buffer_->SetPan(value)); }
    bool SetFrequency(uint32_t hz) override { return SUCCEEDED(buffer_->SetFrequency(hz)); }
    // When the requested range wraps past the end of the buffer, DirectSound returns two regions:
    // the second covers the part from the buffer's start. With flags 0, offset and bytes are taken
    // as given.
    bool Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
              uint32_t* secondBytes) override {
        DWORD a = 0, b = 0;
        if (FAILED(buffer_->Lock(offset, bytes, first, &a, second, &b, 0))) return false;
        *firstBytes = a;
        *secondBytes = b;
        return true;
    }
    void Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) override {
        buffer_->Unlock(first, firstBytes, second, secondBytes);
    }
    // Drops the COM reference, then deletes the wrapper itself. The object must not be touched
    // after this call, and it must have been made with new, as CreateBuffer does.
    void Release() override {
        buffer_->Release();
        delete this;
    }

private:
    IDirectSoundBuffer* buffer_;
};

class DirectSoundDevice final : public SoundDevice {
public:
    explicit DirectSoundDevice(IDirectSound* device) : device_(device) {}
    // Copies the engine's WaveFormat field by field into a WAVEFORMATEX and asks for a buffer with
    // the streaming flags. It returns NULL when creation fails. Otherwise the returned wrapper
    // holds the one COM reference.
    SoundBuffer* CreateBuffer(const WaveFormat& format, uint32_t bytes) override {
        WAVEFORMATEX wave{};
        wave.wFormatTag = format.formatTag;
        wave.nChannels = format.channels;
        wave.nSamplesPerSec = format.samplesPerSec;
        wave.nAvgBytesPerSec = format.avgBytesPerSec;
        wave.nBlockAlign = format.blockAlign;
        wave.wBitsPerSample = format.bitsPerSample;
        wave.cbSize = format.extraSize;
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = kStreamBufferFlags;
        desc.dwBufferBytes = bytes;
        // desc points at the local wave, which lives only until the function returns;
        // CreateSoundBuffer reads it during the call.
        desc.lpwfxFormat = &wave;
        IDirectSoundBuffer* buffer = nullptr;
        if (FAILED(device_->CreateSoundBuffer(&desc, &buffer, nullptr)) || !buffer) return nullptr;
        return new DirectSoundBuffer(buffer);
    }
    IDirectSound* device() const { return device_; }

private:
    IDirectSound* device_;
};

// Gives the handle of window record 0, or NULL when that record does not exist. That handle is the
// window the cooperative level is set for.
HWND MainWindow() { return g_WindowRecords[0] ? static_cast<HWND>(g_WindowRecords[0]->hwnd) : nullptr; }

}  // namespace

// Returns 1 after the device is created, its caps are read and the priority level is set, with the
// wrapper stored in g_DirectSound. Any failure releases the device and returns 0; only the
// cooperative-level failure is reported.
int32_t InitDirectSound() {
    IDirectSound* device = nullptr;
    if (FAILED(DirectSoundCreate(nullptr, &device, nullptr)) || !device) return 0;
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    if (FAILED(device->GetCaps(&caps))) {
        device->Release();
        return 0;
    }
    if (FAILED(device->SetCooperativeLevel(MainWindow(), DSSCL_PRIORITY))) {
        ReportErrorNoArgs(kErrSoundCooperativeLevel, 0);
        device->Release();
        return 0;
    }
    g_DirectSound = new DirectSoundDevice(device);
    return 1;
}

// Does nothing when sound is disabled or no device exists. Otherwise it drops back to the normal
// cooperative level, releases the COM device and deletes the wrapper. Clearing g_DirectSound makes
// a second call return early.
void ReleaseDirectSound() {
    if (!g_SoundEnabled || !g_DirectSound) return;
    // InitDirectSound stores a DirectSoundDevice in g_DirectSound, and this cast relies on that.
    auto* device = static_cast<DirectSoundDevice*>(g_DirectSound);
    device->device()->SetCooperativeLevel(MainWindow(), DSSCL_NORMAL);
    device->device()->Release();
    delete device;
    g_DirectSound = nullptr;
}
