// The preload cache that the file command fills: 4 lists of up to 512 files kept in memory,
// searched before every other source.
#pragma once

#include <cstdint>

constexpr int kPreloadLists = 4;
constexpr int kPreloadListSize = 512;
constexpr int kPreloadNameSize = 261;

struct PreloadCache {
    char* names[kPreloadLists][kPreloadListSize];  // resolved names, 261 bytes each
    uint8_t* data[kPreloadLists][kPreloadListSize];  // owned by the cache
    uint32_t sizes[kPreloadLists][kPreloadListSize];
    uint32_t fileTypes[kPreloadLists][kPreloadListSize];
};

extern PreloadCache g_PreloadCache;
extern uint32_t g_PreloadCount[kPreloadLists];

// Loads `name` (resolved as an image or sound, `mode`) into list `list` (0 to 3) holding
// `count` entries; a full list drops its oldest entry. A name already in that list moves to its
// end without touching the disk. 0 (also when nothing holds the name), or -1 after a failure.
int32_t AddFileToPreloadCache(int32_t list, uint32_t count, const char* name, int32_t mode, bool full);
// Frees entry `entry`'s name and closes the gap; the count stays for the caller to settle.
void RemovePreloadCacheEntry(int32_t list, uint32_t entry);
// Frees every list's names and files and empties the lists.
void ResetPreloadCache();
