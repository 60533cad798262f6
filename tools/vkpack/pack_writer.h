// Writing pack archives and appending one to a built engine executable. Shared by the vkpack
// command and by the test compiler; it reads the same tables (NameLengthTable, Crc32) as the
// engine, so that what it writes the engine reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/data/formats.h"

namespace vkpack {

struct PackInput {
    std::string name;  // the engine name (Shift-JIS); lower-cased and '/' turned into '\' on write
    std::vector<uint8_t> data;
};

struct PackOptions {
    bool compress = true;  // zlib entries; otherwise stored
    bool repair = false;   // a repair record behind each entry (else an empty one)
    int32_t version = kDataVersion;
};

// Where the writer put one entry: enough for a test to damage it on purpose.
struct EntryLayout {
    std::string name;     // as stored (lower case, '\')
    uint32_t recordPos;   // of the directory record (its hash)
    uint32_t tailPos;     // of the compression byte, as the engine's resolver reports it
    uint32_t dataOffset;  // of the stored bytes
    uint32_t storedSize;
    uint32_t size;
    uint8_t compression;  // 0 stored, 1 zlib
};

// The pack's bytes from `files`, in the order given. False with `error` set for a name that is
// empty or longer than 255 bytes, a duplicate name, or a pack that would pass 4 GiB.
bool BuildPack(const std::vector<PackInput>& files, const PackOptions& options, std::vector<uint8_t>* pack,
               std::vector<EntryLayout>* layout, std::string* error);

// The repair record for `length` checked bytes: parity length 1024, the block count, a 16-bit
// CRC-32 per 1024-byte block and the XOR of all blocks.
std::vector<uint8_t> BuildRepairRecord(const uint8_t* data, uint32_t length);

// Every file under `folder`, named by its path below it ('\' separators, UTF-8 names turned
// into Shift-JIS), sorted by name.
bool CollectFolder(const std::string& folder, std::vector<PackInput>* files, std::string* error);

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

bool WritePackFromFolder(const std::string& folder, const std::string& packPath, const PackOptions& options,
                         std::string* error);

// File offset of the first u32 of resource 201 of type "VK_RES", found through the PE
// resource directory.
bool FindExeSizeResource(const std::vector<uint8_t>& exe, uint64_t* offset, std::string* error);

// Appends "VKER", the pack offset, the preview's size, 0, then `preview` and `pack` to `exe`, and
// sets VK_RES to the executable's own length. A preview (a 24-bit BMP file) makes the game a
// screen saver; one the engine could not draw is refused. An executable that already carries a
// pack (VK_RES names its length and "VKER" stands there) loses the old one first.
bool AppendPackToExecutable(std::vector<uint8_t>* exe, const std::vector<uint8_t>& pack, std::string* error,
                            const std::vector<uint8_t>& preview = {});

// `previewPath` empty: no preview.
bool PackageExecutable(const std::string& exePath, const std::string& packPath, const std::string& outPath,
                       std::string* error, const std::string& previewPath = "");

}  // namespace vkpack
