// The sound tree's records, the request ring and the sound thread.
#pragma once

#include <cstdint>

struct NamedNode;
struct SoundRecord;

extern uint8_t g_SoundEnabled;    // from the project configuration; cleared when DirectSound fails
extern int8_t g_SoundThreadDone;  // -1 never started, 0 running, 1 finished; under g_EngineLock
extern uint8_t g_SoundFocusPaused;  // every sound held paused for the focus rule
// Back to the media state of a fresh run: sound off, no sound thread, device or Flash window, an
// empty request ring. The caller releases the device; the request name buffers stay, as they do
// for the whole run.
void ResetSoundState();

// 1 when DirectSound is ready.
int32_t InitDirectSound();
void ReleaseDirectSound();
void AllocRequestNameBuffers();
uint32_t SoundThreadMain(void* arg);
// Start-up with sound on: the leaf "ROOT" (key 999999999) under g_SoundRoot, linked under
// g_EngineLock, with its record (file " ", WAV), and its volume, load and play requests queued
// (a full ring reports 110200, not fatal). -1 when the node or its record cannot be made.
int32_t QueueSoundRoot();

// Deleting nodes: each posts a release, waits until the sound is freed, then unlinks the node.
void QueueSoundDeletion(NamedNode* node);
void DeleteSoundChildren(NamedNode* node);
void DeleteSoundTree(NamedNode* node);

// --- the sound thread ---
// The ticks until the quit flag or a fatal sound error (which shows its box and sets the flag).
void SoundThreadLoop();
// One tick without its sleep (steps under the lock): 0, or the negative code that ends the run.
int32_t RunSoundTick();
// The "DEBUG Message" box for a fatal sound error, then the quit flag.
void ReportSoundFailure(int32_t code);

int32_t LoadSoundData(SoundRecord* record, int64_t sortKey);
int32_t GetEffectiveVolume(const NamedNode* node);
// Hundredths of a decibel for a level 0..256, and for a pan 0..512.
int32_t VolumeToAttenuation(int32_t level);
int32_t PanToDirectSound(int32_t pan);
// The playback rate for a frequency setting 0..512 (others count as 256).
uint32_t FrequencyToRate(uint32_t rate, int32_t frequency);
void ApplySoundVolume(const NamedNode* node, int32_t level);
void ApplySubtreeVolume(const NamedNode* node, int32_t level);
void ApplyVolumesRecursive(const NamedNode* first);
void ApplySoundPan(SoundRecord* record, int32_t pan);
void ApplySoundFrequency(SoundRecord* record, int32_t frequency);
int32_t UpdateSoundFades(NamedNode* first);
int32_t UpdateSoundPositions(NamedNode* first);
int32_t SetSoundListPaused(NamedNode* first, uint8_t flag);
int32_t SetSoundTreePaused(NamedNode* node, uint8_t flag);
int32_t SetSoundPaused(NamedNode* node, uint8_t flag);
int32_t PauseSound(NamedNode* node);
int32_t ResumeSound(NamedNode* node);
int32_t IsSoundOnInChain(const NamedNode* node);
int32_t IsSoundPausedInChain(const NamedNode* node);
int32_t StopSoundBuffer(SoundRecord* record);
void ReleaseSoundBuffers(SoundRecord* record);
void FreeSound(SoundRecord* record);
void ReleaseAllSounds();
void ReleaseSubtreeSounds(NamedNode* first);

// Stream work on a record (loading and opening its file, seeking, decoding and writing a half)
// lets go of g_EngineLock for as long as it lasts when a tick holds the lock, and marks the
// record busy meanwhile: script commands wait for the lock only as long as the tick's
// bookkeeping, and for a record only while its stream is being worked on. Outside a tick it
// does nothing.
class SoundStreamWork {
public:
    explicit SoundStreamWork(SoundRecord* record);
    ~SoundStreamWork();
    SoundStreamWork(const SoundStreamWork&) = delete;
    SoundStreamWork& operator=(const SoundStreamWork&) = delete;

private:
    SoundRecord* record_;
};

// g_EngineLock for the script thread's reads and writes of a record: held once the record is not
// busy. The wait carries out the main thread's hand-overs: stream work may report a box.
class SoundRecordLock {
public:
    explicit SoundRecordLock(const SoundRecord* record);
    ~SoundRecordLock();
    SoundRecordLock(const SoundRecordLock&) = delete;
    SoundRecordLock& operator=(const SoundRecordLock&) = delete;
};

// --- streaming ---
int32_t OpenSoundStream(SoundRecord* record);
int32_t OpenOggSound(SoundRecord* record);
int32_t OpenWavSound(SoundRecord* record);
// 1 when the image is a RIFF WAVE with a "fmt " (at least 14 bytes) and a "data" chunk; the
// data size is cut to the image.
int32_t FindWaveChunks(const uint8_t* image, uint32_t imageSize, const uint8_t** format, const uint8_t** data,
                       uint32_t* dataSize);
int32_t SeekSound(SoundRecord* record, int32_t ms);
int32_t SeekOggSound(SoundRecord* record, int32_t ms);
int32_t SeekOggPosition(SoundRecord* record, int32_t ms, void* decoder);
int32_t SeekWavPosition(SoundRecord* record, int32_t ms);
int32_t RefillSoundBuffers(NamedNode* first);
int32_t RefillHalfBuffer(SoundRecord* record);
int32_t DecodeOggBlock(void* decoder, SoundRecord* record);
int32_t CopyWavBlock(SoundRecord* record);
int32_t WriteSoundBuffer(class SoundBuffer* buffer, uint32_t offset, uint32_t bytes, const uint8_t* source);
// Closes the record's Ogg decoder when one is open.
void CloseOggDecoder(SoundRecord* record);
// The loop end a pass runs to: loopEndMs, or the length when that is 0 or less or not after
// the loop start.
int64_t EffectiveLoopEndMs(const SoundRecord* record);

// The built-in 10 ms silent WAV image.
constexpr uint32_t kSilentWaveSize = 1930;
extern const uint8_t SilentWaveTemplate[kSilentWaveSize];
// Decoding works in chunks of at most this many bytes; the half buffer has this much slack.
constexpr uint32_t kDecodeChunk = 4096;
