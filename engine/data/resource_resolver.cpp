#include "engine/data/resource_resolver.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/data/compiler_bridge.h"
#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/data/formats.h"
#include "engine/base/host.h"
#include "engine/base/named_tree.h"
#include "engine/data/pack_archive.h"
#include "engine/base/sjis.h"
#include "engine/base/run_state.h"

uint8_t ImageExtensionOrder[8];
uint8_t SoundExtensionOrder[4];

namespace {

const char* const kImageExtensions[] = {".bmp", ".png", ".jpg", ".gif"};
const char* const kSoundExtensions[] = {".wav", ".ogg"};

// Extension by configuration code, index code - 1.
const char* const kImageExtensionByCode[] = {".png", ".bmp", ".jpg", ".gif"};
const char* const kSoundExtensionByCode[] = {".ogg", ".wav"};

struct TypedExtension {
    const char* extension;
    uint8_t type;
};
const TypedExtension kLooseFileTypes[] = {
    {".bmp", kFileBmp}, {".png", kFilePng}, {".jpg", kFileJpeg}, {".gif", kFileGif},
    {".psd", kFilePsd}, {".wav", kFileWav}, {".ogg", kFileOgg},
};

int32_t TryCandidate(ResourceSource* source, const char* candidate) {
    source->kind = kSourceNone;
    source->fileType = kFileOther;
    int32_t r = FindDataSource(source, candidate, 1);
    if (r < 0) return -1;
    return source->kind > 0 ? 1 : 0;
}

// Copies `base` + `extension` into the caller's buffer and tries it. A candidate too long for
// the buffer names no file that the engine could open.
int32_t TryNamed(ResourceSource* source, char* resolvedName, const char* base, const char* extension) {
    size_t b = std::strlen(base), e = std::strlen(extension);
    if (b + e >= static_cast<size_t>(kResolvedNameSize)) {
        resolvedName[0] = 0;
        source->kind = kSourceNone;
        return 0;
    }
    std::memcpy(resolvedName, base, b);
    std::memcpy(resolvedName + b, extension, e + 1);
    return TryCandidate(source, resolvedName);
}

// Names come from scripts and packs; each must stay inside the game folder. A drive or any other
// colon (also a stream name), or a leading separator (the root, or \\host on the network, which
// would also hand the user's credentials to that host) would leave it. "..\" is folded like "../"
// once '\' is read as a separator.
bool LeavesGameFolder(const char* name) {
    if (name[0] == '/' || name[0] == '\\') return true;
    for (const char* p = name; *p;) {
        const size_t n = SjisCharLength(p);
        if (n == 1 && *p == ':') return true;
        p += n;
    }
    return false;
}

// '\' as a separator like '/', leaving the second byte of double-byte characters alone.
void SlashSeparators(char* name) {
    for (char* p = name; *p;) {
        const size_t n = SjisCharLength(p);
        if (n == 1 && *p == '\\') *p = '/';
        p += n;
    }
}

// Device names of the system: a file name whose part before its first '.' (trailing blanks
// dropped) is one of these opens the device, whatever the extension and the folder.
const char* const kDeviceNames[] = {"con", "prn", "aux", "nul"};
const char* const kNumberedDevices[] = {"com", "lpt"};  // with a digit 1 to 9

bool IsDeviceComponent(const char* start, size_t length) {
    size_t n = 0;
    while (n < length && start[n] != '.') ++n;
    while (n > 0 && start[n - 1] == ' ') --n;
    if (n != 3 && n != 4) return false;
    char base[5] = {};
    for (size_t i = 0; i < n; ++i) base[i] = start[i] >= 'A' && start[i] <= 'Z' ? static_cast<char>(start[i] + 32) : start[i];
    if (n == 3) {
        for (const char* d : kDeviceNames)
            if (std::strcmp(base, d) == 0) return true;
        return false;
    }
    for (const char* d : kNumberedDevices)
        if (std::strncmp(base, d, 3) == 0 && base[3] >= '1' && base[3] <= '9') return true;
    return false;
}

}  // namespace

bool NamesDevice(const char* name) {
    const char* start = name;
    for (const char* p = name;; ) {
        if (!*p || *p == '\\' || *p == '/') {
            if (IsDeviceComponent(start, static_cast<size_t>(p - start))) return true;
            if (!*p) return false;
            start = ++p;
            continue;
        }
        p += SjisCharLength(p);
    }
}

int32_t NormalizeDataName(char* lookup, const char* name) {
    if (LeavesGameFolder(name)) {
        ReportErrorAtLine(kErrNameOutsideGameFolder, 1, name);
        return -1;
    }
    std::string slashed(name);
    SlashSeparators(slashed.data());
    lookup[0] = 0;
    if (NormalizeEnginePath(lookup, slashed.c_str(), "", 1) < 0) return -1;
    LowerFileNameInPlace(lookup);
    return 0;
}

int32_t FindDataSource(ResourceSource* source, const char* name, uint8_t setType) {
    if (NamesDevice(name)) return 0;
    int32_t r = FindInPreloadCache(source, name);
    if (!r) r = FindInCompilerFiles(source, name);
    if (r) return r;
    // A loose file overrides a pack entry, except when the packs are part of the executable.
    if (g_PacksInExe) {
        r = FindInPackArchives(source, name);
        return r ? r : FindPlainFile(source, name, setType);
    }
    r = FindPlainFile(source, name, setType);
    return r ? r : FindInPackArchives(source, name);
}

void LowerFileNameInPlace(char* name) {
    for (char* p = name; *p;) {
        if (IsSjisLeadByte(static_cast<uint8_t>(*p)) && p[1]) {
            p += 2;
            continue;
        }
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
        else if (*p == '/') *p = '\\';
        ++p;
    }
}

int32_t FileTypeFromName(const char* name) {
    for (const TypedExtension& t : kLooseFileTypes)
        if (EndsWith(name, t.extension)) return t.type;
    return -1;
}

int32_t ResolveResourceFile(ResourceSource* source, char* resolvedName, const char* name, int32_t mode) {
    if (mode != kResolveImage && mode != kResolveSound) return -1;
    char normalized[kEnginePathSize];
    if (NormalizeDataName(normalized, name) < 0) return -1;

    const bool image = mode == kResolveImage;
    bool known = false;
    if (image) {
        for (const char* e : kImageExtensions) known = known || EndsWith(normalized, e);
    } else {
        for (const char* e : kSoundExtensions) known = known || EndsWith(normalized, e);
    }
    if (known) {
        int32_t r = TryNamed(source, resolvedName, normalized, "");
        return r < 0 ? -1 : (r ? 0 : 1);
    }

    const uint8_t* codes = image ? ImageExtensionOrder : SoundExtensionOrder;
    const int count = image ? 4 : 2;
    const char* const* byCode = image ? kImageExtensionByCode : kSoundExtensionByCode;
    for (int i = 0; i < count; ++i) {
        if (codes[i] < 1 || codes[i] > count) continue;
        int32_t r = TryNamed(source, resolvedName, normalized, byCode[codes[i] - 1]);
        if (r < 0) return -1;
        if (r) return 0;
    }
    return 1;
}

int32_t FindInCompilerFiles(ResourceSource* source, const char* name) {
    for (uint32_t i = 0; i < g_CompilerFileCount; ++i) {
        if (CompareNoCase(name, g_CompilerFiles[i]->name) != 0) continue;
        source->kind = kSourceCompilerFile;
        source->compilerFileIndex = i;
        return kSourceCompilerFile;
    }
    return 0;
}

int32_t FindPlainFile(ResourceSource* source, const char* name, uint8_t setType) {
    FILE* f = g_Host->OpenFile(name, "rb");
    if (!f) return 0;
    std::fclose(f);
    if (setType) {
        int32_t type = FileTypeFromName(name);
        if (type >= 0) source->fileType = static_cast<uint8_t>(type);
    }
    source->kind = kSourceLooseFile;
    return kSourceLooseFile;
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
