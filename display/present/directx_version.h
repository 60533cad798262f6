// The installed DirectX version, read from the file versions of its system libraries: each later
// release is recognised by a newer file. No DirectX object is made.
#pragma once

#include <cstdint>
#include <functional>

// A file version: major << 48 | minor << 32 | build << 16 | revision.
using Version64 = uint64_t;

// The results of GetFileVersion, as the system's HRESULTs.
constexpr int32_t kHrOk = 0;
constexpr int32_t kHrFail = static_cast<int32_t>(0x80004005);
constexpr int32_t kHrOutOfMemory = static_cast<int32_t>(0x8007000E);
constexpr int32_t kHrInvalidArg = static_cast<int32_t>(0x80070057);

struct DirectXVersion {
    uint32_t major, minor;
    char letter;  // ' ' for none, or 'a', 'b'
};

// Always 0; 0, 0, ' ' when no DirectX is found. Null pointers are skipped.
int32_t GetDirectXVersion(uint32_t* major, uint32_t* minor, char* letter);

// kHrOk with the version of the file at `path`; kHrInvalidArg for a null argument, kHrOutOfMemory
// when its information block cannot be allocated, kHrFail when it has no version information.
int32_t GetFileVersion(const char* path, Version64* version);

Version64 MakeVersion64(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision);
// -1, 0 or 1 as a is older than, the same as or newer than b.
int32_t CompareVersion64(Version64 a, Version64 b);

// The version the system libraries tell, by `lookup`: the version of a file of the system folder
// named as "\ddraw.dll", or false when it cannot be read.
DirectXVersion DirectXVersionFromFiles(const std::function<bool(const char* file, Version64* version)>& lookup);
