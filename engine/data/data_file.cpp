/*
 * Resolves a data file name to one source in a fixed chain and loads the file whole into a
 * malloc'ed buffer. ProbeDataSource turns away device names and then asks each source's find in
 * turn, in an order chosen by whether the packs are in the executable. The first hit records its
 * kind in the ResourceSource. LoadDataFile maps that kind back to a source and calls its load,
 * clearing data and size on any failure. VerifyOrRepairData checks the stored bytes by Adler-32
 * and rebuilds damaged bytes from per-block checks and one XOR parity block.
 */
#include "engine/data/data_file.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/allocation.h"
#include "engine/base/errors.h"
#include "engine/base/host.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"
#include "engine/base/sjis.h"
#include "engine/base/trace.h"

namespace {

uint32_t Adler(const uint8_t* data, uint32_t length) {
    // 1 is the initial value of an Adler-32 sum.
    return static_cast<uint32_t>(adler32(1, data, length));
}

// Clears the result so that a failed load never leaves an earlier pointer behind.
void Fail(ResourceSource* source) {
    source->data = nullptr;
    source->size = 0;
}

struct TypedExtension {
    const char* extension;
    uint8_t type;
};
const TypedExtension kLooseFileTypes[] = {
    {".bmp", kFileBmp}, {".png", kFilePng}, {".jpg", kFileJpeg}, {".gif", kFileGif},
    {".psd", kFilePsd}, {".wav", kFileWav}, {".ogg", kFileOgg},
};

// Device names of the system: a file name whose part before its first '.' (trailing blanks
// dropped) is one of these opens the device, whatever the extension and the folder.
const char* const kDeviceNames[] = {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"};
const char* const kNumberedDevices[] = {"com", "lpt"};  // with a digit 1 to 9
constexpr size_t kLongestDeviceName = 7;

// Only the part before the first '.' is compared, with trailing blanks dropped: "con .log" gives
// "con", and "COM3.txt" gives "com3".
bool IsDeviceComponent(const char* start, size_t length) {
    size_t n = 0;
    while (n < length && start[n] != '.') ++n;
    while (n > 0 && start[n - 1] == ' ') --n;
    // Nothing longer than seven characters is a device, and this also keeps base inside its
    // buffer.
    if (n > kLongestDeviceName) return false;
    char base[kLongestDeviceName + 1] = {};
    // Only ASCII capitals are lowered, enough for these names.
    for (size_t i = 0; i < n; ++i) base[i] = start[i] >= 'A' && start[i] <= 'Z' ? static_cast<char>(start[i] + 32) : start[i];
    for (const char* d : kDeviceNames)
        if (std::strcmp(base, d) == 0) return true;
    for (const char* d : kNumberedDevices)
        if (n == 4 && std::strncmp(base, d, 3) == 0 && base[3] >= '1' && base[3] <= '9') return true;
    return false;
}

int32_t LoadLooseFile(ResourceSource* source, const char* name) {
    DataFileHandle h;
    if (OpenDataFile(&h, name, 0) != 0) {
        ReportError(kErrFileNotRead, 1, name);
        return -3;
    }
    SetUnbuffered(&h);
    // The length is 64-bit, but sizes here are uint32_t.
    if (h.length > UINT32_MAX) {  // more than a size can say
        CloseFile(&h);
        ReportError(kErrFileOutOfMemory, 1, name);
        return -3;
    }
    uint32_t size = static_cast<uint32_t>(h.length);
    uint8_t* data = AllocateBytes(size);
    if (!data) {
        CloseFile(&h);
        ReportError(kErrFileOutOfMemory, 1, name);
        return -3;
    }
    uint32_t got = ReadBytes(&h, data, size);
    CloseFile(&h);
    // A short read frees the buffer and fails without a report.
    if (got != size) {
        std::free(data);
        return -3;
    }
    source->data = data;
    source->size = size;
    return 0;
}

// The chain, in the order a name is looked for: what the script kept, what the compiler handed
// over, then the game's files. A loose file overrides a pack entry, except when the packs are
// part of the executable.
const DataSource* const kLooseFirstChain[] = {&kPreloadSource, &kCompilerFileSource, &kLooseFileSource,
                                              &kPackEntrySource};
const DataSource* const kPacksFirstChain[] = {&kPreloadSource, &kCompilerFileSource, &kPackEntrySource,
                                              &kLooseFileSource};

// Both chains hold the same four sources, so searching one of them by kind finds any of them.
// kSourceNone finds nothing.
const DataSource* SourceOfKind(int8_t kind) {
    for (const DataSource* s : kLooseFirstChain)
        if (s->kind == kind) return s;
    return nullptr;
}

}  // namespace

// Asks for one byte when size is 0, so an empty file still gets a valid pointer.
uint8_t* AllocateBytes(uint32_t size) { return static_cast<uint8_t*>(AllocateMemory(size ? size : 1)); }

int32_t CopyFromMemory(ResourceSource* source, const char* name, const uint8_t* bytes, uint32_t size) {
    uint8_t* copy = AllocateBytes(size);
    if (!copy) {
        ReportError(kErrFileOutOfMemory, 1, name);
        return -3;
    }
    // memcpy is skipped on an empty file, so bytes may be null then.
    if (size) std::memcpy(copy, bytes, size);
    source->data = copy;
    source->size = size;
    return 0;
}

bool NamesDevice(const char* name) {
    const char* start = name;
    // Steps by whole Shift-JIS characters, so a second byte equal to '\\' inside a two-byte
    // character is not taken as a separator.
    for (const char* p = name;; ) {
        if (!*p || *p == '\\' || *p == '/') {
            // Each component is checked, the last one included. An empty component, such as the
            // one before a leading slash, matches no device.
            if (IsDeviceComponent(start, static_cast<size_t>(p - start))) return true;
            if (!*p) return false;
            start = ++p;
            continue;
        }
        p += SjisCharLength(p);
    }
}

int32_t FileTypeFromName(const char* name) {
    for (const TypedExtension& t : kLooseFileTypes)
        if (EndsWith(name, t.extension)) return t.type;
    return -1;
}

int32_t FindPlainFile(ResourceSource* source, const char* name, uint8_t setType) {
    FILE* f = g_Host->OpenFile(name, "rb");
    // A file that opens is found. It is closed again at once, and reading waits for the load.
    if (!f) return 0;
    std::fclose(f);
    if (setType) {
        int32_t type = FileTypeFromName(name);
        // An unknown extension leaves the type as the probe set it, kFileOther.
        if (type >= 0) source->fileType = static_cast<uint8_t>(type);
    }
    source->kind = kSourceLooseFile;
    return kSourceLooseFile;
}

const DataSource kLooseFileSource = {kSourceLooseFile, FindPlainFile, LoadLooseFile, nullptr};

int32_t ProbeDataSource(ResourceSource* source, const char* name, uint8_t setType) {
    source->kind = kSourceNone;
    source->fileType = kFileOther;
    if (NamesDevice(name)) return 0;
    // With the packs inside the executable, pack entries come before loose files.
    const auto& chain = g_PacksInExe ? kPacksFirstChain : kLooseFirstChain;
    for (const DataSource* s : chain)
        if (const int32_t r = s->find(source, name, setType)) return r;
    return 0;
}

int32_t FindDataSource(ResourceSource* source, const char* name, uint8_t setType) {
    const int32_t r = ProbeDataSource(source, name, setType);
    // Only a name found nowhere is traced, and the trace line is the author's only sign of a
    // misspelt name.
    if (r == 0) TraceMissingDataFile(name, "");
    return r;
}

void TraceMissingDataFile(const char* name, const char* extensionsTried) {
    if (NamesDevice(name)) Trace("data file not found: %s (a device name of the system)", name);
    else if (extensionsTried[0]) Trace("data file not found: %s (tried%s)", name, extensionsTried);
    else Trace("data file not found: %s", name);
}


int32_t VerifyOrRepairData(DataFileHandle* handle, uint8_t* data, uint32_t length, uint32_t expectedAdler,
                           const char*) {
    // The stored bytes are intact, and the repair record that follows is not read.
    if (Adler(data, length) == expectedAdler) return 0;
    uint32_t parityLength = 0, blockCount = 0;
    // The repair record holds the block size, the block count, a 16-bit check for each block and
    // one parity block. A mismatch in either count means no repair.
    if (!ReadU32(handle, &parityLength) || parityLength != kRepairBlockSize) return -1;
    // Rounds up: a length of 2500 gives 3 blocks, the last of 452 bytes.
    const uint32_t blocks = length / kRepairBlockSize + (length % kRepairBlockSize ? 1 : 0);
    if (!ReadU32(handle, &blockCount) || blockCount != blocks) return -1;
    std::vector<uint8_t> checks(size_t{blocks} * 2);
    uint8_t parity[kRepairBlockSize];
    if (ReadBytes(handle, checks.data(), static_cast<uint32_t>(checks.size())) != checks.size() ||
        ReadBytes(handle, parity, sizeof parity) != sizeof parity)
        return -1;

    // `stale` is the parity of the bytes as read and says which bytes need rebuilding; `current`
    // follows every rebuilt byte, so that a block is rebuilt from the others as they stand.
    uint8_t stale[kRepairBlockSize] = {};
    // stale[i] is the XOR of byte i of every block; a short last block adds only to its first n
    // positions.
    for (uint32_t at = 0; at < length; ++at) stale[at % kRepairBlockSize] ^= data[at];
    uint8_t current[kRepairBlockSize];
    std::memcpy(current, stale, sizeof current);
    for (uint32_t b = 0; b < blocks; ++b) {
        uint8_t* block = data + size_t{b} * kRepairBlockSize;
        uint32_t n = b + 1 < blocks ? kRepairBlockSize : length - b * kRepairBlockSize;
        uint16_t want = static_cast<uint16_t>(checks[2 * b] | (checks[2 * b + 1] << 8));
        // The low 16 bits of the block's CRC-32 are compared with the stored check, which is
        // little-endian.
        if (static_cast<uint16_t>(Crc32(block, n)) == want) continue;
        for (uint32_t i = 0; i < n; ++i) {
            // Where the parity matches, the bytes as read already XOR to the parity at this
            // position, and the byte is left as it is.
            if (parity[i] == stale[i]) continue;
            // current ^ block[i] is the XOR of the other blocks at i, so rebuilt = parity ^
            // others. For example, parity 0x5A, current 0x33 and block 0x10 give others 0x23 and
            // rebuilt 0x79.
            uint8_t rebuilt = parity[i] ^ current[i] ^ block[i];
            // Swaps this block's old byte for the rebuilt one in current, so later blocks are
            // rebuilt against what now stands.
            current[i] ^= block[i] ^ rebuilt;
            block[i] = rebuilt;
        }
    }
    // The Adler-32 sum decides the outcome: 1 when the rebuilt data matches, else -1, with the
    // bytes left as rebuilt.
    return Adler(data, length) == expectedAdler ? 1 : -1;
}

int32_t LoadDataFile(ResourceSource* source, const char* name, uint8_t report, uint8_t lookup) {
    if (lookup) {
        // Any answer that is not positive counts as not found.
        if (FindDataSource(source, name, 0) <= 0) {
            if (report) ReportError(kErrFileMissing, 1, name);
            Fail(source);
            return -1;
        }
    }

    const DataSource* from = SourceOfKind(source->kind);
    // A source that was never recorded (kSourceNone) loads as -3.
    const int32_t result = from ? from->load(source, name) : -3;
    if (result != 0) Fail(source);
    return result;
}

void ResetDataSources() {
    // Resets go through the loose-first chain; the loose file source has no reset and is skipped.
    for (const DataSource* s : kLooseFirstChain)
        if (s->reset) s->reset();
}
