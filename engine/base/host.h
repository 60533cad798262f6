// The platform contract: the kernel services that the portable engine code uses (time, files,
// threads, events, message boxes). Windows, presentation, sound, movies and fonts have seams of
// their own beside their folders (display/window/window_device.h, ...).
//
// Portable code (everything outside win32/ folders) reaches these services only through g_Host. The Windows build installs the Win32 host in WinMain; the native build links the
// headless host, which the unit tests can replace (a fake clock, captured boxes and dialogs).
//
// All text crossing this interface is Shift-JIS; a host converts it where the system needs
// another encoding. Keep this interface narrow: add a service only when engine code needs one.
#pragma once

#include <cstdint>
#include <cstdio>

// Calendar time as the system gives it (the SYSTEMTIME layout, local time).
struct HostLocalTime {
    uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};

// Physical memory of the machine (GlobalMemoryStatusEx).
struct HostMemoryStatus {
    uint64_t totalPhysical;
    uint64_t availablePhysical;
    uint32_t loadPercent;
};

struct HostThread;  // opaque, owned by the host
struct HostEvent;   // opaque, owned by the host

// Message-box styles and answers, with the Win32 values so that the Win32 host passes them through.
enum : uint32_t {
    kBoxOk = 0x0,
    kBoxOkCancel = 0x1,
    kBoxYesNoCancel = 0x3,
    kBoxYesNo = 0x4,
    kBoxButtonsMask = 0xF,
    kBoxIconError = 0x10,
    kBoxIconQuestion = 0x20,
    kBoxIconWarning = 0x30,
    kBoxIconInformation = 0x40,
    kBoxDefaultButton2 = 0x100,
    kBoxDefaultButton3 = 0x200,
    kBoxSystemModal = 0x1000,
};
enum : int { kBoxAnswerOk = 1, kBoxAnswerCancel = 2, kBoxAnswerYes = 6, kBoxAnswerNo = 7 };
// Who owns a box: nobody, or the main window when it exists.
enum : int { kBoxOwnerNone = 0, kBoxOwnerMain = 1 };
enum : int { kPathNone = 0, kPathFile = 1, kPathFolder = 2 };
// What FileVersion found.
enum : int { kFileVersionRead = 0, kFileVersionNone = 1, kFileVersionNoMemory = 2 };
constexpr int kHostProgramSize = 264;

class Host {
public:
    virtual ~Host() = default;

    // --- time ---
    // Millisecond clock (timeGetTime). Wraps after 49.7 days: compare differences, not values.
    virtual uint32_t TimeMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
    virtual HostLocalTime LocalTime() = 0;

    // --- system ---
    virtual HostMemoryStatus MemoryStatus() = 0;

    // --- user-facing boxes ---
    // A modal message box owned by `owner` (kBoxOwnerNone, kBoxOwnerMain); the answer.
    virtual int ShowMessageBox(const char* text, const char* caption, uint32_t style, int owner) = 0;
    // The modal error dialog; returns when the user closes it. The dialog reads its title,
    // the debug mode and the script position from the engine's error state.
    virtual void ErrorDialog(const char* text) = 0;

    // --- timer resolution ---
    // The multimedia timer's period range in milliseconds; false when the system gives none.
    virtual bool TimerCaps(uint32_t* periodMin, uint32_t* periodMax) = 0;
    virtual void TimerBeginPeriod(uint32_t period) = 0;
    virtual void TimerEndPeriod(uint32_t period) = 0;

    // --- files ---
    // Paths are Shift-JIS with '\' separators, relative to the current directory or absolute.
    virtual FILE* OpenFile(const char* path, const char* mode) = 0;
    virtual bool RemoveFile(const char* path) = 0;
    // Flushes the stream and has the system put its bytes on the disk; false on any failure.
    virtual bool FlushFile(FILE* file) = 0;
    // Puts `from` in the place of `to` in one step, replacing an existing `to`: a reader sees
    // either the old file or the whole new one. Both lie in one folder.
    virtual bool PutFileInPlace(const char* from, const char* to) = 0;
    // Creates one folder; false when it cannot be created or exists already.
    virtual bool CreateFolder(const char* path) = 0;
    // Removes an empty folder.
    virtual bool RemoveFolder(const char* path) = 0;
    // Copies a file, replacing `to` when it exists.
    virtual bool CopyFileOver(const char* from, const char* to) = 0;
    // What `path` names: kPathNone, kPathFile (with its size) or kPathFolder. No wildcards.
    virtual int PathKind(const char* path, uint64_t* size) = 0;
    // Starts `file` with its default action through the shell (parameters may be ""), owned by
    // `owner` (a window or NULL); with `wait`, returns only when the started process has ended.
    virtual void ShellStart(const char* file, const char* parameters, void* owner, bool wait) = 0;
    // The program the system opens `file` with, "" when there is none; `out` holds
    // kHostProgramSize bytes.
    virtual void AssociatedProgram(const char* file, char* out) = 0;
    // Creates a file of a name no other file has in `folder` and removes it again: true when
    // the folder can be written. Never opens an existing file.
    virtual bool ProbeWritableFolder(const char* folder) = 0;
    // Calls `found` for each plain file in `folder` (no trailing separator; "" for the current
    // directory) whose name ends with `suffix` (ASCII case-insensitive), names without folder.
    virtual void ListFiles(const char* folder, const char* suffix,
                           void (*found)(void* context, const char* name), void* context) = 0;
    // Calls `found` for each sub-folder of `folder` (as above), "." and ".." left out.
    virtual void ListFolders(const char* folder, void (*found)(void* context, const char* name),
                             void* context) = 0;

    // --- threads and events ---
    // Starts `proc(arg)` on a new thread; `idealProcessor` < 0 leaves the choice to the system.
    virtual HostThread* StartThread(uint32_t (*proc)(void* arg), void* arg, int idealProcessor) = 0;
    // Waits until every listed thread has ended, then releases them.
    virtual void JoinThreads(HostThread* const* threads, int count) = 0;
    // Auto-reset or manual-reset events, as Win32 events behave.
    virtual HostEvent* MakeEvent(bool manualReset, bool signalled) = 0;
    virtual void SetEvent(HostEvent* event) = 0;
    // Waits for the event; `timeoutMs` of UINT32_MAX waits forever. True when it was signalled.
    virtual bool WaitEvent(HostEvent* event, uint32_t timeoutMs) = 0;
    // Waits for the event for ever, staying awake (spinning, then yielding the processor) for up
    // to `awakeMs` before it sleeps, where WaitEvent stays awake a tenth of a millisecond.
    virtual void WaitEventAwake(HostEvent* event, uint32_t awakeMs) = 0;
    virtual void CloseEvent(HostEvent* event) = 0;

    // --- system files ---
    // The system folder (no trailing separator) into `out` of `size` bytes; false when the
    // system gives none or it does not fit.
    virtual bool SystemFolder(char* out, uint32_t size) = 0;
    // The file version of `path` from its version resource (the fixed file information:
    // FileVersionMS in the high half, FileVersionLS in the low): kFileVersionRead, or
    // kFileVersionNone when the file has no version information, kFileVersionNoMemory when
    // its information block could not be allocated.
    virtual int FileVersion(const char* path, uint64_t* version) = 0;

    // --- diagnosis ---
    // Describes the machine (processor, memory, DirectX, displays, sound devices, display modes)
    // as "key = value" lines for the system report; the queries' failures are skipped.
    virtual void DescribeSystem(void (*line)(void* context, const char* text), void* context) = 0;
};

extern Host* g_Host;
