/*
 * Start-up helpers that fill the run state from the command line, the executable's path and
 * contents, the desktop size and the timer, plus the loop that drives frame steps on a thread of
 * its own. ReadAppendedBlockHeader and HasAppendedBlock check a header at g_ExeImageSize whose
 * offsets must fall inside the file, and DetectAppendedArchive marks the game packaged from it.
 * RunFrameLoop calls the step until it returns nonzero and then calls RequestQuit.
 * StartFrameThread sets g_FrameThreadDone to 0 under g_EngineLock before the thread starts, or to
 * -1 when none starts, and FrameThreadProc sets it to 1 when the loop ends; the shutdown's wait
 * reads these values.
 */
#include "program/startup.h"

#include <cstdlib>
#include <cstring>

#include "display/window/engine_window.h"
#include "display/window/input.h"
#include "display/window/screen.h"
#include "display/window/window_device.h"
#include "engine/base/errors.h"
#include "engine/base/named_tree.h"
#include "engine/base/sjis.h"

namespace {

// Compared by address, so the loop below tells an unowned empty entry from a heap copy it must
// free.
const char kEmptyArg[] = "";
// How often the frame thread looks whether the close confirmation was answered.
constexpr uint32_t kCloseConfirmPollMs = 10;

// Returns null when memory is short.
char* CopyText(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

struct OsBuildCode {
    uint16_t build;
    uint8_t code;
};

constexpr OsBuildCode kOsBuildCodes[] = {
    {950, 1},   {1111, 2},  {1212, 3},  {1214, 4},  {1057, 12}, {1381, 13}, {1998, 20}, {2222, 21},
    {3000, 30}, {2195, 40}, {2211, 45}, {2223, 45}, {2239, 45}, {2247, 45}, {2250, 45}, {2257, 45},
    {2600, 50}, {3790, 60}, {5219, 65}, {5260, 65}, {5270, 65}, {5381, 65}, {5384, 65}, {5536, 65},
    {5568, 65}, {5600, 65}, {5743, 65}, {6000, 70}, {6001, 70}, {6002, 70}, {6801, 80}, {7000, 80},
    {7100, 80}, {7600, 80},
};

// What the appended block's header says, once it has been checked against the file.
struct AppendedHeader {
    // Offset of the packs, counted from g_ExeImageSize.
    uint32_t packOffset;
    // Nonzero puts the run in screen-saver mode.
    uint32_t previewBitmapSize;
};

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The file's length, or -1 when it cannot be measured.
int64_t FileLength(FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    long n = std::ftell(f);
    return n < 0 ? -1 : static_cast<int64_t>(n);
}

// Reads the header at g_ExeImageSize. Everything the header points at must lie inside the file:
// a block cut short, or offsets past the end, count as no block at all.
bool ReadHeaderAt(FILE* f, int64_t length, AppendedHeader* out) {
    int64_t at = g_ExeImageSize;
    // An image size of 0 means there is nothing to look behind.
    if (at == 0 || at + kAppendedHeaderSize > length) return false;
    uint8_t h[kAppendedHeaderSize];
    if (std::fseek(f, static_cast<long>(at), SEEK_SET) != 0 || std::fread(h, 1, sizeof h, f) != sizeof h) return false;
    if (std::memcmp(h, kAppendedMagic, 4) != 0) return false;
    out->packOffset = ReadU32(h + 4);
    out->previewBitmapSize = ReadU32(h + 8);
    // Each field is checked on its own against the file's length.
    if (at + out->packOffset > length) return false;
    if (at + kAppendedHeaderSize + out->previewBitmapSize > length) return false;
    return true;
}

}  // namespace

void CopyCommandLineArgs(int argc, const char* const* argv) {
    // At most eight arguments after the program path: argc 3 fills entries 0 to 2 with copies and
    // 3 to 8 with the empty string, and the count becomes 2.
    int n = argc - 1;
    if (n < 0) n = 0;
    if (n > 8) n = 8;
    for (int i = 0; i < 9; ++i) {
        if (CommandLineArgs[i] != kEmptyArg) std::free(CommandLineArgs[i]);
        const char* text = (i <= n && argv && argv[i]) ? argv[i] : kEmptyArg;
        char* copy = text == kEmptyArg ? nullptr : CopyText(text);
        // An entry is always a valid string, even when its copy could not be made.
        CommandLineArgs[i] = copy ? copy : const_cast<char*>(kEmptyArg);
    }
    g_CommandLineArgCount = static_cast<uint32_t>(n);
}

// Matches only the low 16 bits exactly; any build not in the table gives 255.
uint8_t OsVersionCodeForBuild(uint32_t build) {
    uint16_t low = static_cast<uint16_t>(build & 0xFFFF);
    for (const OsBuildCode& e : kOsBuildCodes)
        if (e.build == low) return e.code;
    return 255;
}

// The maximum is applied last, so it wins over the minimum: with limits 4 and 16, 2 processors
// give 4 workers and 32 give 16.
void SetWorkerCount(uint32_t processors) {
    g_ProcessorCount = static_cast<uint8_t>(processors > 255 ? 255 : processors);
    uint32_t n = g_ProcessorCount < g_MinWorkers ? g_MinWorkers : g_ProcessorCount;
    g_WorkerCount = static_cast<uint8_t>(n > g_MaxWorkers ? g_MaxWorkers : n);
}

void DeriveHostPaths() {
    AsciiLowerInPlace(g_ExePath);

    size_t length = std::strlen(g_ExePath);
    std::memcpy(g_InstanceName, g_ExePath, length + 1);
    // Steps by whole Shift-JIS characters, so a trail byte equal to a backslash is left alone.
    for (char* p = g_InstanceName; *p;) {
        if (*p == '\\') *p = ':';
        p += SjisCharLength(p);
    }

    // Drive and folder: everything up to the last separator, as _splitpath splits it.
    size_t folderEnd = 0;
    // Ends after the last backslash or slash, or after a drive colon seen before any separator:
    // "c:\games\x.exe" gives 9, and "c:x.exe" gives 2.
    for (size_t i = 0; i < length;) {
        size_t step = SjisCharLength(g_ExePath + i);
        if (step == 1 && (g_ExePath[i] == '\\' || g_ExePath[i] == '/')) folderEnd = i + 1;
        else if (step == 1 && g_ExePath[i] == ':' && folderEnd == 0) folderEnd = i + 1;
        i += step;
    }
    char* out = g_DataRoot;
    std::memcpy(out, g_ExePath, folderEnd);
    out[folderEnd] = 0;
    bool endsWithSeparator = false;
    // Slashes become backslashes, and the last character decides whether a separator is appended.
    for (char* p = out; *p;) {
        size_t step = SjisCharLength(p);
        if (step == 1 && *p == '/') *p = '\\';
        endsWithSeparator = step == 1 && *p == '\\';
        p += step;
    }
    if (!endsWithSeparator && folderEnd + 1 < sizeof g_DataRoot) {
        out[folderEnd] = '\\';
        out[folderEnd + 1] = 0;
    }
}

uint32_t ReadAppendedBlockHeader() {
    FILE* f = g_Host->OpenFile(g_ExePath, "rb");
    if (!f) return 0;
    int64_t length = FileLength(f);
    AppendedHeader h;
    // Only a nonempty file is searched; a missing or invalid block leaves both settings as they
    // were.
    if (length > 0 && ReadHeaderAt(f, length, &h)) {
        g_AppendedPackOffset = h.packOffset;
        if (h.previewBitmapSize != 0) g_ScreenSaverMode = 1;
    }
    std::fclose(f);
    if (length < 0) return 0;
    // The length is clamped to 32 bits.
    return length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
}

int32_t HasAppendedBlock() {
    FILE* f = g_Host->OpenFile(g_ExePath, "rb");
    if (!f) return 0;
    int64_t length = FileLength(f);
    AppendedHeader h;
    bool found = length > 0 && ReadHeaderAt(f, length, &h);
    std::fclose(f);
    return found ? 1 : 0;
}

void DetectAppendedArchive() {
    // The image size must differ from the unpackaged value and from the file's length before the
    // header is read at all.
    if (g_ExeImageSize != kUnpackagedImageSize && g_ExeFileLength != 0 && g_ExeImageSize != 0 &&
        g_ExeFileLength != g_ExeImageSize && HasAppendedBlock()) {
        g_IsPackaged = 1;
        g_PacksInExe = 1;
    }
}

void InitScreenSizes(WindowRecord* main) {
    g_DisplayWidth = main->width;
    g_DisplayHeight = main->height;
    // In screen-saver mode the window takes the desktop's size, so the check below never halves
    // it.
    if (g_ScreenSaverMode) {
        main->width = g_DesktopWidth;
        main->height = g_DesktopHeight;
    }
    g_ClientWidth = main->width;
    g_ClientHeight = main->height;
    // Larger than the desktop in either direction: a 2560 by 1440 window on a 1920 by 1080 desktop
    // gets a 960 by 540 client.
    if (main->width > g_DesktopWidth || main->height > g_DesktopHeight) {
        g_ClientWidth = g_DesktopWidth / 2;
        g_ClientHeight = g_DesktopHeight / 2;
    }
}

void AllocScaledFrameBuffer() {
    std::free(g_ScaledFrameBuffer);
    g_ScaledFrameBuffer = nullptr;
    int64_t row = static_cast<int64_t>(g_ClientWidth) * 4;
    // One row and 4 bytes beyond the picture: 640 by 480 gives 2560 * 480 + 2560 + 4 = 1231364
    // bytes.
    int64_t bytes = row * g_ClientHeight + row + 4;
    if (g_ClientWidth >= 0 && g_ClientHeight >= 0 && static_cast<uint64_t>(bytes) <= SIZE_MAX / 2)
        g_ScaledFrameBuffer = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(bytes)));
    // Negative sizes and sizes over the limit both leave the buffer null, which is reported like a
    // failed allocation.
    if (!g_ScaledFrameBuffer) ReportError(kErrFileOutOfMemory, 1, "");
}

int32_t CheckWritableFolder() {
    // Always returns 0; the result is left in g_ReadOnlyMedium.
    g_ReadOnlyMedium = g_Host->ProbeWritableFolder(".") ? 0 : 1;
    return 0;
}

void InitTimerResolution() {
    uint32_t periodMax = 0;
    // Without timer capabilities no period is begun, and EndTimerPeriod then does nothing.
    if (!g_Host->TimerCaps(&g_TimerCaps.periodMin, &periodMax)) return;
    g_TimerCaps.periodMax = periodMax;
    g_Host->TimerBeginPeriod(g_TimerCaps.periodMin);
    g_TimerPeriodBegun = 1;
}

void EndTimerPeriod() {
    if (!g_TimerPeriodBegun) return;
    g_Host->TimerEndPeriod(g_TimerCaps.periodMin);
    g_TimerPeriodBegun = 0;
}

void RequestQuit() {
    g_QuitRequested = 1;
    WindowRecord* main = g_WindowRecords[0];
    if (!main) return;
    // Set before the message goes out, so it is in place when the close is handled.
    main->closeMode = kCloseQuit;
    g_WindowDevice->PostCloseMessage(main->hwnd);
}

void RunFrameLoop(FrameStepProc step) {
    while (step() == 0) {
        // The step does nothing while the close confirmation is open: the answer is waited for
        // without taking a processor from the box and the rest of the game.
        if (g_CloseConfirmOpen) g_Host->SleepMs(kCloseConfirmPollMs);
    }
    RequestQuit();
}

uint32_t FrameThreadProc(void* arg) {
    RunFrameLoop(*static_cast<FrameStepProc*>(arg));
    std::lock_guard<std::recursive_mutex> lock(g_EngineLock);
    g_FrameThreadDone = 1;
    return 0;
}

bool StartFrameThread(FrameStepProc step) {
    // Static because the thread receives its address, which must outlive this call.
    static FrameStepProc s_Step;
    s_Step = step;
    {
        // Shutdown waits for the thread from the moment it may run.
        std::lock_guard<std::recursive_mutex> lock(g_EngineLock);
        g_FrameThreadDone = 0;
    }
    g_FrameThread = g_Host->StartThread(FrameThreadProc, &s_Step, -1);
    if (!g_FrameThread) {
        std::lock_guard<std::recursive_mutex> lock(g_EngineLock);
        // -1 marks that no thread exists, so the shutdown's wait does not poll the flag.
        g_FrameThreadDone = -1;
        return false;
    }
    return true;
}

