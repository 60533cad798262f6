// The host of the native build: no windows, real files and threads, and a record of every box
// and dialog that the engine showed, for the unit tests to read. Tests may derive from it (a
// fake clock, scripted answers) and install their instance in g_Host.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/host.h"

class HeadlessHost : public Host {
public:
    struct Box {
        std::string text, caption;
        uint32_t style;
        int owner;
    };

    uint32_t TimeMs() override;
    void SleepMs(uint32_t ms) override;
    HostLocalTime LocalTime() override;
    HostMemoryStatus MemoryStatus() override;
    int ShowMessageBox(const char* text, const char* caption, uint32_t style, int owner) override;
    void ErrorDialog(const char* text) override;
    bool TimerCaps(uint32_t* periodMin, uint32_t* periodMax) override;
    void TimerBeginPeriod(uint32_t period) override;
    void TimerEndPeriod(uint32_t period) override;
    FILE* OpenFile(const char* path, const char* mode) override;
    bool RemoveFile(const char* path) override;
    bool FlushFile(FILE* file) override;
    bool PutFileInPlace(const char* from, const char* to) override;
    bool CreateFolder(const char* path) override;
    bool RemoveFolder(const char* path) override;
    bool CopyFileOver(const char* from, const char* to) override;
    int PathKind(const char* path, uint64_t* size) override;
    // Records "Shell <file> <parameters>" (and " wait").
    void ShellStart(const char* file, const char* parameters, void* owner, bool wait) override;
    // The program of `associatedProgram`, for every file.
    void AssociatedProgram(const char* file, char* out) override;
    std::string associatedProgram;
    bool ProbeWritableFolder(const char* folder) override;
    void ListFiles(const char* folder, const char* suffix,
                   void (*found)(void* context, const char* name), void* context) override;
    void ListFolders(const char* folder, void (*found)(void* context, const char* name), void* context) override;
    HostThread* StartThread(uint32_t (*proc)(void* arg), void* arg, int idealProcessor) override;
    void JoinThreads(HostThread* const* threads, int count) override;
    HostEvent* MakeEvent(bool manualReset, bool signalled) override;
    void SetEvent(HostEvent* event) override;
    bool WaitEvent(HostEvent* event, uint32_t timeoutMs) override;
    void WaitEventAwake(HostEvent* event, uint32_t awakeMs) override;
    void CloseEvent(HostEvent* event) override;
    // `systemFolder` ("" for none), and the versions a test put into `fileVersions` by path.
    bool SystemFolder(char* out, uint32_t size) override;
    int FileVersion(const char* path, uint64_t* version) override;
    std::string systemFolder = "C:\\WINDOWS\\system32";
    std::map<std::string, uint64_t> fileVersions;
    // No system to describe.
    void DescribeSystem(void (*)(void*, const char*), void*) override {}

    // Translates an engine path ('\' separators) to a path of this system.
    static std::string NativePath(const char* path);

    std::mutex recordLock;
    std::vector<Box> boxes;                // every message box, in order
    std::vector<std::string> errorDialogs; // every error dialog's text, in order
    int offMainThread = 0;                 // the boxes and dialogs shown on another thread
    int boxAnswer = kBoxAnswerOk;          // what every message box answers
    // Timer services and the headless devices' requests (window, presentation, sound,
    // movies, fonts) in the order the engine made them, e.g. "TimerEndPeriod 1",
    // "ShowCursor 1", "PostClose", "Popup 30,40", "ReleaseDirectSound".
    std::vector<std::string> calls;
    void Record(std::string call);
    // Every file opened for writing from now on takes this many bytes and fails the writes
    // after them, as a full disk does; negative: no limit.
    int64_t writeLimit = -1;
    // Open files for writing that hit the limit.
    int writesRefused = 0;
};

// A headless host whose clock only moves when told, and whose Sleep advances it.
class FakeClockHost : public HeadlessHost {
public:
    uint32_t TimeMs() override { return now; }
    void SleepMs(uint32_t ms) override { now += ms; slept += ms; }
    uint32_t now = 0;
    uint64_t slept = 0;
};

// The process-wide headless host that g_Host points to unless a test installs another.
HeadlessHost& DefaultHeadlessHost();

// Adds `call` to the calls of g_Host when that is a headless host: the headless devices record
// into the same list as the host, so that tests see one order.
void RecordHeadlessCall(std::string call);
