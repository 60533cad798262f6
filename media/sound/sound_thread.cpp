// The sound thread: requests, focus pause, fades, play positions and refills, one tick at a
// time under g_EngineLock.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "display/window/engine_window.h"
#include "display/window/main_thread.h"
#include "engine/base/errors.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"
#include "engine/base/host.h"
#include "engine/data/data_file.h"
#include "engine/script/vm.h"
#include "media/sound/sound.h"
#include "media/sound/sound_device.h"
#include "media/sound/sound_requests.h"
#include "media/sound/sound_tree.h"

// Runs the sound thread, which wakes every few milliseconds and handles one tick at a time under
// g_EngineLock. Each tick applies the window-focus and pause rule, runs queued requests through
// SoundCommandTable, advances fades, follows play cursors against loop points and then refills
// stream buffers. Sounds sit in a named tree of groups and sounds, and the level a sound is heard
// at is its own level scaled by each named ancestor's. Decoding and loading drop the lock through
// SoundStreamWork, which marks the record busy so that SoundRecordLock holders wait. A negative
// code from any step ends the loop, shows a message and requests quit.
SoundDevice* g_DirectSound;
// Set while the focus rule has paused every sound; PausedForTick then treats every sound as
// paused.
uint8_t g_SoundFocusPaused;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Tick period in ms while requests are queued (read and write indices differ), and otherwise.
constexpr uint32_t kTickWithRequestsMs = 3;
constexpr uint32_t kTickIdleMs = 20;
// How long ReleaseAllSounds sleeps while holding g_EngineLock before freeing the tree.
constexpr uint32_t kShutdownSettleMs = 20;
// Hundredths of a decibel: digital silence, and the scale of 40 log10 that maps a level.
constexpr int32_t kSilentAttenuation = -10000;
// A level of half kLevelFull gives 4000 * log10(0.5) = -1204, and a tenth of it gives -4000.
constexpr double kAttenuationScale = 4000.0;
// While quitting a sound keeps this much of its parent's level (of 256), or this level alone.
constexpr int32_t kQuietLevel = 2;
constexpr int32_t kFadeShift = 10;  // fadeStep is a level per ms times 1024
constexpr int32_t kFadeScale = 1 << kFadeShift;

// Fatal sound errors: playing, positions, pause and resume, loading; -1045 has its own text.
constexpr int32_t kErrPlayNoBuffer = -1;
constexpr int32_t kErrPlayFromIdle = -110;
constexpr int32_t kErrPlayFromLoaded = -120;
constexpr int32_t kErrPositionNoBuffer = -310;
constexpr int32_t kErrPositionCursor = -320;
constexpr int32_t kErrPauseNoBuffer = -410;
constexpr int32_t kErrPauseCursor = -420;
constexpr int32_t kErrResumeNoBuffer = -430;
constexpr int32_t kErrResumePlay = -440;
constexpr int32_t kErrLoadTwice = -1010;
constexpr int32_t kErrLoadFile = -1020;
constexpr int32_t kErrChainedOgg = -1045;

// The format takes the error code's magnitude: -1020 is shown as 1020.
constexpr const char* kSoundErrorCaption = "DEBUG Message";
constexpr const char* kChainedOggText = "複数曲連結OGGには対応していません。";
constexpr const char* kSoundErrorFormat =
    "エラー番号：%d\n\nサウンド関係で内部エラーが発生しました。処理を停止します。\n\n"
    "このエラーが発生した場合、宜しければエラー番号と一緒に\nシステム制作者までご報告いただけますと非常に助かります。";

uint32_t Now() { return g_Host->TimeMs(); }
// A pause time is never 0, which means "not paused".
uint32_t PauseStamp() {
    const uint32_t now = Now();
    return now ? now : 1;
}

// An unnamed node (null or empty name) ends every walk up the parent chain.
bool Named(const NamedNode* node) { return node && node->name && node->name[0]; }
// A record that is switched off counts as level 0, whatever its volume field holds.
int32_t OwnLevel(const SoundRecord* r) { return r && r->on == 1 ? r->volume : 0; }
// True for fading in, steady and fading out, which lie between these two bounds.
bool IsPlayingState(int8_t s) { return s >= kSoundFadingIn && s <= kSoundFadingOut; }
bool Quitting() { return g_QuitRequested.load() != 0; }

// Reads a plain global that other threads write, as one atomic relaxed load.
template <class T>
T Relaxed(T& value) {
    return std::atomic_ref<T>(value).load(std::memory_order_relaxed);
}

// With a parent heard at 200, the quiet level is 200 * 2 >> 8 = 1; without a named parent it is 2.
int32_t QuietLevel(const NamedNode* node) {
    return Named(node->parent) ? (GetEffectiveVolume(node->parent) * kQuietLevel) >> 8 : kQuietLevel;
}

void QuietenForQuit(const NamedNode* node, SoundRecord* r) {
    if (g_DirectSound) ApplySoundVolume(node, QuietLevel(node));
    r->state = kSoundIdle;
}

// A group has no buffer of its own, so silencing one reapplies its children's effective levels
// instead.
void SilenceNode(const NamedNode* node) {
    if (!g_DirectSound) return;
    if (node->isGroup) ApplyVolumesRecursive(node->firstChild);
    else ApplySoundVolume(node, 0);
}

// Levels at or above kLevelFull give a positive log and are clamped to 0 (no attenuation); 0 or
// less gives silence.
int32_t AttenuationOf(int32_t level) {
    if (level <= 0) return kSilentAttenuation;
    const int32_t a = static_cast<int32_t>(kAttenuationScale * std::log10(level / static_cast<double>(kLevelFull)));
    return std::clamp(a, kSilentAttenuation, 0);
}

// A change of 1000 over 500 ms gives 1000 * 1024 / 500 = 2048, that is 2 per ms. With 0 ms the
// whole scaled change is one step, so the fade ends on the first ms that elapses.
int32_t FadeStep(int64_t change, int32_t ms) {
    const int64_t scaled = change * kFadeScale;
    return static_cast<int32_t>(ms ? scaled / ms : scaled);
}

// The play cursor's advance since the last reading, with the ring's wrap.
int64_t CursorAdvance(SoundRecord* r, uint32_t playCursor) {
    // With a ring of 8000 bytes, a last cursor of 7000 and a new one of 1000, the delta is -6000 +
    // 8000 = 2000.
    int64_t delta = static_cast<int64_t>(playCursor) - r->lastPlayCursor;
    if (playCursor < r->lastPlayCursor) delta += r->bufferBytes;
    r->lastPlayCursor = playCursor;
    return delta;
}

// The decoder plays as many passes as the play cursor still counts.
void SyncDecodePasses(SoundRecord* r) {
    // With loopCount 3 and loopsDone 1 the decoder runs 2 more passes; once loopsDone reaches 3 it
    // still gets 1; loopCount 0 gives 0.
    r->decodeLoopsLeft = r->loopCount > 0 ? std::max(r->loopCount - r->loopsDone, 1) : 0;
}

// A sound counts as paused by its own flag, by the focus rule, or while its buffers are released
// by PauseSound.
bool PausedForTick(const SoundRecord* r) { return r->paused || g_SoundFocusPaused || r->pauseTime != 0; }

// Set on the thread running a tick while the tick holds g_EngineLock.
thread_local bool tTickHoldsLock = false;

// Takes g_EngineLock for the whole tick and flags this thread, so SoundStreamWork may drop the
// lock only inside a tick.
struct TickLock {
    Lock lock{g_EngineLock};
    TickLock() { tTickHoldsLock = true; }
    ~TickLock() { tTickHoldsLock = false; }
};

// --- request handlers ---

struct Request {
    NamedNode* node;
    SoundRecord* record;
};
// The record is null for a node with no sound record, and each handler then reports the request
// done.
Request RequestAt(uint32_t k) { return {g_RequestNode[k], SoundOf(g_RequestNode[k])}; }

// Seeks to startMs, falling back to 0 when it lies at or past the loop end, and fills one half of
// the buffer. The node is silenced before play starts, and the fade then climbs from 0 towards
// fadeTarget over fadeMs. Returns 1 on success or a negative code; playFailure lets each caller
// report its own code when PlayLooping fails.
int32_t StartPlaying(NamedNode* node, SoundRecord* r, int32_t playFailure) {
    if (r->startMs >= EffectiveLoopEndMs(r)) r->startMs = 0;
    r->loopsDone = 0;
    SyncDecodePasses(r);
    int32_t e;
    {
        SoundStreamWork work(r);
        SeekSound(r, r->startMs);
        // Playback is counted from where the decoder now stands after the seek.
        r->playedBytes = r->decodedBytes;
        r->lastHalf = 1;
        r->writeOffset = 0;
        e = RefillHalfBuffer(r);
    }
    if (e < 0) return e;
    SilenceNode(node);
    ApplySoundPan(r, r->pan);
    ApplySoundFrequency(r, r->frequency);
    if (!r->soundBuffer) return kErrPlayNoBuffer;
    if (!r->soundBuffer->PlayLooping()) return playFailure;
    r->fadeStart = 0;
    r->fadeStep = FadeStep(r->fadeTarget, r->fadeMs);
    r->state = kSoundFadingIn;
    return 1;
}

// Copies the requested name (null becomes empty, long names are cut to the field) and resets pan,
// frequency and the loop points before loading the data image.
int32_t DoSoundLoad(uint32_t k) {
    auto [node, r] = RequestAt(k);
    if (!r) return 1;
    if (r->state != kSoundIdle) {
        // Freed now, loaded on the next tick.
        SilenceNode(node);
        FreeSound(r);
        r->state = kSoundIdle;
        return 0;
    }
    std::snprintf(r->fileName, sizeof r->fileName, "%s", g_RequestName[k] ? g_RequestName[k] : "");
    r->decodeLoopsLeft = 0;
    r->lastHalf = 1;
    r->pan = kLevelFull;
    r->frequency = kLevelFull;
    r->startMs = r->loopStartMs = r->loopEndMs = 0;
    r->playedBytes = 0;
    int32_t e;
    {
        SoundStreamWork work(r);
        e = LoadSoundData(r, node->sortKey);
    }
    if (e < 0) return e;
    r->state = kSoundLoaded;
    return 1;
}

int32_t DoSoundPlay(uint32_t k) {
    auto [node, r] = RequestAt(k);
    if (!r) return 1;
    // The request parameter is the fade-in time in ms.
    r->fadeMs = static_cast<int32_t>(g_RequestParam[k]);
    switch (r->state.load()) {
    case kSoundIdle: {
        // A sound with no file name, as after a release, has nothing to play and the request is
        // dropped.
        if (!r->fileName[0]) return 1;
        r->lastHalf = 1;
        r->startMs = 0;
        r->playedBytes = 0;
        r->lastPlayCursor = 0;
        r->carryBytes = 0;
        r->pendingSilence = 0;
        r->fadeStartTime = Now();
        r->fadeDoneTime = 0;
        int32_t e;
        {
            SoundStreamWork work(r);
            e = LoadSoundData(r, node->sortKey);
        }
        if (e < 0) return e;
        return StartPlaying(node, r, kErrPlayFromIdle);
    }
    case kSoundLoaded:
        r->lastPlayCursor = 0;
        r->carryBytes = 0;
        r->pendingSilence = 0;
        r->fadeStartTime = Now();
        r->fadeDoneTime = 0;
        return StartPlaying(node, r, kErrPlayFromLoaded);
    // Already playing: a new fade starts from the current level, so a sound fading in or steady
    // just heads for fadeTarget again.
    case kSoundFadingIn:
    case kSoundSteady:
        r->fadeStartTime = Now();
        r->fadeDoneTime = 0;
        r->fadeStart = r->volume;
        r->fadeStep = FadeStep(static_cast<int64_t>(r->fadeTarget) - r->volume, r->fadeMs);
        r->state = kSoundFadingIn;
        return 1;
    default:
        // Fading out: freed now and played from the start on the next tick, fading in to the
        // level the fade-out began at.
        std::swap(r->fadeStart, r->fadeTarget);
        SilenceNode(node);
        FreeSound(r);
        r->state = kSoundIdle;
        return 0;
    }
}

int32_t DoSoundPause(uint32_t k) {
    auto [node, r] = RequestAt(k);
    if (!r) return 1;
    // The flag is stored before the walk, because SetPausedBy checks the paused flags of the node
    // and its ancestors when it resumes.
    r->paused = static_cast<uint8_t>(g_RequestParam[k]);
    const int32_t e = SetSoundTreePaused(node, r->paused);
    return e < 0 ? e : 1;
}

int32_t DoSoundFadeOut(uint32_t k) {
    auto [node, r] = RequestAt(k);
    // Only sounds that are playing can fade out; the fade always ends at 0 and then UpdateFade
    // frees the sound.
    if (!r || !IsPlayingState(r->state)) return 1;
    r->fadeMs = static_cast<int32_t>(g_RequestParam[k]);
    r->fadeStartTime = Now();
    r->fadeDoneTime = 0;
    r->fadeStart = r->volume;
    r->fadeTarget = 0;
    r->fadeStep = FadeStep(-static_cast<int64_t>(r->volume), r->fadeMs);
    r->state = kSoundFadingOut;
    return 1;
}

int32_t DoSoundSetVolume(uint32_t k) {
    auto [node, r] = RequestAt(k);
    if (!r) return 1;
    // Sets the level at once, with no fade, and makes it the target and origin as well.
    r->volume = r->fadeOrigin = r->fadeTarget = static_cast<int32_t>(g_RequestParam[k]);
    ApplySubtreeVolume(node, r->volume);
    return 1;
}

int32_t DoSoundSetVolumeTarget(uint32_t k) {
    auto [node, r] = RequestAt(k);
    if (!r) return 1;
    // Only records the new target for a later fade; nothing is heard to change now.
    r->fadeOrigin = r->fadeTarget;
    r->fadeTarget = static_cast<int32_t>(g_RequestParam[k]);
    return 1;
}

// The setters below leave an idle sound alone.
SoundRecord* LoadedRecord(uint32_t k) {
    SoundRecord* r = SoundOf(g_RequestNode[k]);
    return r && r->state != kSoundIdle ? r : nullptr;
}
int32_t RequestInt(uint32_t k) { return static_cast<int32_t>(g_RequestParam[k]); }

int32_t DoSoundSetLoopCount(uint32_t k) {
    // Sets the decoder's remaining passes directly and leaves loopCount as it is.
    if (SoundRecord* r = LoadedRecord(k)) r->decodeLoopsLeft = RequestInt(k);
    return 1;
}
int32_t DoSoundSetLoopEnd(uint32_t k) {
    // A loop end past the sound's length is cut to the length.
    if (SoundRecord* r = LoadedRecord(k))
        r->loopEndMs = RequestInt(k) > r->lengthMs ? static_cast<int32_t>(r->lengthMs) : RequestInt(k);
    return 1;
}
int32_t DoSoundSetStart(uint32_t k) {
    // A start at or past the length falls back to 0: with a length of 60000 ms, a start of 70000
    // becomes 0.
    if (SoundRecord* r = LoadedRecord(k)) r->startMs = RequestInt(k) >= r->lengthMs ? 0 : RequestInt(k);
    return 1;
}
int32_t DoSoundSetLoopStart(uint32_t k) {
    if (SoundRecord* r = LoadedRecord(k)) r->loopStartMs = RequestInt(k) >= r->lengthMs ? 0 : RequestInt(k);
    return 1;
}
int32_t DoSoundSetPan(uint32_t k) {
    if (SoundRecord* r = LoadedRecord(k)) {
        r->pan = RequestInt(k);
        ApplySoundPan(r, r->pan);
    }
    return 1;
}
int32_t DoSoundSetFrequency(uint32_t k) {
    if (SoundRecord* r = LoadedRecord(k)) {
        r->frequency = RequestInt(k);
        ApplySoundFrequency(r, r->frequency);
    }
    return 1;
}
int32_t DoSoundProbe(uint32_t) { return 1; }
// Clearing the file name makes a later play request on this idle sound do nothing until a new
// load.
int32_t DoSoundRelease(uint32_t k) {
    auto [node, r] = RequestAt(k);
    if (!r || r->state == kSoundIdle) return 1;
    r->fileName[0] = 0;
    SilenceNode(node);
    FreeSound(r);
    r->state = kSoundIdle;
    return 1;
}

// --- per-tick walks ---

void UpdateFade(const NamedNode* node, SoundRecord* r, uint32_t now) {
    const int8_t s = r->state;
    if (s != kSoundFadingIn && s != kSoundFadingOut) return;
    // While paused, fadeStartTime moves forward by the time since the last tick and pauseTime is
    // restamped, so when play resumes the fade continues from where it stopped.
    if (r->pauseTime != 0) {
        // A paused fade does not advance.
        r->fadeStartTime += now - r->pauseTime;
        r->pauseTime = now ? now : 1;
        return;
    }
    // The unsigned difference cast to signed is negative when fadeStartTime lies ahead of now.
    const int32_t elapsed = static_cast<int32_t>(now - r->fadeStartTime);
    if (s == kSoundFadingIn && elapsed < 0) {
        // Until a fade-in's start time arrives the sound is held at the quiet level.
        if (g_DirectSound) ApplySoundVolume(node, QuietLevel(node));
    } else {
        // With fadeStart 0, step 2048 and 250 ms elapsed, the level is 0 + 250 * 2048 / 1024 =
        // 500. The comparison follows the step's sign, so the level stops at the target in both
        // directions.
        int64_t level = r->fadeStart + static_cast<int64_t>(elapsed) * r->fadeStep / kFadeScale;
        if (r->fadeStep >= 0 ? level >= r->fadeTarget : level <= r->fadeTarget) {
            level = r->fadeTarget;
            // 0 would mean "not done", so a clock reading of 0 is stored as 1.
            r->fadeDoneTime = now ? now : 1;
        }
        ApplySubtreeVolume(node, static_cast<int32_t>(level));
        r->volume = static_cast<int32_t>(level);
    }
    if (!r->fadeDoneTime) return;
    r->fadeDoneTime = 0;
    if (s == kSoundFadingIn) {
        r->state = kSoundSteady;
        return;
    }
    // When a fade-out ends, the level, target and origin go back to kLevelFull for the next play
    // and the data is freed.
    r->volume = kLevelFull;
    r->fadeStart = 0;
    r->fadeTarget = r->fadeOrigin = kLevelFull;
    r->state = kSoundIdle;
    FreeSound(r);
}

int32_t UpdatePosition(const NamedNode* node, SoundRecord* r) {
    // While quitting, each sound is dropped to the quiet level and marked idle instead of being
    // tracked.
    if (Quitting()) {
        QuietenForQuit(node, r);
        return 0;
    }
    if (!IsPlayingState(r->state) || PausedForTick(r)) return 0;
    if (!r->soundBuffer) return kErrPositionNoBuffer;
    uint32_t play = 0, write = 0;
    if (!r->soundBuffer->GetCurrentPosition(&play, &write)) return kErrPositionCursor;
    // Bytes played since the last loop point are compared, as ms, with the loop end. At 176400
    // bytes per second, 352800 bytes is 2000 ms.
    const int64_t p = r->playedBytes + CursorAdvance(r, play);
    if (r->bytesPerSecond <= 0 || p * 1000 / r->bytesPerSecond < EffectiveLoopEndMs(r)) {
        r->playedBytes = p;
    } else if (r->loopsDone + 1 != r->loopCount) {
        r->loopsDone += 1;
        r->playedBytes = static_cast<int64_t>(r->loopStartMs) * r->bytesPerSecond / 1000;
    } else {
        r->loopCount = r->loopsDone = 0;
        r->playedBytes = 0;
        FreeSound(r);
        r->state = kSoundIdle;
    }
    return 0;
}

int32_t SetListPausedBy(NamedNode* first, uint8_t flag, bool focus);

// Pausing is unconditional; stops on PauseSound's error code.
int32_t SetPausedBy(NamedNode* node, uint8_t flag, bool focus) {
    if (flag) return PauseSound(node);
    // Focus gives back every sound the script has not paused; a muted sound resumes silently.
    if ((focus || IsSoundOnInChain(node) == 1) && IsSoundPausedInChain(node) == 0) return ResumeSound(node);
    return 0;
}

// Walks siblings and every group's children, stopping at the first negative code.
int32_t SetListPausedBy(NamedNode* first, uint8_t flag, bool focus) {
    for (NamedNode* n = first; n; n = n->nextSibling) {
        int32_t e = SetPausedBy(n, flag, focus);
        if (e < 0) return e;
        if (n->isGroup && (e = SetListPausedBy(n->firstChild, flag, focus)) < 0) return e;
    }
    return 0;
}

// Without run-while-inactive, sounds pause when the engine is paused or the window loses focus,
// and resume only when both are cleared. With it, only the engine pause counts. A missing main
// window counts as active.
void ApplyFocusRule(NamedNode* first) {
    const WindowRecord* main = g_WindowRecords[0];
    const bool active = !main || main->active.load(std::memory_order_relaxed) == 1;
    const uint8_t paused = Relaxed(g_Paused);
    auto pauseAll = [first] {
        g_SoundFocusPaused = 1;
        SetListPausedBy(first, 1, true);
    };
    auto resumeAll = [first] {
        g_SoundFocusPaused = 0;
        SetListPausedBy(first, 0, true);
    };
    if (!Relaxed(g_RunWhileInactive)) {
        // The engine pause reapplies on every tick; PauseSound skips sounds that are already
        // paused.
        if (paused == 1) pauseAll();
        else if (!active && !g_SoundFocusPaused) pauseAll();
        else if (paused == 0 && active && g_SoundFocusPaused) resumeAll();
    } else {
        if (paused == 1 && !g_SoundFocusPaused) pauseAll();
        else if (paused == 0 && g_SoundFocusPaused) resumeAll();
    }
}

}  // namespace

// Must run before the first tick, since requests are run through this table.
void FillSoundCommandTable() {
    SoundCommandTable[kSoundLoad] = DoSoundLoad;
    SoundCommandTable[kSoundPlay] = DoSoundPlay;
    SoundCommandTable[kSoundPause] = DoSoundPause;
    SoundCommandTable[kSoundFadeOut] = DoSoundFadeOut;
    SoundCommandTable[kSoundSetVolume] = DoSoundSetVolume;
    SoundCommandTable[kSoundSetVolumeTarget] = DoSoundSetVolumeTarget;
    SoundCommandTable[kSoundSetLoopCount] = DoSoundSetLoopCount;
    SoundCommandTable[kSoundSetLoopEnd] = DoSoundSetLoopEnd;
    SoundCommandTable[kSoundSetStart] = DoSoundSetStart;
    SoundCommandTable[kSoundSetLoopStart] = DoSoundSetLoopStart;
    SoundCommandTable[kSoundSetPan] = DoSoundSetPan;
    SoundCommandTable[kSoundSetFrequency] = DoSoundSetFrequency;
    SoundCommandTable[kSoundProbe] = DoSoundProbe;
    SoundCommandTable[kSoundRelease] = DoSoundRelease;
}

int32_t LoadSoundData(SoundRecord* record, int64_t sortKey) {
    // A second load onto a record that still holds an image fails instead of leaking it.
    if (record->fileImage) return kErrLoadTwice;
    if (sortKey == kSilentSoundKey) {
        // The silent key copies a fixed wave template instead of reading a file.
        record->fileImage = static_cast<uint8_t*>(std::malloc(kSilentWaveSize));
        if (!record->fileImage) return kErrLoadFile;
        std::memcpy(record->fileImage, SilentWaveTemplate, kSilentWaveSize);
        record->imageSize = kSilentWaveSize;
    } else {
        // Nothing is reported here: a dialog on this thread would wait on the polling script.
        ResourceSource source{};
        if (LoadDataFile(&source, record->fileName, 0, 1) != 0) return kErrLoadFile;
        record->fileImage = source.data;
        record->imageSize = source.size;
    }
    // The stream is opened over the in-memory image, which the record now owns until FreeSound.
    return OpenSoundStream(record);
}

// Scales the sound's own level by each named ancestor's, divided by kLevelFull. A parent at
// kLevelFull leaves the child's level as it is, and a parent at half halves it. Any ancestor
// switched off makes the result 0.
int32_t GetEffectiveVolume(const NamedNode* node) {
    const SoundRecord* r = SoundOf(node);
    if (!r) return 0;
    int64_t level = OwnLevel(r);
    for (const NamedNode* p = node->parent; Named(p); p = p->parent) level = level * OwnLevel(SoundOf(p)) / kLevelFull;
    return static_cast<int32_t>(std::clamp<int64_t>(level, INT32_MIN, INT32_MAX));
}

int32_t VolumeToAttenuation(int32_t level) { return AttenuationOf(level); }

// Out-of-range pans are centred. Right of centre, the attenuation of the left channel is negated.
// A pan of kLevelFull gives 0 and half of it gives -1204.
int32_t PanToDirectSound(int32_t pan) {
    if (pan < 0 || pan > kLevelMax) pan = kLevelFull;
    const bool right = pan > kLevelFull;
    const int32_t a = AttenuationOf(right ? kLevelMax - pan : pan);
    return right ? -a : a;
}

// The rate moves by half of itself per kLevelFull of offset. At 44100, a frequency of kLevelFull
// keeps 44100 and 0 gives 22050. Twice kLevelFull, where kLevelMax allows it, gives 66150.
// Out-of-range values keep the rate.
uint32_t FrequencyToRate(uint32_t rate, int32_t frequency) {
    if (frequency < 0 || frequency > kLevelMax) frequency = kLevelFull;
    const int64_t r = rate;
    return static_cast<uint32_t>(r + (static_cast<int64_t>(frequency - kLevelFull) * (r / 2)) / kLevelFull);
}

void ApplySoundVolume(const NamedNode* node, int32_t level) {
    const SoundRecord* r = SoundOf(node);
    if (r && r->soundBuffer) r->soundBuffer->SetVolume(AttenuationOf(level));
}

// For a group, the level passed in is ignored and every child is set from its own records instead.
// A sound is scaled by its parent's effective level shifted right by 8.
void ApplySubtreeVolume(const NamedNode* node, int32_t level) {
    if (!g_DirectSound || !node) return;
    if (node->isGroup) {
        ApplyVolumesRecursive(node->firstChild);
        return;
    }
    // A sound that is switched off stays silent whatever level it is given.
    int64_t v = SoundOf(node) && SoundOf(node)->on == 1 ? level : 0;
    if (Named(node->parent)) v = (v * GetEffectiveVolume(node->parent)) >> 8;
    ApplySoundVolume(node, static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX)));
}

void ApplyVolumesRecursive(const NamedNode* first) {
    for (const NamedNode* n = first; n; n = n->nextSibling) {
        ApplySoundVolume(n, GetEffectiveVolume(n));
        if (n->isGroup) ApplyVolumesRecursive(n->firstChild);
    }
}

void ApplySoundPan(SoundRecord* record, int32_t pan) {
    if (g_DirectSound && record->soundBuffer) record->soundBuffer->SetPan(PanToDirectSound(pan));
}

void ApplySoundFrequency(SoundRecord* record, int32_t frequency) {
    if (g_DirectSound && record->soundBuffer)
        record->soundBuffer->SetFrequency(FrequencyToRate(record->waveFormat.samplesPerSec, frequency));
}

// Every fade in the tree reads the same clock value in this tick.
int32_t UpdateSoundFades(NamedNode* first) {
    const uint32_t now = Now();
    for (NamedNode* n = first; n; n = n->nextSibling) {
        if (SoundRecord* r = SoundOf(n)) UpdateFade(n, r, now);
        if (n->isGroup) UpdateSoundFades(n->firstChild);
    }
    return 0;
}

int32_t UpdateSoundPositions(NamedNode* first) {
    for (NamedNode* n = first; n; n = n->nextSibling) {
        SoundRecord* r = SoundOf(n);
        if (r && r->state > kSoundIdle) {
            const int32_t e = UpdatePosition(n, r);
            if (e < 0) return e;
        }
        // A failure inside a group only ends that group's walk for this tick.
        if (n->isGroup) UpdateSoundPositions(n->firstChild);
    }
    return 0;
}

int32_t SetSoundListPaused(NamedNode* first, uint8_t flag) { return SetListPausedBy(first, flag, false); }

// Pauses or resumes the node itself first, then, for a group, every sound below it.
int32_t SetSoundTreePaused(NamedNode* node, uint8_t flag) {
    const int32_t e = SetSoundPaused(node, flag);
    if (e < 0) return e;
    return node->isGroup ? SetSoundListPaused(node->firstChild, flag) : 0;
}

int32_t SetSoundPaused(NamedNode* node, uint8_t flag) { return SetPausedBy(node, flag, false); }

// Skips sounds that are not playing or are already paused. The cursor is read once more so that
// playedBytes holds the exact pause point. The stream and device buffer are then released, while
// the data image is kept for ResumeSound.
int32_t PauseSound(NamedNode* node) {
    SoundRecord* r = SoundOf(node);
    if (!r || r->state < kSoundFadingIn || r->pauseTime != 0) return 0;
    if (Quitting()) {
        QuietenForQuit(node, r);
        return 0;
    }
    if (!r->soundBuffer) return kErrPauseNoBuffer;
    uint32_t play = 0, write = 0;
    if (!r->soundBuffer->GetCurrentPosition(&play, &write)) return kErrPauseCursor;
    r->playedBytes += CursorAdvance(r, play);
    ReleaseSoundBuffers(r);
    r->pauseTime = PauseStamp();
    return 0;
}

// Turns the saved byte count into a start time and reopens the stream from the data image. At
// 176400 bytes per second, 441000 bytes resumes at 2500 ms. The level is set straight to
// fadeTarget.
int32_t ResumeSound(NamedNode* node) {
    SoundRecord* r = SoundOf(node);
    if (!r || r->state < kSoundFadingIn || r->pauseTime == 0) return 0;
    ReleaseSoundBuffers(r);
    r->lastHalf = 1;
    r->startMs = r->bytesPerSecond ? static_cast<int32_t>(r->playedBytes * 1000 / r->bytesPerSecond) : 0;
    r->playedBytes = 0;
    r->lastPlayCursor = 0;
    r->carryBytes = 0;
    r->pendingSilence = 0;
    // Saved and put back around OpenSoundStream, so the loop end in force before the pause is
    // still the one used after the stream is reopened.
    const int32_t loopEnd = r->loopEndMs;
    int32_t e;
    {
        SoundStreamWork work(r);
        e = OpenSoundStream(r);
        r->loopEndMs = loopEnd;
        if (e >= 0) {
            if (r->startMs >= EffectiveLoopEndMs(r)) r->startMs = 0;
            SyncDecodePasses(r);
            SeekSound(r, r->startMs);
            r->playedBytes = r->decodedBytes;
            r->lastHalf = 1;
            r->writeOffset = 0;
            e = RefillHalfBuffer(r);
        }
    }
    if (e < 0) return e;
    ApplySubtreeVolume(node, r->fadeTarget);
    ApplySoundPan(r, r->pan);
    ApplySoundFrequency(r, r->frequency);
    if (!r->soundBuffer) return kErrResumeNoBuffer;
    if (!r->soundBuffer->PlayLooping()) return kErrResumePlay;
    r->pauseTime = 0;
    return 0;
}

// 1 only if the node and each named ancestor has a record that is switched on; a named node
// without a record counts as off.
int32_t IsSoundOnInChain(const NamedNode* node) {
    int32_t on = 1;
    for (const NamedNode* n = node; Named(n); n = n->parent) {
        const SoundRecord* r = SoundOf(n);
        on &= r && r->on == 1 ? 1 : 0;
    }
    return on;
}

// 1 if the node or any named ancestor has its paused flag set.
int32_t IsSoundPausedInChain(const NamedNode* node) {
    int32_t paused = 0;
    for (const NamedNode* n = node; Named(n); n = n->parent) {
        const SoundRecord* r = SoundOf(n);
        paused |= r && r->paused ? 1 : 0;
    }
    return paused;
}

int32_t StopSoundBuffer(SoundRecord* record) {
    if (!g_DirectSound || !record->soundBuffer) return 0;
    record->soundBuffer->Stop();
    return 1;
}

// Stops the buffer before releasing it, then frees the decoder and both work buffers. Pointers are
// nulled so that a second call does nothing more.
void ReleaseSoundBuffers(SoundRecord* record) {
    StopSoundBuffer(record);
    if (record->soundBuffer) {
        record->soundBuffer->Release();
        record->soundBuffer = nullptr;
    }
    CloseOggDecoder(record);
    std::free(record->halfBuffer);
    record->halfBuffer = nullptr;
    std::free(record->carryBuffer);
    record->carryBuffer = nullptr;
}

// Also frees the file image and clears pauseTime, so the record can be loaded again from idle.
void FreeSound(SoundRecord* record) {
    ReleaseSoundBuffers(record);
    std::free(record->fileImage);
    record->fileImage = nullptr;
    record->imageSize = 0;
    record->wavData = nullptr;
    record->wavDataSize = 0;
    record->startMs = record->loopStartMs = 0;
    record->pauseTime = 0;
}

void ReleaseSubtreeSounds(NamedNode* first) {
    for (NamedNode* n = first; n; n = n->nextSibling) {
        if (SoundRecord* r = SoundOf(n)) FreeSound(r);
        if (n->isGroup) ReleaseSubtreeSounds(n->firstChild);
    }
}

// The first block sleeps while holding the lock, so other users of g_EngineLock wait those 20 ms.
// The lock is then taken again to free every record in the tree.
void ReleaseAllSounds() {
    {
        Lock lock(g_EngineLock);
        g_Host->SleepMs(kShutdownSettleMs);
    }
    Lock lock(g_EngineLock);
    if (g_SoundRoot) ReleaseSubtreeSounds(g_SoundRoot->firstChild);
}

// Outside a tick the lock is left alone and nothing is marked. Inside, busy is set before the lock
// is dropped, so SoundRecordLock holders on other threads cannot see the record half-changed.
SoundStreamWork::SoundStreamWork(SoundRecord* record) : record_(tTickHoldsLock ? record : nullptr) {
    if (!record_) return;
    record_->busy = true;
    g_EngineLock.unlock();
}

SoundStreamWork::~SoundStreamWork() {
    if (!record_) return;
    // The lock is taken back before busy is cleared, so the tick resumes holding it.
    g_EngineLock.lock();
    record_->busy = false;
}

// Takes g_EngineLock, then keeps dropping it and yielding until the record's stream work has
// finished. A null record takes the lock without waiting.
SoundRecordLock::SoundRecordLock(const SoundRecord* record) {
    g_EngineLock.lock();
    while (record && record->busy) {
        g_EngineLock.unlock();
        SleepInThreadWait(0);
        g_EngineLock.lock();
    }
}

SoundRecordLock::~SoundRecordLock() { g_EngineLock.unlock(); }

// The order matters. Focus and pause flags are settled before requests run, and requests change
// states before fades and positions read them. Positions move before buffers are refilled. The
// first negative code ends the tick.
int32_t RunSoundTick() {
    TickLock lock;
    if (!g_SoundRoot) return 0;
    ApplyFocusRule(g_SoundRoot->firstChild);
    int32_t e = RunSoundRequests();
    if (e < 0) return e;
    NamedNode* first = g_SoundRoot->firstChild;
    UpdateSoundFades(first);
    if ((e = UpdateSoundPositions(first)) < 0) return e;
    if ((e = RefillSoundBuffers(first)) < 0) return e;
    return 0;
}

// The chained-Ogg code gets its own text; other codes fill the general format.
void ReportSoundFailure(int32_t code) {
    char text[1024];
    if (code == kErrChainedOgg) std::snprintf(text, sizeof text, "%s", kChainedOggText);
    else std::snprintf(text, sizeof text, kSoundErrorFormat, -code);
    ShowEndingBox(text, kSoundErrorCaption, kBoxOk);
    g_QuitRequested = 1;
}

void SoundThreadLoop() {
    for (;;) {
        // Polls faster while requests are queued.
        g_Host->SleepMs(g_RequestRead.load() != g_RequestWrite.load() ? kTickWithRequestsMs : kTickIdleMs);
        const int32_t e = RunSoundTick();
        if (e < 0) {
            ReportSoundFailure(e);
            return;
        }
        // A quit requested elsewhere ends the loop after finishing the current tick.
        if (Quitting()) return;
    }
}

// g_SoundThreadDone is 0 while the loop runs and becomes 1 only after every sound has been
// released.
uint32_t SoundThreadMain(void*) {
    {
        Lock lock(g_EngineLock);
        g_SoundThreadDone = 0;
    }
    FillSoundCommandTable();
    SoundThreadLoop();
    ReleaseAllSounds();
    Lock lock(g_EngineLock);
    g_SoundThreadDone = 1;
    return 0;
}
