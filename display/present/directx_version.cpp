/*
 * Works out the installed DirectX version from the file versions of system libraries, using a
 * fixed table of file and threshold rows. Each row whose file reads at or past its threshold
 * overwrites the result, so the last passing row in table order wins. GetDirectXVersion joins each
 * row's file name to the host's system folder and reads its version through GetFileVersion.
 * DirectXVersionFromFiles takes the lookup as a function, so the same table walk can be fed
 * versions that come from no file.
 */
#include "display/present/directx_version.h"

#include <string>

#include "engine/base/host.h"

namespace {

// Size of the buffer handed to the host for the system folder path; a longer folder makes
// SystemFolder fail, and the result stays at no DirectX.
constexpr uint32_t kSystemFolderSize = 260;

// One check: when the file's version reaches the threshold, the result becomes the row's. A row
// with a second threshold compares by the file's own major version: the first for 4, the second
// for 5, and no other major version passes.
struct VersionRow {
    const char* file;
    // A thresholdMajor5 of 0 means the row has one threshold that every major version is compared
    // against.
    Version64 threshold, thresholdMajor5;
    DirectXVersion result;
};

// Packs four 16-bit parts with major highest, e.g. V(4, 2, 0, 95) is 4 << 48 | 2 << 32 | 95; the
// parts are not masked here, which is left to MakeVersion64.
constexpr Version64 V(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision) {
    return static_cast<Version64>(major) << 48 | static_cast<Version64>(minor) << 32 |
           static_cast<Version64>(build) << 16 | revision;
}

// Every unsigned version compares at or above 0, so this row passes whenever the file's version
// can be read at all.
constexpr Version64 kAnyVersion = 0;

// In order: later passing rows overwrite earlier ones.
constexpr VersionRow kVersionRows[] = {
    {"\\ddraw.dll", V(4, 2, 0, 95), 0, {1, 0, ' '}},
    {"\\ddraw.dll", V(4, 3, 0, 1096), 0, {2, 0, ' '}},
    {"\\ddraw.dll", V(4, 4, 0, 68), 0, {3, 0, ' '}},
    {"\\d3drg8x.dll", V(4, 4, 0, 70), 0, {3, 0, 'a'}},
    {"\\ddraw.dll", V(4, 5, 0, 155), 0, {5, 0, ' '}},
    {"\\ddraw.dll", V(4, 6, 0, 318), 0, {6, 0, ' '}},
    {"\\ddraw.dll", V(4, 6, 0, 436), 0, {6, 1, ' '}},
    {"\\dplayx.dll", V(4, 6, 3, 518), 0, {6, 1, 'a'}},
    {"\\ddraw.dll", V(4, 7, 0, 700), 0, {7, 0, ' '}},
    {"\\dinput.dll", V(4, 7, 0, 716), 0, {7, 0, 'a'}},
    {"\\ddraw.dll", V(4, 8, 0, 400), V(5, 1, 2258, 400), {8, 0, ' '}},
    {"\\d3d8.dll", V(4, 8, 1, 881), V(5, 1, 2600, 881), {8, 1, ' '}},
    {"\\d3d8.dll", V(4, 8, 1, 901), V(5, 1, 2600, 901), {8, 1, 'a'}},
    {"\\mpg2splt.ax", V(6, 3, 1, 885), 0, {8, 1, 'b'}},
    {"\\dpnet.dll", V(4, 9, 0, 134), V(5, 2, 3677, 134), {8, 2, ' '}},
    {"\\d3d9.dll", kAnyVersion, 0, {9, 0, ' '}},
};

bool RowPasses(const VersionRow& row, Version64 version) {
    Version64 threshold = row.threshold;
    if (row.thresholdMajor5) {
        const Version64 major = version >> 48;
        if (major == 5) threshold = row.thresholdMajor5;
        else if (major != 4) return false;
    }
    return CompareVersion64(version, threshold) >= 0;
}

}  // namespace

// Each part is cut to its low 16 bits first, so a major of 0x10004 packs as 4 and cannot spill
// into a neighbouring field.
Version64 MakeVersion64(uint32_t major, uint32_t minor, uint32_t build, uint32_t revision) {
    return V(major & 0xFFFF, minor & 0xFFFF, build & 0xFFFF, revision & 0xFFFF);
}

// Because the major sits in the highest bits, plain integer order is the order by major, then
// minor, build and revision.
int32_t CompareVersion64(Version64 a, Version64 b) { return a < b ? -1 : a > b ? 1 : 0; }

// Maps the host's three-way answer onto HRESULT-style codes; any unlisted host result becomes
// kHrFail.
int32_t GetFileVersion(const char* path, Version64* version) {
    if (!path || !version) return kHrInvalidArg;
    switch (g_Host->FileVersion(path, version)) {
        case kFileVersionRead: return kHrOk;
        case kFileVersionNoMemory: return kHrOutOfMemory;
        default: return kHrFail;
    }
}

DirectXVersion DirectXVersionFromFiles(const std::function<bool(const char*, Version64*)>& lookup) {
    DirectXVersion found{0, 0, ' '};
    for (const VersionRow& row : kVersionRows) {
        // Reset for each row, so a row whose lookup fails never sees the previous row's version.
        Version64 version = 0;
        // Files named by several rows, such as ddraw.dll, are looked up once per row, not once in
        // all.
        if (lookup(row.file, &version) && RowPasses(row, version)) found = row.result;
    }
    return found;
}

int32_t GetDirectXVersion(uint32_t* major, uint32_t* minor, char* letter) {
    DirectXVersion found{0, 0, ' '};
    char folder[kSystemFolderSize];
    // When the system folder cannot be read, no file is looked up and all three outputs come out
    // as 0, 0, ' '.
    if (g_Host->SystemFolder(folder, sizeof folder)) {
        found = DirectXVersionFromFiles([&folder](const char* file, Version64* version) {
            // Row names start with a backslash, so they are appended to the folder as they stand.
            return GetFileVersion((std::string(folder) + file).c_str(), version) == kHrOk;
        });
    }
    if (major) *major = found.major;
    if (minor) *minor = found.minor;
    if (letter) *letter = found.letter;
    return 0;
}
