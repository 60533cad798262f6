#include "engine/data/resource_resolver.h"

#include <cstring>
#include <string>

#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/named_tree.h"
#include "engine/base/sjis.h"

uint8_t ImageExtensionOrder[8];
uint8_t SoundExtensionOrder[4];

namespace {

const char* const kImageExtensions[] = {".bmp", ".png", ".jpg", ".gif"};
const char* const kSoundExtensions[] = {".wav", ".ogg"};

// Extension by configuration code, index code - 1.
const char* const kImageExtensionByCode[] = {".png", ".bmp", ".jpg", ".gif"};
const char* const kSoundExtensionByCode[] = {".ogg", ".wav"};

int32_t TryCandidate(ResourceSource* source, const char* candidate) {
    int32_t r = ProbeDataSource(source, candidate, 1);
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

}  // namespace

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
        if (r == 0) TraceMissingDataFile(normalized, "");
        return r < 0 ? -1 : (r ? 0 : 1);
    }

    const uint8_t* codes = image ? ImageExtensionOrder : SoundExtensionOrder;
    const int count = image ? 4 : 2;
    const char* const* byCode = image ? kImageExtensionByCode : kSoundExtensionByCode;
    std::string tried;
    for (int i = 0; i < count; ++i) {
        if (codes[i] < 1 || codes[i] > count) continue;
        int32_t r = TryNamed(source, resolvedName, normalized, byCode[codes[i] - 1]);
        if (r < 0) return -1;
        if (r) return 0;
        tried = tried + " " + byCode[codes[i] - 1];
    }
    TraceMissingDataFile(normalized, tried.empty() ? " no extension" : tried.c_str());
    return 1;
}

void ResetDataFileState() {
    ResetDataSources();
    std::memset(ImageExtensionOrder, 0, sizeof ImageExtensionOrder);
    std::memset(SoundExtensionOrder, 0, sizeof SoundExtensionOrder);
}
