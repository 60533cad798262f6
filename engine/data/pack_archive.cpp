#include "engine/data/pack_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/allocation.h"
#include "engine/data/formats.h"
#include "engine/base/errors.h"
#include "engine/base/host.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"

char* g_PackPaths[kMaxPacks];
int32_t g_PackCount;
uint32_t g_PackEntryTotal;
uint32_t* g_PackEntryHashes;
uint32_t* g_PackEntryPacks;
uint32_t* g_PackEntryPositions;
char* g_UpdatePackPaths[9];
int32_t g_PackScanDepth = 1;

namespace {

constexpr char kProjectConfigName[] = "vkbin\\vkcfg.vkb";

// Entry counts as registration read them: the build refuses a pack whose header changed since.
uint32_t s_RegisteredCounts[kMaxPacks];

// What the index keeps of each pack: its directory, so that a lookup reads names from memory,
// and its open handle, so that a load does not open the pack again.
struct KeptPack {
    std::mutex lock;
    DataFileHandle handle{};
    uint8_t* directory = nullptr;
    uint32_t directorySize = 0;
};
KeptPack s_Kept[kMaxPacks];

uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

char* CopyText(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// 1 to 9 for "update1.vkp" to "update9.vkp" in any case, else 0.
int UpdatePackNumber(const char* fileName) {
    char lower[12];
    size_t n = std::strlen(fileName);
    if (n != 11) return 0;
    for (size_t i = 0; i <= n; ++i) lower[i] = AsciiLower(fileName[i]);
    if (std::memcmp(lower, "update", 6) != 0 || std::strcmp(lower + 7, ".vkp") != 0) return 0;
    return (lower[6] >= '1' && lower[6] <= '9') ? lower[6] - '0' : 0;
}

// The pack's file name without folder and extension is "update1" to "update9".
bool IsUpdatePack(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    std::string base(name);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
    return UpdatePackNumber((base + ".vkp").c_str()) != 0;
}

void ReportDamagedPack(uint32_t packNumber, const char* entryName) {
    ReportError(kErrDamagedPackEntry, 1, g_PackPaths[packNumber], entryName);
}

void ReportOutOfMemory() { ReportErrorNoArgs(kErrOutOfMemory, 1); }

struct ScanFolder {
    std::string path;
    int32_t depth;
};

void CollectName(void* context, const char* name) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(name);
}

// Earlier entries by their current stored hash and their name, for the duplicate check. Names are
// compared as the runtime compares C strings without case: each ends at its length or at its
// first zero byte. The check gives the same answers as comparing with every earlier entry. The hash alone
// is the pack's own claim, so keying on it would let records that all claim one hash make the
// start-up quadratic; with the name in the key a chain holds only true matches.
class NameChains {
public:
    explicit NameChains(uint32_t total) : next_(total, kEnd) { heads_.reserve(total); }
    static std::string Key(uint32_t hash, const uint8_t* stored, uint32_t length) {
        std::string key(reinterpret_cast<const char*>(&hash), sizeof hash);
        for (uint32_t i = 0; i < length && stored[i]; ++i) key += AsciiLower(static_cast<char>(stored[i]));
        return key;
    }
    template <class F>
    void ForEach(const std::string& key, F f) const {
        auto it = heads_.find(key);
        for (uint32_t i = it == heads_.end() ? kEnd : it->second; i != kEnd; i = next_[i]) f(i);
    }
    void Add(const std::string& key, uint32_t index) {
        auto [it, inserted] = heads_.try_emplace(key, index);
        if (!inserted) {
            next_[index] = it->second;
            it->second = index;
        }
    }
    void Remove(const std::string& key, uint32_t index) {
        auto it = heads_.find(key);
        if (it == heads_.end()) return;
        if (it->second == index) {
            if (next_[index] == kEnd) heads_.erase(it);
            else it->second = next_[index];
        } else {
            uint32_t i = it->second;
            while (next_[i] != kEnd && next_[i] != index) i = next_[i];
            if (next_[i] == index) next_[i] = next_[index];
        }
        next_[index] = kEnd;
    }

private:
    static constexpr uint32_t kEnd = UINT32_MAX;
    std::unordered_map<std::string, uint32_t> heads_;
    std::vector<uint32_t> next_;
};

// Reads pack `k`'s directory into the kept state, leaving the pack open; 0, or -1 after a fatal
// report.
int32_t ReadPackDirectory(uint32_t k) {
    KeptPack& kept = s_Kept[k];
    std::lock_guard<std::mutex> hold(kept.lock);
    DataFileHandle& h = kept.handle;
    CloseFile(&h);
    if (OpenDataFile(&h, g_PacksInExe ? g_ExePath : g_PackPaths[k], g_PacksInExe) != 0) {
        ReportError(kErrPackNotOpened, 1, g_PackPaths[k]);
        return -1;
    }
    SetUnbuffered(&h);
    uint32_t count = 0, size = 0;
    bool ok = SeekArchive(&h, 8) == 0 && ReadU32(&h, &count) && ReadU32(&h, &size);
    // Every record takes at least its fixed part, and positions must stay 32-bit.
    ok = ok && count == s_RegisteredCounts[k] && uint64_t{kPackHeaderSize} + size <= h.length &&
         uint64_t{count} * kPackRecordFixedSize <= size && size <= UINT32_MAX - 2 * kPackHeaderSize;
    if (ok && size) {
        kept.directory = static_cast<uint8_t*>(std::malloc(size));
        if (!kept.directory) {
            ReportOutOfMemory();
            return -1;
        }
        ok = SeekArchive(&h, kPackHeaderSize) == 0 && ReadBytes(&h, kept.directory, size) == size;
    }
    if (!ok) {
        ReportDamagedPack(k, "");
        return -1;
    }
    kept.directorySize = size;
    return 0;
}

}  // namespace

int32_t CompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int ca = static_cast<uint8_t>(AsciiLower(*a)), cb = static_cast<uint8_t>(AsciiLower(*b));
        if (ca != cb || !ca) return ca - cb;
    }
}

void DecodePackName(char* out, const uint8_t* stored, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) out[i] = static_cast<char>(~stored[i]);
    out[length] = 0;
}

void ClosePackFiles() {
    for (KeptPack& kept : s_Kept) {
        std::lock_guard<std::mutex> hold(kept.lock);
        CloseFile(&kept.handle);
    }
}

void ResetPackIndex() {
    ClosePackFiles();
    for (KeptPack& kept : s_Kept) {
        std::free(kept.directory);
        kept.directory = nullptr;
        kept.directorySize = 0;
    }
    for (char*& p : g_PackPaths) {
        std::free(p);
        p = nullptr;
    }
    for (char*& p : g_UpdatePackPaths) {
        std::free(p);
        p = nullptr;
    }
    std::free(g_PackEntryHashes);
    std::free(g_PackEntryPacks);
    std::free(g_PackEntryPositions);
    g_PackEntryHashes = g_PackEntryPacks = g_PackEntryPositions = nullptr;
    g_PackCount = 0;
    g_PackEntryTotal = 0;
}

int32_t RegisterPackFile(const char* path) {
    DataFileHandle h;
    if (OpenDataFile(&h, g_PacksInExe ? g_ExePath : path, g_PacksInExe) != 0) {
        ReportError(kErrPackNotOpened, 1, path);
        return -2;
    }
    uint8_t head[12];
    uint32_t got = ReadBytes(&h, head, sizeof head);
    CloseFile(&h);
    if (got < 4 || std::memcmp(head, kPackMagic, 4) != 0) return 0;  // some other file
    if (got < sizeof head) {
        ReportError(kErrDamagedPackEntry, 1, path, "");
        return -1;
    }
    int32_t version = static_cast<int32_t>(Le32(head + 4));
    uint32_t count = Le32(head + 8);
    if (version < kMinPackVersion) {
        ReportError(kErrPackVersion, 1, path);
        return -1;
    }
    if (uint64_t{g_PackEntryTotal} + count > kMaxPackEntries) {
        ReportError(kErrTooManyPackEntries, 1, static_cast<int>(kMaxPackEntries));
        return -1;
    }
    if (g_PackCount >= kMaxPacks) {
        ReportError(kErrTooManyPacks, 1, kMaxPacks);
        return -1;
    }
    char* copy = CopyText(path);
    if (!copy) {
        ReportOutOfMemory();
        return -1;
    }
    s_RegisteredCounts[g_PackCount] = count;
    g_PackPaths[g_PackCount++] = copy;
    g_PackEntryTotal += count;
    return 0;
}

int32_t ScanPackFiles(int32_t maxDepth, const char* root) {
    std::vector<ScanFolder> folders;
    folders.push_back({root, 1});
    for (size_t f = 0; f < folders.size(); ++f) {
        const std::string folder = folders[f].path;
        const int32_t depth = folders[f].depth;
        std::vector<std::string> names;
        g_Host->ListFiles(folder.c_str(), ".vkp", CollectName, &names);
        for (const std::string& name : names) {
            std::string path = folder + "\\" + name;
            AsciiLowerInPlace(path.data());
            if (int n = UpdatePackNumber(name.c_str())) {
                char* copy = CopyText(path.c_str());
                if (!copy) {
                    ReportOutOfMemory();
                    return -1;
                }
                std::free(g_UpdatePackPaths[n - 1]);
                g_UpdatePackPaths[n - 1] = copy;
            } else if (RegisterPackFile(path.c_str()) != 0) {
                return -1;
            }
        }
        if (depth > maxDepth) continue;
        names.clear();
        g_Host->ListFolders(folder.c_str(), CollectName, &names);
        for (const std::string& name : names) {
            if (CompareNoCase(name.c_str(), "pac") != 0) continue;
            if (folders.size() >= static_cast<size_t>(kMaxScanFolders)) {
                ReportErrorNoArgs(kErrTooManyFolders, 1);
                return -1;
            }
            if (depth >= kMaxFolderDepth) {
                ReportErrorNoArgs(kErrFoldersTooDeep, 1);
                return -1;
            }
            folders.push_back({folder + "\\" + name, depth + 1});
        }
    }
    return 0;
}

int32_t BuildPackIndex() {
    ResetPackIndex();
    if (g_PacksInExe) {
        RegisterPackFile(kEmbeddedPackName);
    } else if (ScanPackFiles(g_PackScanDepth, ".") != 0) {
        return -1;
    }
    for (const char* update : g_UpdatePackPaths)
        if (update) RegisterPackFile(update);

    const uint32_t total = g_PackEntryTotal;
    if (total) {
        g_PackEntryHashes = static_cast<uint32_t*>(std::malloc(total * sizeof(uint32_t)));
        g_PackEntryPacks = static_cast<uint32_t*>(std::malloc(total * sizeof(uint32_t)));
        g_PackEntryPositions = static_cast<uint32_t*>(std::malloc(total * sizeof(uint32_t)));
        if (!g_PackEntryHashes || !g_PackEntryPacks || !g_PackEntryPositions) {
            ReportOutOfMemory();
            return -1;
        }
    }

    // Directories stay in memory: the duplicate check and every later lookup read names there.
    NameChains chains(total);
    uint32_t next = 0;
    char name[256];
    for (int32_t k = 0; k < g_PackCount; ++k) {
        if (ReadPackDirectory(k) != 0) return -1;
        const uint8_t* dir = s_Kept[k].directory;
        const uint32_t directorySize = s_Kept[k].directorySize;
        const bool updatePack = IsUpdatePack(g_PackPaths[k]);
        uint64_t p = 0;
        for (uint32_t r = 0; r < s_RegisteredCounts[k]; ++r) {
            if (p + 5 > directorySize) {
                ReportDamagedPack(k, "");
                return -1;
            }
            const uint32_t hash = Le32(dir + p);
            const uint32_t length = NameLengthTable[255 - dir[p + 4]];
            if (p + kPackRecordFixedSize + length > directorySize) {
                ReportDamagedPack(k, "");
                return -1;
            }
            const uint8_t* stored = dir + p + 5;
            DecodePackName(name, stored, length);
            if (CompareNoCase(name, kProjectConfigName) == 0) g_IsPackaged = 1;

            const std::string key = NameChains::Key(hash, stored, length);
            std::vector<uint32_t> sameName;
            chains.ForEach(key, [&](uint32_t e) { sameName.push_back(e); });
            if (!sameName.empty() && !updatePack) {
                ReportError(kErrDuplicatePackEntry, 0, name);
                return -1;
            }
            // An update pack's entry hides the earlier one: no lookup hash matches it any more.
            for (uint32_t e : sameName) {
                chains.Remove(key, e);
                g_PackEntryHashes[e] = g_PackEntryHashes[e] == 0 ? 1 : 0;
                chains.Add(NameChains::Key(g_PackEntryHashes[e], stored, length), e);
            }
            g_PackEntryHashes[next] = hash;
            g_PackEntryPacks[next] = static_cast<uint32_t>(k);
            g_PackEntryPositions[next] = static_cast<uint32_t>(kPackHeaderSize + p + 4);
            chains.Add(key, next);
            ++next;
            p += kPackRecordFixedSize + length;
        }
    }
    if (total > 1) SortPackIndex(0, static_cast<int32_t>(total - 1));
    return 0;
}

void SwapPackEntries(uint32_t a, uint32_t b) {
    std::swap(g_PackEntryHashes[a], g_PackEntryHashes[b]);
    std::swap(g_PackEntryPacks[a], g_PackEntryPacks[b]);
    std::swap(g_PackEntryPositions[a], g_PackEntryPositions[b]);
}

namespace {

void SiftDown(int32_t lo, int32_t root, int32_t count) {
    const uint32_t* h = g_PackEntryHashes;
    for (;;) {
        int32_t child = 2 * root + 1;
        if (child >= count) return;
        if (child + 1 < count && h[lo + child] < h[lo + child + 1]) ++child;
        if (h[lo + root] >= h[lo + child]) return;
        SwapPackEntries(lo + root, lo + child);
        root = child;
    }
}

void HeapSortRange(int32_t lo, int32_t hi) {
    const int32_t count = hi - lo + 1;
    for (int32_t i = count / 2 - 1; i >= 0; --i) SiftDown(lo, i, count);
    for (int32_t end = count - 1; end > 0; --end) {
        SwapPackEntries(lo, lo + end);
        SiftDown(lo, 0, end);
    }
}

// Hashes come from pack files: a crafted order must neither run the recursion deep nor make
// the sort quadratic, so the smaller part recurses and a range that keeps splitting badly is
// finished by heap sort.
void SortRange(int32_t lo, int32_t hi, int32_t depthBudget) {
    const uint32_t* h = g_PackEntryHashes;
    while (lo < hi) {
        if (depthBudget-- <= 0) {
            HeapSortRange(lo, hi);
            return;
        }
        const uint32_t pivot = h[lo + (hi - lo) / 2];
        int32_t i = lo, j = hi;
        while (i <= j) {
            while (h[i] < pivot) ++i;
            while (h[j] > pivot) --j;
            if (i <= j) {
                SwapPackEntries(i, j);
                ++i;
                --j;
            }
        }
        if (j - lo < hi - i) {
            SortRange(lo, j, depthBudget);
            lo = i;
        } else {
            SortRange(i, hi, depthBudget);
            hi = j;
        }
    }
}

}  // namespace

void SortPackIndex(int32_t lo, int32_t hi) {
    int32_t budget = 2;
    for (int64_t n = int64_t{hi} - lo + 1; n > 1; n >>= 1) budget += 2;
    SortRange(lo, hi, budget);
}

std::string PackOpenPath(uint32_t packNumber) {
    if (packNumber >= static_cast<uint32_t>(g_PackCount)) return std::string();
    if (g_IsPackaged) return g_PackPaths[packNumber];
    return std::string(g_DataRoot) + g_PackPaths[packNumber];
}

int32_t OpenPackFile(DataFileHandle* handle, uint32_t packNumber, std::string* shownPath) {
    *shownPath = PackOpenPath(packNumber);
    std::memset(handle, 0, sizeof *handle);
    if (packNumber >= static_cast<uint32_t>(g_PackCount)) return -1;
    return OpenDataFile(handle, g_PacksInExe ? g_ExePath : shownPath->c_str(), g_PacksInExe);
}

const uint8_t* PackEntryRecord(uint32_t entry, uint32_t* available) {
    if (entry >= g_PackEntryTotal || !g_PackEntryPacks || !g_PackEntryPositions) return nullptr;
    const uint32_t pack = g_PackEntryPacks[entry];
    if (pack >= static_cast<uint32_t>(kMaxPacks) || !s_Kept[pack].directory) return nullptr;
    // Positions count from the pack start; the kept directory starts behind the header.
    const uint32_t at = g_PackEntryPositions[entry] - kPackHeaderSize;
    if (g_PackEntryPositions[entry] < kPackHeaderSize || at >= s_Kept[pack].directorySize) return nullptr;
    *available = s_Kept[pack].directorySize - at;
    return s_Kept[pack].directory + at;
}

PackFileLease::PackFileLease(uint32_t packNumber) {
    if (packNumber >= static_cast<uint32_t>(g_PackCount)) return;
    KeptPack& kept = s_Kept[packNumber];
    lock_ = std::unique_lock<std::mutex>(kept.lock);
    if (!kept.handle.isOpen) {
        std::string path;
        if (OpenPackFile(&kept.handle, packNumber, &path) != 0) return;
        SetUnbuffered(&kept.handle);
    }
    handle_ = &kept.handle;
}

int32_t FindInPackArchives(ResourceSource* source, const char* name) {
    if (!g_PackEntryTotal || !g_PackEntryHashes) return 0;
    const uint32_t hash = Crc32(name, static_cast<uint32_t>(std::strlen(name)));
    // The index is sorted by hash: the entries a linear walk would meet, in the same order. Their
    // names are read from the directories that the index keeps, so a lookup opens no file.
    const uint32_t* first = std::lower_bound(g_PackEntryHashes, g_PackEntryHashes + g_PackEntryTotal, hash);
    for (uint32_t i = static_cast<uint32_t>(first - g_PackEntryHashes); i < g_PackEntryTotal; ++i) {
        if (g_PackEntryHashes[i] != hash) break;
        source->packNumber = g_PackEntryPacks[i];
        uint32_t available = 0;
        const uint8_t* record = PackEntryRecord(i, &available);
        if (!record) continue;
        const uint32_t length = NameLengthTable[255 - record[0]];
        // The encoded length, the name and the type byte.
        if (uint64_t{length} + 2 > available) continue;
        char decoded[256];
        DecodePackName(decoded, record + 1, length);
        if (CompareNoCase(name, decoded) != 0) continue;
        source->fileType = record[1 + length];
        source->entryTailPos = g_PackEntryPositions[i] + length + 2;
        source->packEntryIndex = i;
        source->kind = kSourcePackEntry;
        return kSourcePackEntry;
    }
    return 0;
}

namespace {

// Deflate cannot expand more than 1032 to 1: a larger unpacked size is a damaged record, and
// believing it would allocate gigabytes for a few stored bytes.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint32_t kPackEntryTailSize = 17;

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

const DataSource kPackEntrySource = {
    kSourcePackEntry, [](ResourceSource* s, const char* name, uint8_t) { return FindInPackArchives(s, name); },
    LoadPackEntry, [] {
        ResetPackIndex();
        g_PackScanDepth = 1;
    }};
