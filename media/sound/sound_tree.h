// The sound tree's records.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/base/named_tree.h"

class SoundBuffer;

constexpr int kSoundFileNameSize = 261;
// The key of the start-up node "ROOT": such a node plays the built-in silent sound.
constexpr int64_t kSilentSoundKey = 999999999;
// The key of every node the sound command makes.
constexpr int64_t kSoundChannelKey = 1;
// Full volume, centre pan and the file's own rate; pan and frequency run to twice this.
constexpr int32_t kLevelFull = 256;
constexpr int32_t kLevelMax = 2 * kLevelFull;

enum SoundFormat : uint8_t { kSoundFormatNone = 0, kSoundFormatOgg = 1, kSoundFormatWav = 2 };

enum SoundState : int8_t {
    kSoundIdle = 0,        // no image, decoder or buffer; the file name is kept
    kSoundLoaded = 1,      // image in memory, stream opened, buffer made, not playing
    kSoundFadingIn = 2,    // playing while the volume moves toward fadeTarget
    kSoundSteady = 3,      // playing at a steady volume
    kSoundFadingOut = 4,   // freed when the fade reaches 0
};

// The PCM format of a playback buffer, field for field as the system's WAVEFORMATEX.
struct WaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};
constexpr uint16_t kWaveFormatPcm = 1;

// One per node of the sound tree. `state` is polled by script commands without the engine
// lock; every other field is read and written under it.
struct SoundRecord {
    char fileName[kSoundFileNameSize];
    uint8_t format;  // SoundFormat
    uint8_t on;      // audible only when exactly 1
    std::atomic<int8_t> state;
    uint8_t paused;  // paused by the script, for the whole subtree
    int32_t loopCount;        // passes before the sound ends; 0 or less: for ever
    int32_t loopsDone;        // passes the play cursor has finished
    int32_t decodeLoopsLeft;  // passes still to decode; 1: the current one is the last; 0: for ever
    int64_t playedBytes;      // of the current pass, by the play cursor
    int64_t lengthMs;
    int32_t startMs;
    int32_t loopStartMs;
    uint32_t pauseTime;  // clock at the pause; 0 when not paused
    int32_t loopEndMs;
    int32_t pan;
    int32_t frequency;
    int32_t volume;
    int32_t fadeStart;
    int32_t fadeTarget;
    int32_t fadeOrigin;
    int32_t fadeMs;
    int32_t fadeStep;  // level change per ms, times 1024
    uint32_t fadeStartTime;
    uint32_t fadeDoneTime;
    uint8_t* fileImage;
    uint8_t* halfBuffer;   // half the playback buffer plus kDecodeChunk of slack
    uint8_t* carryBuffer;  // kDecodeChunk bytes decoded past a half, kept for the next
    uint32_t writeOffset;
    uint32_t lastPlayCursor;
    int32_t decodedBytes;  // position in the sound of the data decoded so far; < 0 in lead-in
    uint8_t lastHalf;      // 1 or 2
    int32_t sourcePos;     // Ogg sample position, or WAV byte offset in the data chunk
    int32_t carryBytes;
    int64_t pendingSilence;  // bytes of lead-in silence still to produce
    int64_t bytesPerSecond;  // one half of the playback buffer
    SoundBuffer* soundBuffer;
    int32_t readPos;  // of the Ogg memory callbacks
    uint32_t imageSize;
    const uint8_t* wavData;
    uint32_t wavDataSize;
    uint32_t bufferBytes;  // two seconds
    WaveFormat waveFormat;
    // The Ogg decoder (OggVorbis_File), kept open between refills while its position is ours.
    void* oggDecoder;
    // Set, under g_EngineLock, while the sound thread works on the stream with the lock let go
    // (SoundStreamWork): the record is then the sound thread's alone.
    bool busy;
};

// Hangs a new record on `node`; NULL after reporting an allocation failure.
SoundRecord* CreateSoundRecord(NamedNode* node);
// The zero-filled record of the sound tree's nameless root.
SoundRecord* CreateRootSoundRecord();
// Frees a record whose sound has been freed.
void DestroySoundRecord(SoundRecord* record);

inline SoundRecord* SoundOf(const NamedNode* node) { return node ? static_cast<SoundRecord*>(node->payload) : nullptr; }
