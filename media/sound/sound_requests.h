// The request ring from script commands to the sound thread.
#pragma once

#include <atomic>
#include <cstdint>

struct NamedNode;

enum SoundCommand : uint8_t {
    kSoundLoad = 1,
    kSoundPlay = 2,
    kSoundPause = 3,
    kSoundFadeOut = 4,
    kSoundSetVolume = 5,
    kSoundSetVolumeTarget = 6,
    kSoundSetLoopCount = 7,
    kSoundSetLoopEnd = 8,
    kSoundSetStart = 9,
    kSoundSetLoopStart = 10,
    kSoundSetPan = 11,
    kSoundSetFrequency = 12,
    kSoundProbe = 13,
    kSoundRelease = 14,
};
constexpr int kSoundCommandCount = 15;  // codes 1 to 14

constexpr uint32_t kRequestSlots = 1024;
constexpr uint32_t kRequestNameSize = 256;

extern NamedNode* g_RequestNode[kRequestSlots];
extern uint8_t g_RequestCode[kRequestSlots];
extern char* g_RequestName[kRequestSlots];
extern uint32_t g_RequestParam[kRequestSlots];
extern std::atomic<uint32_t> g_RequestDone[kRequestSlots];  // 0 posted, 1 consumed
extern std::atomic<uint32_t> g_RequestRead;                 // advanced only by the sound thread
extern std::atomic<uint32_t> g_RequestWrite;                // advanced by posters

// A handler takes its request's ring index: > 0 done, 0 run it again next tick, < 0 fatal.
using SoundRequestHandler = int32_t (*)(uint32_t index);
extern SoundRequestHandler SoundCommandTable[kSoundCommandCount];
void FillSoundCommandTable();

// Queues a request under g_EngineLock; `name` (may be NULL) must fit the entry's buffer.
// The ring index, or -1 when the ring was full (110200 reported) or the name does not fit.
int32_t PostSoundRequest(NamedNode* node, uint8_t code, uint32_t param, const char* name = nullptr);
// Sleeps in 1 ms steps until the request at `index` is consumed, the run ends or the sound
// thread is not running, carrying out the main thread's hand-overs meanwhile (a sound error's
// box; SleepInThreadWait). True when it was consumed. A refused post (-1) is not waited for.
bool WaitSoundRequest(int32_t index);
// Sleeps until the record's state reads `state`, with the same ends as above.
bool WaitSoundState(const struct SoundRecord* record, int8_t state);
// Runs the queued requests in order (sound thread, under the lock): 0, or the first negative
// handler result.
int32_t RunSoundRequests();
