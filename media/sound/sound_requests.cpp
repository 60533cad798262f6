/*
 * Builds sound records and carries requests from script commands to the sound thread through a
 * ring of kRequestSlots entries. Posters fill an entry and advance g_RequestWrite under
 * g_EngineLock. RunSoundRequests dispatches each entry through SoundCommandTable, marks it done
 * and advances g_RequestRead. Waiters poll an entry's done flag or a record's state in 1 ms
 * sleeps, and stop when the run quits or the thread is not running.
 */
#include "media/sound/sound_requests.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>

#include "display/window/main_thread.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"
#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "media/sound/sound.h"
#include "media/sound/sound_tree.h"

// These arrays run in parallel and are indexed by ring slot; an entry is live from its post until
// g_RequestRead passes it.
NamedNode* g_RequestNode[kRequestSlots];
uint8_t g_RequestCode[kRequestSlots];
char* g_RequestName[kRequestSlots];
uint32_t g_RequestParam[kRequestSlots];
std::atomic<uint32_t> g_RequestDone[kRequestSlots];
std::atomic<uint32_t> g_RequestRead;
std::atomic<uint32_t> g_RequestWrite;
SoundRequestHandler SoundCommandTable[kSoundCommandCount];

namespace {

// "ROOT" keeps the device streaming at this level for the whole run.
constexpr uint32_t kSilentSoundLevel = 2;

// g_SoundThreadDone is kept under g_EngineLock; 0 means the thread has started and not finished.
bool SoundThreadRunning() {
    std::lock_guard<std::recursive_mutex> lock(g_EngineLock);
    return g_SoundThreadDone == 0;
}

}  // namespace

namespace {

// Zero-filled from the heap, so that a record goes back with free() as every tree payload does.
SoundRecord* AllocSoundRecord() {
    // The memory is zero-filled before the placement new, and it is given back with free(). The
    // static_assert in DestroySoundRecord keeps this valid.
    void* memory = std::calloc(1, sizeof(SoundRecord));
    if (!memory) {
        ReportErrorNoArgs(kErrOutOfMemory, 1);
        return nullptr;
    }
    return new (memory) SoundRecord();
}

}  // namespace

SoundRecord* CreateSoundRecord(NamedNode* node) {
    SoundRecord* record = AllocSoundRecord();
    if (!record) return nullptr;
    // Only nodes made through this function get these defaults; CreateRootSoundRecord skips them.
    record->volume = record->fadeTarget = record->fadeOrigin = record->pan = kLevelFull;
    record->on = 1;
    if (node) node->payload = record;
    return record;
}

SoundRecord* CreateRootSoundRecord() { return AllocSoundRecord(); }

void DestroySoundRecord(SoundRecord* record) {
    if (!record) return;
    FreeSound(record);
    static_assert(std::is_trivially_destructible_v<SoundRecord>);
    std::free(record);
}

void AllocRequestNameBuffers() {
    // A second call keeps the existing block, so the buffers stay in place for the whole run.
    if (g_RequestName[0]) return;
    // This is one block for every slot, 1024 × 256 = 262144 bytes.
    auto* block = static_cast<char*>(std::calloc(kRequestSlots, kRequestNameSize));
    if (!block) {
        ReportErrorNoArgs(kErrOutOfMemory, 1);
        return;
    }
    for (uint32_t i = 0; i < kRequestSlots; ++i) g_RequestName[i] = block + i * kRequestNameSize;
}

int32_t PostSoundRequest(NamedNode* node, uint8_t code, uint32_t param, const char* name) {
    const size_t length = name ? std::strlen(name) : 0;
    // A name needs room for its terminator, so 255 characters fit and 256 are refused. This
    // refusal is not reported.
    if (name && (length >= kRequestNameSize || !g_RequestName[0])) return -1;
    uint32_t slot;
    {
        std::lock_guard<std::recursive_mutex> lock(g_EngineLock);
        slot = g_RequestWrite.load();
        // One slot is always left empty so that a full ring differs from an empty one. For
        // example, with write at 1023 and read at 0, next is 0 and the post is refused, so at most
        // 1023 entries wait.
        const uint32_t next = (slot + 1) % kRequestSlots;
        if (next == g_RequestRead.load()) {
            slot = kRequestSlots;
        } else {
            g_RequestNode[slot] = node;
            g_RequestCode[slot] = code;
            g_RequestParam[slot] = param;
            if (g_RequestName[slot]) {
                if (name) std::memcpy(g_RequestName[slot], name, length);
                g_RequestName[slot][length] = 0;
            }
            // The flag is cleared before the write index moves, so no waiter sees the slot's
            // previous 1.
            g_RequestDone[slot].store(0);
            g_RequestWrite.store(next);
        }
    }
    // Reported outside the lock: the error dialog must not hold up the sound thread.
    if (slot == kRequestSlots) {
        ReportErrorNoArgs(kErrSoundRequestsFull, 0);
        return -1;
    }
    return static_cast<int32_t>(slot);
}

bool WaitSoundRequest(int32_t index) {
    if (index < 0) return false;
    while (g_RequestDone[index].load() == 0) {
        // This is checked on every pass, so a stopped sound thread or a quit cannot leave the
        // caller waiting forever.
        if (g_QuitRequested || !SoundThreadRunning()) return false;
        SleepInThreadWait(1);
    }
    return true;
}

bool WaitSoundState(const SoundRecord* record, int8_t state) {
    while (record->state.load() != state) {
        if (g_QuitRequested || !SoundThreadRunning()) return false;
        SleepInThreadWait(1);
    }
    return true;
}

int32_t RunSoundRequests() {
    for (;;) {
        const uint32_t slot = g_RequestRead.load();
        if (slot == g_RequestWrite.load()) return 0;
        // An entry with no node is not dispatched but is still marked done.
        if (g_RequestNode[slot]) {
            const uint8_t code = g_RequestCode[slot];
            SoundRequestHandler handler = code < kSoundCommandCount ? SoundCommandTable[code] : nullptr;
            // An unknown code or an empty table entry counts as done.
            const int32_t result = handler ? handler(slot) : 1;
            // On 0 or an error the entry stays at the head, unmarked, and every entry behind it
            // waits too.
            if (result <= 0) return result;
        }
        // Done is set before the read index moves, because once it moves a poster may reuse the
        // slot and clear the flag.
        g_RequestDone[slot].store(1);
        g_RequestRead.store((slot + 1) % kRequestSlots);
    }
}

int32_t QueueSoundRoot() {
    if (!g_SoundRoot) return -1;
    static const char kName[] = "ROOT";
    NamedNode* node = CreateNamedNode(kName, sizeof kName - 1, false);
    if (!node) return -1;
    SoundRecord* record = CreateSoundRecord(node);
    if (!record) {
        std::free(node->name);
        std::free(node);
        return -1;
    }
    std::strcpy(record->fileName, " ");
    record->format = kSoundFormatWav;
    {
        std::lock_guard<std::recursive_mutex> lock(g_EngineLock);
        InsertChildSorted(g_SoundRoot, node, kSilentSoundKey);
    }
    // The post results are not checked. These requests run in order: the level first, then the
    // load, which copies fileName into the slot's buffer, then the play.
    PostSoundRequest(node, kSoundSetVolume, kSilentSoundLevel);
    PostSoundRequest(node, kSoundLoad, 0, record->fileName);
    PostSoundRequest(node, kSoundPlay, 0);
    return 0;
}
