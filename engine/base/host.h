// The platform contract: every operating-system service that the portable engine code uses.
//
// Portable code (everything outside win32/ folders) reaches the operating system only through
// g_Host. The Windows build installs the Win32 host in WinMain; the native build links the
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
    kBoxYesNo = 0x4,
    kBoxIconError = 0x10,
    kBoxIconQuestion = 0x20,
    kBoxIconWarning = 0x30,
    kBoxIconInformation = 0x40,
    kBoxSystemModal = 0x1000,
};
enum : int { kBoxAnswerOk = 1, kBoxAnswerYes = 6, kBoxAnswerNo = 7 };
enum : int { kPathNone = 0, kPathFile = 1, kPathFolder = 2 };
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
    // A modal message box owned by `owner` (0: none, 1: the main window when it exists).
    virtual int ShowMessageBox(const char* text, const char* caption, uint32_t style, int owner) = 0;
    // The modal error dialog; returns when the user closes it. The dialog reads its title,
    // the debug mode and the script position from the engine's error state.
    virtual void ErrorDialog(const char* text) = 0;

    // --- window messages ---
    // Dispatches every pending message of this thread. Returns false once the quit message
    // has been retrieved (the caller clears g_RunMainLoop).
    virtual bool PumpMessages() = 0;
    // The mouse cursor in screen coordinates.
    virtual void CursorScreenPos(int32_t* x, int32_t* y) = 0;
    // Raises (show) or lowers the cursor's display count; returns the new count.
    virtual int ShowCursor(bool show) = 0;
    // Asks `window` to close as if the user had closed it (WM_CLOSE); NULL does nothing.
    virtual void PostCloseMessage(void* window) = 0;
    // Destroys a window of this thread; NULL does nothing.
    virtual void DestroyWindow(void* window) = 0;

    // --- timer resolution ---
    // The multimedia timer's period range in milliseconds; false when the system gives none.
    virtual bool TimerCaps(uint32_t* periodMin, uint32_t* periodMax) = 0;
    virtual void TimerBeginPeriod(uint32_t period) = 0;
    virtual void TimerEndPeriod(uint32_t period) = 0;

    // Engine windows and menus by their native handles (window records, menu sets); a NULL
    // window does nothing.
    virtual void ShowWindowNow(void* window) = 0;
    virtual bool IsWindowMinimised(void* window) = 0;
    virtual void RemoveSizingBorder(void* window) = 0;
    // Hands a click at `clientPoint` (x in the low word, y in the high word) to the system as a
    // click on the caption, so that the system drags the window.
    virtual void BeginCaptionDrag(void* window, uint32_t clientPoint) = 0;
    // Tracks the first submenu of `menu` at a screen point (right button, modal); the chosen
    // command, 0 when the menu was dismissed or is missing.
    virtual uint32_t TrackPopupMenuAt(void* menu, int32_t x, int32_t y, void* owner) = 0;
    // Posts a menu command (WM_COMMAND) to the window.
    virtual void PostMenuCommand(void* window, uint32_t command) = 0;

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
    virtual void CloseEvent(HostEvent* event) = 0;

    // --- diagnosis ---
    // Describes the machine (processor, memory, DirectX, displays, sound devices, display modes)
    // as "key = value" lines for the system report; the queries' failures are skipped.
    virtual void DescribeSystem(void (*line)(void* context, const char* text), void* context) = 0;
};

extern Host* g_Host;
