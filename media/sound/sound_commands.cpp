// The script's sound commands: they change the sound tree and post requests; the sound thread
// does the rest.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "media/media_commands.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"
#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/sjis.h"
#include "engine/data/resource_resolver.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_args.h"
#include "engine/script/command_ids.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/variables.h"
#include "media/sound/sound.h"
#include "media/sound/sound_requests.h"
#include "media/sound/sound_tree.h"

namespace {


constexpr int64_t kPlayOn = 1;
constexpr int64_t kPauseOn = 1;

using Lock = std::lock_guard<std::recursive_mutex>;

const char* CommandName(uint8_t slot) {
    const char* name = CommandNameTable[slot];
    return name ? name : "";
}

// The path normalised against the sound base path; false after a failure.
bool NormalizeSoundPath(char* out, const char* path, bool* group) {
    // 1: the path ended with '/', a group; its '/' is gone from `out`.
    const int32_t r = NormalizeEnginePath(out, path, g_SoundBasePath, 0);
    *group = r == 1;
    return r >= 0;
}

// A node for `path` under the group that holds its folders: record attached before the node
// is linked, since the sound thread walks the tree.
NamedNode* MakeSoundNode(const char* path, bool group) {
    NamedNode* parent = ResolveGroupPath(path, g_SoundRoot);
    if (!parent) return nullptr;
    const size_t length = std::strlen(path);
    const char* last = path;
    for (const char* p = path; p < path + length; p += SjisCharLength(p))
        if (*p == '/') last = p + 1;
    NamedNode* node = CreateNamedNode(last, static_cast<uint32_t>(path + length - last), group);
    if (!node) return nullptr;
    if (!CreateSoundRecord(node)) {
        std::free(node->name);
        std::free(node);
        return nullptr;
    }
    Lock lock(g_EngineLock);
    InsertChildSorted(parent, node, kSoundChannelKey);
    return node;
}

// Posts and waits; a refused post is not waited for.
void PostAndWait(NamedNode* node, uint8_t code, uint32_t param, const char* name = nullptr) {
    WaitSoundRequest(PostSoundRequest(node, code, param, name));
}

uint32_t ArgParam(uint32_t id) { return static_cast<uint32_t>(ArgInt(id)); }

// The file argument: frees what the node holds, resolves the name and loads it. 1 to go on,
// 0 when the name did not resolve (the rest of the command is skipped), -1 after an error.
int32_t ApplySoundFile(NamedNode* node, SoundRecord* record) {
    if (record->state.load() != kSoundIdle) {
        PostSoundRequest(node, kSoundRelease, 0);
        WaitSoundState(record, kSoundIdle);
    }
    ResourceSource source{};
    char resolved[kResolvedNameSize] = {};
    const int32_t found = ResolveResourceFile(&source, resolved, ArgString(kArgSoundFile), kResolveSound);
    if (found < 0) return -1;
    // A name the request's buffer cannot hold is treated as one that does not resolve.
    if (found != 0 || std::strlen(resolved) >= kRequestNameSize) return 0;
    uint8_t format;
    switch (source.fileType) {
    case kFileWav: format = kSoundFormatWav; break;
    case kFileOgg: format = kSoundFormatOgg; break;
    default:
        ReportErrorAtLine(kErrUnsupportedFileType, 1, CommandName(kCmdSound), resolved);
        return -1;
    }
    {
        SoundRecordLock lock(record);
        record->format = format;
    }
    PostAndWait(node, kSoundLoad, 0, resolved);
    return 1;
}

}  // namespace

int32_t CmdSoundChannel() {
    if (DecodeCommandArgs(kCmdSound) != 0) return -1;
    if (!g_SoundEnabled) return 0;
    char path[kEnginePathSize];
    bool group = false;
    if (!NormalizeSoundPath(path, ArgString(kArgSoundPath), &group)) return -1;
    NamedNode* node = FindNodeByPath(g_SoundRoot, path, group ? 1 : 0);
    const bool hasFile = HasArg(kArgSoundFile);
    if (!node) {
        if (!group && !hasFile) return 0;
        if (group && hasFile) {
            ReportErrorAtLine(kErrSoundFileOnGroup, 1, CommandName(kCmdSound));
            return -1;
        }
        node = MakeSoundNode(path, group);
        if (!node) return -1;
    }
    SoundRecord* record = SoundOf(node);
    if (!record) return -1;

    if (hasFile) {
        const int32_t r = ApplySoundFile(node, record);
        if (r <= 0) return r;
    }
    if (HasArg(kArgSoundOn)) {
        // The level again, applied with the new on flag; posted outside the lock, since a full
        // ring reports from the post.
        uint32_t volume;
        {
            SoundRecordLock lock(record);
            record->on = static_cast<uint8_t>(ArgInt(kArgSoundOn));
            volume = static_cast<uint32_t>(record->volume);
        }
        PostSoundRequest(node, kSoundSetVolume, volume);
    }
    if (HasArg(kArgSoundStart)) PostSoundRequest(node, kSoundSetStart, ArgParam(kArgSoundStart));
    if (HasArg(kArgSoundLoopstart)) PostSoundRequest(node, kSoundSetLoopStart, ArgParam(kArgSoundLoopstart));
    if (HasArg(kArgSoundLoopend)) PostSoundRequest(node, kSoundSetLoopEnd, ArgParam(kArgSoundLoopend));
    if (HasArg(kArgSoundLoops)) {
        {
            SoundRecordLock lock(record);
            record->loopCount = static_cast<int32_t>(ArgInt(kArgSoundLoops));
        }
        PostSoundRequest(node, kSoundSetLoopCount, ArgParam(kArgSoundLoops));
    }
    if (HasArg(kArgSoundPan)) PostSoundRequest(node, kSoundSetPan, ArgParam(kArgSoundPan));
    if (HasArg(kArgSoundFreq)) PostSoundRequest(node, kSoundSetFrequency, ArgParam(kArgSoundFreq));
    if (HasArg(kArgSoundVolume)) {
        // With a play flag the volume is where the play's fade goes.
        const uint8_t code = HasArg(kArgSoundPlay) ? kSoundSetVolumeTarget : kSoundSetVolume;
        PostSoundRequest(node, code, ArgParam(kArgSoundVolume));
    }
    if (HasArg(kArgSoundPlay)) {
        const uint32_t fade = ArgParam(kArgSoundFade);
        if (ArgInt(kArgSoundPlay) == kPlayOn) PostAndWait(node, kSoundPlay, fade);
        else PostSoundRequest(node, kSoundFadeOut, fade);
    }
    if (HasArg(kArgSoundPause)) PostAndWait(node, kSoundPause, ArgInt(kArgSoundPause) == kPauseOn ? 1 : 0);
    return 0;
}

void QueueSoundDeletion(NamedNode* node) {
    SoundRecord* record = SoundOf(node);
    const bool consumed = WaitSoundRequest(PostSoundRequest(node, kSoundRelease, 0));
    if (record) WaitSoundState(record, kSoundIdle);
    {
        Lock lock(g_EngineLock);
        UnlinkNode(node);
        node->parent = nullptr;
    }
    // Once the release has been consumed no request names the node any more; otherwise (the
    // run is ending) it is left for the process to take down.
    if (!consumed) return;
    node->payload = nullptr;
    DestroySoundRecord(record);
    std::free(node->name);
    std::free(node);
}

void DeleteSoundChildren(NamedNode* node) {
    for (NamedNode* child = node->firstChild; child;) {
        NamedNode* next = child->nextSibling;
        if (child->isGroup) DeleteSoundChildren(child);
        QueueSoundDeletion(child);
        child = next;
    }
}

void DeleteSoundTree(NamedNode* node) {
    DeleteSoundChildren(node);
    QueueSoundDeletion(node);
}

int32_t CmdDeleteSound() {
    if (DecodeCommandArgs(kCmdDeletesound) != 0) return -1;
    char path[kEnginePathSize];
    bool group = false;
    if (!NormalizeSoundPath(path, ArgString(kArgDeletesoundPath), &group)) return -1;
    NamedNode* node = FindNodeByPath(g_SoundRoot, path, group ? 1 : 0);
    if (!node) return 0;
    if (node->isGroup) DeleteSoundTree(node);
    else QueueSoundDeletion(node);
    return 0;
}

namespace {

// Stores a number or a text into the output element by the variable's type; false after
// reporting a type the value cannot go into.
bool StoreStatus(ArgVariable out, bool text, int64_t value, const char* string) {
    const VariableRecord* variable = FindVariable(out.number);
    const uint8_t type = variable ? variable->type : 0;
    constexpr uint8_t kInt = 1, kReal = 2, kString = 3;
    if (text && type == kString) SetStringElement(out.number, out.index, string);
    else if (!text && type == kInt) SetIntElement(out.number, out.index, value);
    else if (!text && type == kReal) SetFloatElement(out.number, out.index, static_cast<double>(value));
    else {
        ReportErrorAtLineNoArgs(kErrWrongType, 1);
        return false;
    }
    return true;
}

int64_t StatusValue(uint32_t id, const SoundRecord* r) {
    switch (id) {
    case kArgSoundstatusLoaded: return r->format > 0 ? 1 : 0;
    case kArgSoundstatusOn: return r->on;
    case kArgSoundstatusPlaying: {
        const int8_t s = r->state.load();
        return (s == kSoundFadingIn || s == kSoundSteady || s == kSoundFadingOut) ? 1 : 0;
    }
    case kArgSoundstatusPaused: return r->paused;
    case kArgSoundstatusVolume: return r->volume;
    case kArgSoundstatusPan: return r->pan;
    case kArgSoundstatusFreq: return r->frequency;
    case kArgSoundstatusFormat: return r->format;
    case kArgSoundstatusStart: return r->startMs;
    case kArgSoundstatusLoopstart: return r->loopStartMs;
    case kArgSoundstatusLoopend: return r->loopEndMs;
    case kArgSoundstatusLoops: return r->loopCount;
    case kArgSoundstatusLoopsdone: return r->loopsDone;
    case kArgSoundstatusPosition: return r->bytesPerSecond ? r->playedBytes * 1000 / r->bytesPerSecond : 0;
    case kArgSoundstatusLength: return r->lengthMs;
    case kArgSoundstatusChannels: return r->waveFormat.channels;
    case kArgSoundstatusBits: return r->waveFormat.bitsPerSample;
    case kArgSoundstatusRate: return r->waveFormat.samplesPerSec;
    case kArgSoundstatusBytespersec:
    case kArgSoundstatusHalfsize: return r->bytesPerSecond;
    default: return 0;
    }
}

}  // namespace

int32_t CmdSoundStatus() {
    if (DecodeCommandArgs(kCmdSoundstatus) != 0) return -1;
    const ArgVariable out = ArgRef(kArgSoundstatusOut);
    char path[kEnginePathSize];
    bool group = false;
    if (!NormalizeSoundPath(path, ArgString(kArgSoundstatusPath), &group)) return -1;
    NamedNode* node = g_SoundRoot ? FindNodeByPath(g_SoundRoot, path, group ? 1 : 0) : nullptr;
    const SoundRecord* record = SoundOf(node);
    if (!record) {
        const VariableRecord* variable = FindVariable(out.number);
        const bool text = variable && variable->type == 3;
        StoreStatus(out, text, 0, "");
        return 0;
    }
    // The first given of the playing-state ids wins; of the rest the last given wins.
    static constexpr uint32_t kFirstWins[] = {kArgSoundstatusLoaded, kArgSoundstatusOn, kArgSoundstatusPlaying,
                                              kArgSoundstatusPaused, kArgSoundstatusVolume, kArgSoundstatusPan,
                                              kArgSoundstatusFreq};
    static constexpr uint32_t kLastWins[] = {
        kArgSoundstatusFormat,   kArgSoundstatusFile,     kArgSoundstatusStart,       kArgSoundstatusLoopstart,
        kArgSoundstatusLoopend,  kArgSoundstatusLoops,    kArgSoundstatusLoopsdone,   kArgSoundstatusPosition,
        kArgSoundstatusLength,   kArgSoundstatusChannels, kArgSoundstatusBits,        kArgSoundstatusRate,
        kArgSoundstatusBytespersec, kArgSoundstatusHalfsize};
    for (uint32_t id : kFirstWins) {
        if (!HasArg(id)) continue;
        int64_t value;
        {
            SoundRecordLock lock(record);
            value = StatusValue(id, record);
        }
        StoreStatus(out, false, value, nullptr);
        return 0;
    }
    for (uint32_t id : kLastWins) {
        if (!HasArg(id)) continue;
        char name[kSoundFileNameSize];
        int64_t value = 0;
        {
            SoundRecordLock lock(record);
            if (id == kArgSoundstatusFile) std::memcpy(name, record->fileName, sizeof name);
            else value = StatusValue(id, record);
        }
        name[sizeof name - 1] = 0;
        if (!StoreStatus(out, id == kArgSoundstatusFile, value, name)) return 0;
    }
    return 0;
}
