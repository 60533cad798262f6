// Loading data files whole from the preload cache, the compiler's files, loose files and packs.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/base/crc32.h"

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

// Back to the data files of a fresh run: no packs, compiler files or preloaded files, the default
// scan depth and no extension order. Frees what the pack index, the compiler bridge and the
// preload cache hold.
void ResetDataFileState();

// Pack entries are checked and repaired in blocks of this size.
constexpr uint32_t kRepairBlockSize = 1024;

// A pack file, or the pack behind the executable. Every position given to or returned by the
// operations below is relative to the pack start.
struct DataFileHandle {
    FILE* file;
    uint8_t isOpen;
    uint8_t isEmbedded;
    uint64_t base;    // file offset of the pack start: 0, or the embedded base
    uint64_t length;  // bytes from the pack start to the end of the file
};

// Opens `path` for reading; `embedded` makes the pack start the embedded base
// (g_ExeImageSize + g_AppendedPackOffset). Returns 0, or -1 when the file cannot be opened or
// is shorter than the embedded base.
int32_t OpenDataFile(DataFileHandle* handle, const char* path, uint8_t embedded);
// Pack reads are either a few header bytes or whole blocks: stream buffering only costs a copy.
void SetUnbuffered(DataFileHandle* handle);
int32_t SeekPackStart(DataFileHandle* handle);
// 0, or -1 when the position lies past the end of the pack.
int32_t SeekArchive(DataFileHandle* handle, uint64_t position);
// One little-endian u32; false when the pack ends first.
bool ReadU32(DataFileHandle* handle, uint32_t* value);
uint32_t ReadBytes(DataFileHandle* handle, void* buffer, uint32_t count);
// The byte, or -1 at the end of the pack.
int32_t ReadArchiveByte(DataFileHandle* handle);
uint64_t TellArchive(DataFileHandle* handle);
uint64_t GetFileLength(DataFileHandle* handle);
void CloseFile(DataFileHandle* handle);

// With `handle` directly behind the `length` stored bytes (the optional repair record follows
// them): 0 intact, 1 repaired in place, -1 damaged beyond repair.
int32_t VerifyOrRepairData(DataFileHandle* handle, uint8_t* data, uint32_t length, uint32_t expectedAdler,
                           const char* name);
