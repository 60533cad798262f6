// The preload cache that the file command fills: 4 lists of up to 512 files kept in memory,
// searched before every other source.
#pragma once

#include <cstdint>

constexpr int kPreloadLists = 4;
constexpr int kPreloadListSize = 512;

struct PreloadCache {
    char* names[kPreloadLists][kPreloadListSize];  // resolved names, 261 bytes each
    uint8_t* data[kPreloadLists][kPreloadListSize];  // owned by the cache
    uint32_t sizes[kPreloadLists][kPreloadListSize];
    uint32_t fileTypes[kPreloadLists][kPreloadListSize];
};

extern PreloadCache g_PreloadCache;
extern uint32_t g_PreloadCount[kPreloadLists];
