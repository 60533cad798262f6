// Loading data files whole from the preload cache, the compiler's files, loose files and packs.
#pragma once

#include <cstdint>
#include <cstdio>

enum ResourceSourceKind : int8_t {
    kSourceNone = 0,
    kSourceLooseFile = 1,
    kSourcePackEntry = 2,
    kSourceCompilerFile = 3,
    kSourcePreload = 4,
};

struct ResourceSource {
    uint32_t size;
    uint8_t* data;  // malloc'ed; the caller frees it after a successful load
    int8_t kind;
    uint8_t fileType;
    uint32_t packEntryIndex;
    uint32_t packNumber;
    uint32_t entryTailPos;
    uint32_t compilerFileIndex;
    uint32_t preloadList;
    uint32_t preloadEntry;
};

// 0 loaded, -1 not found, -2 damaged, -3 any other failure.
int32_t LoadDataFile(ResourceSource* source, const char* name, uint8_t report, uint8_t lookup);
uint32_t Crc32(const void* data, uint32_t length);
