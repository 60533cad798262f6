// Loading data files whole from one chain of sources: the preload cache, the compiler's files,
// pack entries and loose files.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/base/crc32.h"

enum ResourceFileType : uint8_t {
    kFileOther = 0,
    kFileBmp = 1,
    kFilePng = 2,
    kFileJpeg = 3,
    kFileGif = 4,
    kFileWav = 5,
    kFileOgg = 6,
    kFilePsd = 7,
};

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

// One place a data file can come from. `find` answers the source's kind when it holds `name`
// (recording in `source` where), else 0; `setType` asks a source that knows no type of its own
// to take it from the name's extension. `load` reads what `find` recorded into `source->data`
// (malloc'ed) and `size`: 0, -2 damaged, -3 any other failure. `reset` forgets and frees what
// the source holds, for a fresh run.
struct DataSource {
    int8_t kind;
    int32_t (*find)(ResourceSource* source, const char* name, uint8_t setType);
    int32_t (*load)(ResourceSource* source, const char* name);
    void (*reset)();
};
// Each defined beside what it reads: preload_cache.cpp, compiler_bridge.cpp, pack_archive.cpp,
// data_file.cpp.
extern const DataSource kPreloadSource;
extern const DataSource kCompilerFileSource;
extern const DataSource kPackEntrySource;
extern const DataSource kLooseFileSource;

// The sources' lookups on their own.
int32_t FindInPreloadCache(ResourceSource* source, const char* name);
int32_t FindInCompilerFiles(ResourceSource* source, const char* name);
int32_t FindInPackArchives(ResourceSource* source, const char* name);
int32_t FindPlainFile(ResourceSource* source, const char* name, uint8_t setType);

// Walks the chain (preload cache, compiler files, then loose files and pack entries, pack entries
// first when the packs are part of the executable) and answers as the first source that holds
// `name`, with `source` cleared first. A name that NamesDevice is found nowhere. A name found
// nowhere is traced (TraceMissingDataFile): a misspelt name is no error, and this line is what
// tells the author.
int32_t FindDataSource(ResourceSource* source, const char* name, uint8_t setType);
// FindDataSource without the trace, for a lookup that tries several names for one and traces the
// name it was given when none is found.
int32_t ProbeDataSource(ResourceSource* source, const char* name, uint8_t setType);
// The trace line of a data file that no source holds; `extensionsTried` follows the name when
// not empty.
void TraceMissingDataFile(const char* name, const char* extensionsTried);

// 0 loaded, -1 not found, -2 damaged, -3 any other failure. Without `lookup`, loads what an
// earlier FindDataSource recorded in `source`.
int32_t LoadDataFile(ResourceSource* source, const char* name, uint8_t report, uint8_t lookup);
// Every source's reset, in the chain's order.
void ResetDataSources();

// Whether one of the name's components is a device name of the system (CON, PRN, AUX, NUL, COM1
// to COM9, LPT1 to LPT9, CONIN$, CONOUT$, CLOCK$, with any extension): opening it would open the
// device, so it is never a data file.
bool NamesDevice(const char* name);
// The type a loose file gets from its extension, or -1 for an extension of no known type.
int32_t FileTypeFromName(const char* name);

// For the sources' loads: a buffer of at least one byte, so that an empty file still gets a
// valid pointer; a source held in memory hands out a copy (0, or -3 after the report).
uint8_t* AllocateBytes(uint32_t size);
int32_t CopyFromMemory(ResourceSource* source, const char* name, const uint8_t* bytes, uint32_t size);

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
