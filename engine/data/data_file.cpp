#include "engine/data/data_file.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/compiler_bridge.h"
#include "engine/base/errors.h"
#include "engine/data/pack_archive.h"
#include "engine/data/preload_cache.h"
#include "engine/base/run_state.h"
#include "engine/data/resource_resolver.h"
#include "engine/base/allocation.h"

namespace {

// Deflate cannot expand more than 1032 to 1: a larger unpacked size is a damaged record, and
// believing it would allocate gigabytes for a few stored bytes.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint32_t kPackEntryTailSize = 17;

uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t Adler(const uint8_t* data, uint32_t length) {
    return static_cast<uint32_t>(adler32(1, data, length));
}

// A buffer of at least one byte, so that an empty file still gets a valid pointer.
uint8_t* AllocateBytes(uint32_t size) { return static_cast<uint8_t*>(AllocateMemory(size ? size : 1)); }

void Fail(ResourceSource* source) {
    source->data = nullptr;
    source->size = 0;
}

int32_t CopyFromMemory(ResourceSource* source, const char* name, const uint8_t* bytes, uint32_t size) {
    uint8_t* copy = AllocateBytes(size);
    if (!copy) {
        ReportError(kErrFileOutOfMemory, 1, name);
        return -3;
    }
    if (size) std::memcpy(copy, bytes, size);
    source->data = copy;
    source->size = size;
    return 0;
}

int32_t LoadLooseFile(ResourceSource* source, const char* name) {
    DataFileHandle h;
    if (OpenDataFile(&h, name, 0) != 0) {
        ReportError(kErrFileNotRead, 1, name);
        return -3;
    }
    SetUnbuffered(&h);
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
    if (got != size) {
        std::free(data);
        return -3;
    }
    source->data = data;
    source->size = size;
    return 0;
}

// The first output buffer of an inflation; it doubles while the stream fills it.
constexpr uint64_t kFirstInflateBuffer = 256 * 1024;

// Inflates `stream` into a new buffer (*out, handed over on Z_OK) that grows with what the stream
// actually gives, never with the size that the record claims: Z_OK when the stream ends after
// exactly `size` bytes, Z_BUF_ERROR when it gives more, Z_DATA_ERROR when it is broken or gives
// fewer, Z_MEM_ERROR when memory runs out.
int InflateEntry(const uint8_t* stream, uint32_t storedSize, uint32_t size, uint8_t** out) {
    // One byte beyond the size shows a stream that would give more.
    const uint64_t limit = uint64_t{size} + 1;
    if (limit > SIZE_MAX) return Z_MEM_ERROR;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return Z_MEM_ERROR;
    uint64_t capacity = limit < kFirstInflateBuffer ? limit : kFirstInflateBuffer;
    auto* buffer = static_cast<uint8_t*>(AllocateMemory(static_cast<size_t>(capacity)));
    uint64_t produced = 0;
    int result = buffer ? Z_OK : Z_MEM_ERROR;
    zs.next_in = const_cast<Bytef*>(stream);
    zs.avail_in = storedSize;
    while (result == Z_OK) {
        const uint64_t room = capacity - produced;
        zs.next_out = buffer + produced;
        zs.avail_out = static_cast<uInt>(room < UINT32_MAX ? room : UINT32_MAX);
        const uInt offered = zs.avail_out;
        const int z = inflate(&zs, Z_NO_FLUSH);
        produced += offered - zs.avail_out;
        if (z == Z_STREAM_END) break;
        if (z == Z_MEM_ERROR) result = Z_MEM_ERROR;
        else if (z != Z_OK && z != Z_BUF_ERROR) result = Z_DATA_ERROR;  // broken, or a dictionary
        else if (produced < capacity && zs.avail_in == 0) result = Z_DATA_ERROR;  // cut short
        else if (produced == limit) result = Z_BUF_ERROR;
        else if (produced == capacity) {
            capacity = capacity * 2 < limit ? capacity * 2 : limit;
            auto* grown = static_cast<uint8_t*>(ReallocateMemory(buffer, static_cast<size_t>(capacity)));
            if (!grown) result = Z_MEM_ERROR;
            else buffer = grown;
        }
    }
    inflateEnd(&zs);
    if (result == Z_OK && produced != size) result = produced > size ? Z_BUF_ERROR : Z_DATA_ERROR;
    if (result != Z_OK) {
        std::free(buffer);
        return result;
    }
    *out = buffer;
    return Z_OK;
}

// Holds the pack and owns the buffers of one entry load until they are handed over.
struct EntryLoad {
    explicit EntryLoad(uint32_t packNumber) : lease(packNumber), path(PackOpenPath(packNumber)) {}
    PackFileLease lease;
    std::string path;
    uint8_t* data = nullptr;
    uint8_t* stream = nullptr;
    ~EntryLoad() {
        std::free(data);
        std::free(stream);
    }
};

int32_t LoadPackEntry(ResourceSource* source, const char* name) {
    EntryLoad load(source->packNumber);
    const char* packPath = load.path.c_str();
    if (!load.lease.handle()) {
        ReportError(kErrPackNotOpened, 1, packPath);
        return -3;
    }
    DataFileHandle& pack = *load.lease.handle();
    auto damaged = [&] {
        ReportError(kErrDamagedPackEntry, 1, packPath, name);
        return -2;
    };

    uint8_t tail[kPackEntryTailSize];
    if (SeekArchive(&pack, source->entryTailPos) != 0 ||
        ReadBytes(&pack, tail, sizeof tail) != sizeof tail)
        return damaged();
    const uint8_t compression = tail[0];
    const uint32_t size = Le32(tail + 1);
    const uint32_t storedSize = Le32(tail + 5);
    const uint32_t dataOffset = Le32(tail + 9);
    const uint32_t adler = Le32(tail + 13);
    if (compression > 1) {
        ReportError(kErrPackNotOpened, 1, packPath);
        return -3;
    }
    // The checked bytes must lie inside the pack, and the unpacked size must be one that the
    // stored stream can produce.
    const uint32_t checked = compression == 0 ? size : storedSize;
    if (uint64_t{dataOffset} + checked > pack.length) return damaged();
    if (compression == 1 && size > uint64_t{storedSize} * kMaxInflateRatio + 64) return damaged();
    if (SeekArchive(&pack, dataOffset) != 0) return damaged();

    if (compression == 0) {
        load.data = AllocateBytes(size);
        if (!load.data) {
            ReportError(kErrFileOutOfMemory, 1, name);
            return -3;
        }
        if (ReadBytes(&pack, load.data, size) != size) return damaged();
        if (VerifyOrRepairData(&pack, load.data, size, adler, name) < 0) return damaged();
    } else {
        load.stream = AllocateBytes(storedSize);
        if (!load.stream) {
            ReportError(kErrFileOutOfMemory, 1, name);
            return -3;
        }
        if (ReadBytes(&pack, load.stream, storedSize) != storedSize) return damaged();
        int z = InflateEntry(load.stream, storedSize, size, &load.data);
        if (z == Z_DATA_ERROR) {
            // A clean stream is not checked against its checksum; a broken one is repaired
            // once and inflated again. A stream that ends early is damage as well.
            if (VerifyOrRepairData(&pack, load.stream, storedSize, adler, name) < 0) return damaged();
            z = InflateEntry(load.stream, storedSize, size, &load.data);
            if (z == Z_DATA_ERROR) return damaged();
        }
        if (z == Z_MEM_ERROR) {
            ReportError(kErrFileOutOfMemory, 1, name);
            return -3;
        }
        if (z == Z_BUF_ERROR) {
            ReportError(kErrUnpackBufferShort, 1, name);
            return -2;
        }
        if (z != Z_OK) {
            ReportError(kErrUnpackOutOfMemory, 1, name);
            return -2;
        }
    }
    source->data = load.data;
    source->size = size;
    load.data = nullptr;
    return 0;
}

}  // namespace

int32_t VerifyOrRepairData(DataFileHandle* handle, uint8_t* data, uint32_t length, uint32_t expectedAdler,
                           const char*) {
    if (Adler(data, length) == expectedAdler) return 0;
    uint32_t parityLength = 0, blockCount = 0;
    if (!ReadU32(handle, &parityLength) || parityLength != kRepairBlockSize) return -1;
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
    for (uint32_t at = 0; at < length; ++at) stale[at % kRepairBlockSize] ^= data[at];
    uint8_t current[kRepairBlockSize];
    std::memcpy(current, stale, sizeof current);
    for (uint32_t b = 0; b < blocks; ++b) {
        uint8_t* block = data + size_t{b} * kRepairBlockSize;
        uint32_t n = b + 1 < blocks ? kRepairBlockSize : length - b * kRepairBlockSize;
        uint16_t want = static_cast<uint16_t>(checks[2 * b] | (checks[2 * b + 1] << 8));
        if (static_cast<uint16_t>(Crc32(block, n)) == want) continue;
        for (uint32_t i = 0; i < n; ++i) {
            if (parity[i] == stale[i]) continue;
            uint8_t rebuilt = parity[i] ^ current[i] ^ block[i];
            current[i] ^= block[i] ^ rebuilt;
            block[i] = rebuilt;
        }
    }
    return Adler(data, length) == expectedAdler ? 1 : -1;
}

int32_t LoadDataFile(ResourceSource* source, const char* name, uint8_t report, uint8_t lookup) {
    if (lookup) {
        source->kind = kSourceNone;
        source->fileType = kFileOther;
        int32_t r = FindDataSource(source, name, 0);
        if (r <= 0) {
            if (report) {
                if (r == 0) ReportError(kErrFileMissing, 1, name);
                else ReportError(kErrPackNotOpened, 1, PackOpenPath(source->packNumber).c_str());
            }
            Fail(source);
            return -1;
        }
    }

    int32_t result;
    switch (source->kind) {
    case kSourcePreload: {
        const uint32_t list = source->preloadList, entry = source->preloadEntry;
        if (list >= static_cast<uint32_t>(kPreloadLists) || entry >= g_PreloadCount[list]) {
            result = -3;
            break;
        }
        result = CopyFromMemory(source, name, g_PreloadCache.data[list][entry], g_PreloadCache.sizes[list][entry]);
        break;
    }
    case kSourceCompilerFile: {
        if (source->compilerFileIndex >= g_CompilerFileCount) {
            result = -3;
            break;
        }
        const CompilerMemoryFile* f = g_CompilerFiles[source->compilerFileIndex];
        result = CopyFromMemory(source, name, f->data, f->size);
        break;
    }
    case kSourceLooseFile:
        result = LoadLooseFile(source, name);
        break;
    case kSourcePackEntry:
        result = LoadPackEntry(source, name);
        break;
    default:
        result = -3;
        break;
    }
    if (result != 0) Fail(source);
    return result;
}

void ResetDataFileState() {
    ResetPackIndex();
    g_PackScanDepth = 1;
    ReleaseCompilerFiles();
    ResetPreloadCache();
    std::memset(ImageExtensionOrder, 0, sizeof ImageExtensionOrder);
    std::memset(SoundExtensionOrder, 0, sizeof SoundExtensionOrder);
}
