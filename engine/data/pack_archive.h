// Pack archives beside, below or behind the executable, indexed at start-up.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "engine/data/data_file.h"

constexpr int kMaxPacks = 100;
constexpr uint32_t kMaxPackEntries = 100000;
constexpr int kMaxScanFolders = 1000;
constexpr int kMaxFolderDepth = 32;
constexpr int32_t kMinPackVersion = 234;  // oldest layout the readers understand
constexpr uint32_t kPackHeaderSize = 32;
constexpr uint32_t kPackRecordFixedSize = 23;  // a directory record without its name
// The one pack behind the executable is registered under this name; it is never opened by it.
constexpr char kEmbeddedPackName[] = "\x01";

extern char* g_PackPaths[kMaxPacks];
extern int32_t g_PackCount;
extern uint32_t g_PackEntryTotal;
// Parallel, sorted by hash after the build. A hash that an update pack hid is 0 or 1.
extern uint32_t* g_PackEntryHashes;
extern uint32_t* g_PackEntryPacks;
extern uint32_t* g_PackEntryPositions;  // of the entry's encoded name length, from its pack start
extern char* g_UpdatePackPaths[9];      // update1.vkp to update9.vkp as the scan found them
extern int32_t g_PackScanDepth;

int32_t BuildPackIndex();
int32_t ScanPackFiles(int32_t maxDepth, const char* root);
int32_t RegisterPackFile(const char* path);
void SortPackIndex(int32_t lo, int32_t hi);
void SwapPackEntries(uint32_t a, uint32_t b);
// Forgets every registered pack and the index (a new build starts from nothing).
void ResetPackIndex();
// Closes the packs kept open for reads; the next read opens its pack again.
void ClosePackFiles();

// The directory record of index entry `entry` (its encoded name length first) as the build read
// it, with the bytes up to the end of its pack's directory in *available; NULL when the index
// keeps no directory for it.
const uint8_t* PackEntryRecord(uint32_t entry, uint32_t* available);

// Pack `packNumber` held for one read: its handle is opened once (by the index build, else by
// the first read) and kept until the index is reset. The script and the sound thread both load
// entries, so a read holds the pack's lock while it seeks and reads.
class PackFileLease {
public:
    explicit PackFileLease(uint32_t packNumber);
    PackFileLease(const PackFileLease&) = delete;
    PackFileLease& operator=(const PackFileLease&) = delete;
    // The open pack, or NULL when it cannot be opened.
    DataFileHandle* handle() const { return handle_; }

private:
    std::unique_lock<std::mutex> lock_;
    DataFileHandle* handle_ = nullptr;
};

// The path of pack `packNumber` as readers open and name it: the game folder in front unless
// the game runs packaged.
std::string PackOpenPath(uint32_t packNumber);
// Opens pack `packNumber` (the executable when the packs are appended to it); fills `shownPath`
// with the path for messages. 0, or -1 when it cannot be opened.
int32_t OpenPackFile(DataFileHandle* handle, uint32_t packNumber, std::string* shownPath);
// Decodes a directory name: `stored` holds the complemented bytes. `out` gets `length` + 1 bytes.
void DecodePackName(char* out, const uint8_t* stored, uint32_t length);
// The runtime's ASCII case-insensitive comparison, as every name lookup in packs uses it.
int32_t CompareNoCase(const char* a, const char* b);
