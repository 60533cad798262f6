// The preload cache: files that scripts asked to keep in memory, found before any other source.
#include "engine/data/preload_cache.h"

#include <cstdlib>
#include <cstring>

#include "engine/data/data_file.h"
#include "engine/data/resource_resolver.h"

// Counts per list; every reader clamps a count to kPreloadListSize before it indexes the slot
// arrays.
PreloadCache g_PreloadCache;
uint32_t g_PreloadCount[kPreloadLists];

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// True only when both names end at the same place, so "a.png" does not match "a.png2"; only A to Z
// fold, and every other byte must match exactly.
bool SameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (AsciiLower(*a) != AsciiLower(*b)) return false;
    return *a == *b;
}

// A heap copy in the cache's name size; NULL when the name does not fit (no file the engine
// can open has such a name) or memory runs out.
char* CopyName(const char* name) {
    // strnlen stops at kPreloadNameSize, so a name of 261 bytes or more is refused; a 260-byte
    // name fits, with the zeroed last byte from calloc as its terminator.
    const size_t length = strnlen(name, kPreloadNameSize);
    if (length >= static_cast<size_t>(kPreloadNameSize)) return nullptr;
    char* copy = static_cast<char*>(std::calloc(1, kPreloadNameSize));
    if (copy) std::memcpy(copy, name, length);
    return copy;
}

// Takes the pointers as given; the slot's previous name and data are not freed here.
void Store(int32_t list, uint32_t at, char* name, uint8_t* data, uint32_t size, uint32_t fileType) {
    g_PreloadCache.names[list][at] = name;
    g_PreloadCache.data[list][at] = data;
    g_PreloadCache.sizes[list][at] = size;
    g_PreloadCache.fileTypes[list][at] = fileType;
}

}  // namespace

// Lists are searched 0 to 3, each from its oldest entry, so the first match wins; slots emptied by
// removal hold NULL and are skipped. Returns kSourcePreload on a match, else 0.
int32_t FindInPreloadCache(ResourceSource* source, const char* name) {
    for (int list = 0; list < kPreloadLists; ++list) {
        const uint32_t count = g_PreloadCount[list] < kPreloadListSize ? g_PreloadCount[list] : kPreloadListSize;
        for (uint32_t e = 0; e < count; ++e) {
            const char* entry = g_PreloadCache.names[list][e];
            if (!entry || !SameName(entry, name)) continue;
            source->kind = kSourcePreload;
            source->preloadList = static_cast<uint32_t>(list);
            source->preloadEntry = e;
            source->fileType = static_cast<uint8_t>(g_PreloadCache.fileTypes[list][e]);
            return kSourcePreload;
        }
    }
    return 0;
}

namespace {

int32_t LoadPreloaded(ResourceSource* source, const char* name) {
    const uint32_t list = source->preloadList, entry = source->preloadEntry;
    // Entries can shift between the find and the load, so the list and entry are checked again
    // against the current count; a stale position gives -3.
    if (list >= static_cast<uint32_t>(kPreloadLists) || entry >= g_PreloadCount[list]) return -3;
    return CopyFromMemory(source, name, g_PreloadCache.data[list][entry], g_PreloadCache.sizes[list][entry]);
}

}  // namespace

const DataSource kPreloadSource = {
    kSourcePreload, [](ResourceSource* s, const char* name, uint8_t) { return FindInPreloadCache(s, name); },
    LoadPreloaded, ResetPreloadCache};

// Only the name is freed: the data buffer stays with the caller, which frees it or stores it
// again. Example: with 3 entries, removing entry 0 moves entries 1 and 2 down to slots 0 and 1 and
// clears slot 2.
void RemovePreloadCacheEntry(int32_t list, uint32_t entry) {
    if (list < 0 || list >= kPreloadLists || entry >= static_cast<uint32_t>(kPreloadListSize)) return;
    std::free(g_PreloadCache.names[list][entry]);
    const uint32_t count = g_PreloadCount[list] < kPreloadListSize ? g_PreloadCount[list] : kPreloadListSize;
    for (uint32_t e = entry; e + 1 < count; ++e) {
        Store(list, e, g_PreloadCache.names[list][e + 1], g_PreloadCache.data[list][e + 1],
              g_PreloadCache.sizes[list][e + 1], g_PreloadCache.fileTypes[list][e + 1]);
    }
    if (count > entry) Store(list, count - 1, nullptr, nullptr, 0, 0);
}

int32_t AddFileToPreloadCache(int32_t list, uint32_t count, const char* name, int32_t mode, bool full) {
    if (list < 0 || list >= kPreloadLists) return -1;
    if (count > static_cast<uint32_t>(kPreloadListSize)) count = kPreloadListSize;
    if (count == static_cast<uint32_t>(kPreloadListSize)) full = true;
    ResourceSource source{};
    char resolved[kResolvedNameSize] = "";
    const int32_t found = ResolveResourceFile(&source, resolved, name, mode);
    if (found < 0) return -1;
    if (found > 0) return 0;

    // Already cached in this list: the name is copied and the data pointer saved before removal
    // frees the name and shifts the slots. The entry then goes back in at the newest position, and
    // the count stays the same.
    if (source.kind == kSourcePreload && source.preloadList == static_cast<uint32_t>(list) &&
        source.preloadEntry < count) {
        const uint32_t e = source.preloadEntry;
        uint8_t* data = g_PreloadCache.data[list][e];
        const uint32_t size = g_PreloadCache.sizes[list][e];
        const uint32_t type = g_PreloadCache.fileTypes[list][e];
        char* copy = CopyName(g_PreloadCache.names[list][e]);
        if (!copy) return -1;
        RemovePreloadCacheEntry(list, e);
        Store(list, count - 1, copy, data, size, type);
        return 0;
    }

    if (LoadDataFile(&source, resolved, 1, 0) != 0) return -1;
    char* copy = CopyName(resolved);
    if (!copy) {
        std::free(source.data);
        return -1;
    }
    // A full list (a count of 512 is always full) drops slot 0, the oldest. Its data is freed here
    // because removal frees only the name, and the new file takes slot count - 1. Otherwise the
    // file is appended and the count grows by one.
    if (full && count > 0) {
        std::free(g_PreloadCache.data[list][0]);
        RemovePreloadCacheEntry(list, 0);
        Store(list, count - 1, copy, source.data, source.size, source.fileType);
    } else {
        Store(list, count, copy, source.data, source.size, source.fileType);
        g_PreloadCount[list] = count + 1;
    }
    return 0;
}

void ResetPreloadCache() {
    for (int list = 0; list < kPreloadLists; ++list) {
        const uint32_t count = g_PreloadCount[list] < kPreloadListSize ? g_PreloadCount[list] : kPreloadListSize;
        for (uint32_t e = 0; e < count; ++e) {
            std::free(g_PreloadCache.names[list][e]);
            std::free(g_PreloadCache.data[list][e]);
        }
        g_PreloadCount[list] = 0;
    }
    std::memset(&g_PreloadCache, 0, sizeof g_PreloadCache);
}
