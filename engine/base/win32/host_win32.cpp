// The Win32 host: Shift-JIS at the interface, UTF-16 W calls to the system.
#include <windows.h>
#include <mmsystem.h>
#include <io.h>
#include <shellapi.h>
#include <winver.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>

#include "display/window/engine_window.h"
#include "engine/base/host.h"
#include "engine/base/spin_event.h"
#include "engine/base/threads.h"
#include "engine/base/win32/error_dialog.h"
#include "engine/base/win32/text_win32.h"
#include "program/win32/system_report.h"

namespace {

// Heap block carrying the thread procedure and its argument to the new thread.
struct ThreadStart {
    uint32_t (*proc)(void*);
    void* arg;
};

// Copies the block and frees it before running the procedure, so the allocation never outlives the
// start. The thread's exit code is the procedure's result.
DWORD WINAPI ThreadEntry(void* p) {
    ThreadStart s = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    return s.proc(s.arg);
}

// The sleeping half of an event: a condition variable, which unlike a kernel event needs no
// round trip to the wine server under Wine (it sleeps on a futex there).
class CondSleeper {
public:
    explicit CondSleeper(bool manualReset) : manualReset_(manualReset) {}
    // set_ is written under the lock, and Sleep tests it under the same lock, so a Wake that comes
    // before the sleeper waits is not lost. A manual-reset event wakes every sleeper, an
    // auto-reset one wakes a single sleeper.
    void Wake() {
        AcquireSRWLockExclusive(&lock_);
        set_ = true;
        ReleaseSRWLockExclusive(&lock_);
        if (manualReset_) WakeAllConditionVariable(&changed_);
        else WakeConditionVariable(&changed_);
    }
    // One wait: after a wake-up of the system's own the event's loop waits again.
    void Sleep(uint32_t timeoutMs) {
        AcquireSRWLockExclusive(&lock_);
        // Waits only if not already set, and at most once: a timeout or a spurious wake-up returns
        // here, and SpinEvent's loop takes the signal again itself.
        if (!set_) SleepConditionVariableSRW(&changed_, &lock_, timeoutMs == UINT32_MAX ? INFINITE : timeoutMs, 0);
        if (!manualReset_) set_ = false;
        ReleaseSRWLockExclusive(&lock_);
    }
    static uint64_t NowMicroseconds() {
        static const uint64_t perSecond = [] {
            LARGE_INTEGER f;
            QueryPerformanceFrequency(&f);
            return static_cast<uint64_t>(f.QuadPart);
        }();
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        const uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
        // Splits whole seconds from the remainder so that ticks * 1000000 cannot overflow. With
        // 10,000,000 ticks a second and 25,000,003 ticks, this gives 2 * 1000000 + 5,000,003 *
        // 1000000 / 10,000,000 = 2,500,000.
        return ticks / perSecond * 1000000 + ticks % perSecond * 1000000 / perSecond;
    }
    static void LetOthersRun() { SwitchToThread(); }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
    const bool manualReset_;
    bool set_ = false;
};

}  // namespace

// The named event type that the Host interface hands out; it is SpinEvent over CondSleeper
// unchanged.
struct HostEvent : SpinEvent<CondSleeper> {
    using SpinEvent::SpinEvent;
};

namespace {

// Each call converts its Shift-JIS strings to UTF-16 with SjisToWide and calls the wide Win32
// function.
class Win32Host final : public Host {
public:
    uint32_t TimeMs() override { return timeGetTime(); }
    void SleepMs(uint32_t ms) override { ::Sleep(ms); }
    HostLocalTime LocalTime() override {
        SYSTEMTIME st;
        GetLocalTime(&st);
        return HostLocalTime{st.wYear, st.wMonth, st.wDayOfWeek, st.wDay, st.wHour, st.wMinute, st.wSecond,
                             st.wMilliseconds};
    }
    HostMemoryStatus MemoryStatus() override {
        MEMORYSTATUSEX m{};
        m.dwLength = sizeof m;
        // On failure every figure is zero.
        if (!GlobalMemoryStatusEx(&m)) return HostMemoryStatus{};
        return HostMemoryStatus{m.ullTotalPhys, m.ullAvailPhys, m.dwMemoryLoad};
    }
    int ShowMessageBox(const char* text, const char* caption, uint32_t style, int owner) override {
        std::wstring t = SjisToWide(text), c = SjisToWide(caption ? caption : "");
        // Owned only on the main thread: another thread's box would have the main thread disable
        // and activate its owner while it waits for this one (ShowModalBox).
        const WindowRecord* main = owner == kBoxOwnerMain && OnMainThread() ? g_WindowRecords[0] : nullptr;
        HWND window = main ? static_cast<HWND>(main->hwnd) : nullptr;
        // A null caption is passed on as null rather than as the converted empty string.
        return MessageBoxW(window, t.c_str(), caption ? c.c_str() : nullptr, style);
    }
    // The dialog reads the kept text, title, debug mode and script position from the engine.
    void ErrorDialog(const char*) override { RunErrorDialog(); }
    bool TimerCaps(uint32_t* periodMin, uint32_t* periodMax) override {
        TIMECAPS caps{};
        // On failure the outputs are left untouched.
        if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) return false;
        *periodMin = caps.wPeriodMin;
        *periodMax = caps.wPeriodMax;
        return true;
    }
    void TimerBeginPeriod(uint32_t period) override { timeBeginPeriod(period); }
    void TimerEndPeriod(uint32_t period) override { timeEndPeriod(period); }
    bool ProbeWritableFolder(const char* folder) override {
        // GetTempFileName creates a new file of a free name, so nothing the game or the user
        // keeps in the folder is opened, truncated or removed.
        wchar_t name[MAX_PATH + 16];
        std::wstring dir = SjisToWide(folder && *folder ? folder : ".");
        // A null or empty folder probes the current folder; only the file's creation matters, so
        // the delete's result is ignored.
        if (GetTempFileNameW(dir.c_str(), L"vk", 0, name) == 0) return false;
        DeleteFileW(name);
        return true;
    }
    FILE* OpenFile(const char* path, const char* mode) override {
        // The mode is widened too, since _wfopen takes a wide mode.
        return _wfopen(SjisToWide(path).c_str(), SjisToWide(mode).c_str());
    }
    bool RemoveFile(const char* path) override { return DeleteFileW(SjisToWide(path).c_str()) != 0; }
    bool FlushFile(FILE* file) override {
        // First moves the C library's buffer to the system and checks the stream's error flag;
        // only then is the system's cache written to disk.
        if (std::fflush(file) != 0 || std::ferror(file)) return false;
        const intptr_t handle = _get_osfhandle(_fileno(file));
        if (handle == -1) return false;
        return FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
    }
    bool PutFileInPlace(const char* from, const char* to) override {
        // Replaces an existing target, and with write-through returns only once the move has
        // reached the disk.
        return MoveFileExW(SjisToWide(from).c_str(), SjisToWide(to).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }
    bool CreateFolder(const char* path) override { return CreateDirectoryW(SjisToWide(path).c_str(), nullptr) != 0; }
    bool RemoveFolder(const char* path) override { return RemoveDirectoryW(SjisToWide(path).c_str()) != 0; }
    bool CopyFileOver(const char* from, const char* to) override {
        // FALSE lets the copy overwrite an existing target.
        return CopyFileW(SjisToWide(from).c_str(), SjisToWide(to).c_str(), FALSE) != 0;
    }
    int PathKind(const char* path, uint64_t* size) override {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(SjisToWide(path).c_str(), GetFileExInfoStandard, &data)) return kPathNone;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return kPathFolder;
        // Joins the high and low 32-bit halves; the size is set only for files and only when the
        // caller gave a place for it.
        if (size) *size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
        return kPathFile;
    }
    void ShellStart(const char* file, const char* parameters, void* owner, bool wait) override {
        const std::wstring f = SjisToWide(file), p = SjisToWide(parameters);
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.hwnd = static_cast<HWND>(owner);
        info.lpFile = f.c_str();
        info.lpParameters = p.c_str();
        info.nShow = SW_SHOWNORMAL;
        const bool started = ShellExecuteExW(&info) != 0;
        // An hInstApp above 32 means the shell succeeded. The process handle can still be null
        // when no new process was made, and then there is nothing to wait on.
        if (started && wait && reinterpret_cast<INT_PTR>(info.hInstApp) > 32 && info.hProcess)
            WaitForSingleObject(info.hProcess, INFINITE);
        if (started && info.hProcess) CloseHandle(info.hProcess);
    }
    // With no associated program the buffer stays zero, its first character becomes a space that
    // is then dropped, and out receives "".
    void AssociatedProgram(const char* file, char* out) override {
        // A program path with spaces comes back cut at its first space; the first terminator
        // is put back as a space, and a space left at the end goes.
        wchar_t found[kHostProgramSize] = {};
        FindExecutableW(SjisToWide(file).c_str(), nullptr, found);
        for (wchar_t& c : found)
            if (c == 0) {
                c = L' ';
                break;
            }
        // Ensures a terminator even when the restored space took the last one, e.g. "C:\x.exe"
        // becomes "C:\x.exe " and the trailing space is then removed.
        found[kHostProgramSize - 1] = 0;
        std::wstring path(found);
        if (!path.empty() && path.back() == L' ') path.pop_back();
        // Cut to kHostProgramSize bytes including the NUL.
        std::snprintf(out, kHostProgramSize, "%s", WideToSjis(path.c_str()).c_str());
    }
    void ListFiles(const char* folder, const char* suffix, void (*found)(void*, const char*), void* context) override {
        std::string suf(suffix ? suffix : "");
        ForEachEntry(folder, [&](const WIN32_FIND_DATAW& fd) {
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
            // A name with no exact Shift-JIS form cannot be opened by the engine: not ours.
            std::string name;
            if (!WideToSjisExact(fd.cFileName, &name)) return;
            // The suffix is compared case-insensitively against the name's end; a null suffix
            // matches every file.
            if (name.size() < suf.size()) return;
            if (_stricmp(name.c_str() + name.size() - suf.size(), suf.c_str()) != 0) return;
            found(context, name.c_str());
        });
    }
    void ListFolders(const char* folder, void (*found)(void*, const char*), void* context) override {
        ForEachEntry(folder, [&](const WIN32_FIND_DATAW& fd) {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return;
            // The . and .. entries are skipped; ListFiles needs no such test since it drops every
            // folder.
            if (!wcscmp(fd.cFileName, L".") || !wcscmp(fd.cFileName, L"..")) return;
            std::string name;
            if (WideToSjisExact(fd.cFileName, &name)) found(context, name.c_str());
        });
    }
    HostThread* StartThread(uint32_t (*proc)(void*), void* arg, int idealProcessor) override {
        auto* s = new ThreadStart{proc, arg};
        HANDLE h = CreateThread(nullptr, 0, ThreadEntry, s, 0, nullptr);
        if (!h) {
            delete s;
            return nullptr;
        }
        // A negative ideal processor leaves the choice to the system.
        if (idealProcessor >= 0) SetThreadIdealProcessor(h, static_cast<DWORD>(idealProcessor));
        // The thread handle itself is the HostThread; JoinThreads closes it.
        return reinterpret_cast<HostThread*>(h);
    }
    void JoinThreads(HostThread* const* threads, int count) override {
        for (int i = 0; i < count; ++i) {
            // Null entries (threads that failed to start) are skipped. Threads are waited for in
            // order and each handle is closed, so a thread can be joined only once.
            if (!threads[i]) continue;
            HANDLE h = reinterpret_cast<HANDLE>(threads[i]);
            WaitForSingleObject(h, INFINITE);
            CloseHandle(h);
        }
    }
    HostEvent* MakeEvent(bool manualReset, bool signalled) override {
        return new HostEvent(manualReset, signalled);
    }
    void SetEvent(HostEvent* e) override { e->Set(); }
    // Spins for the default kEventSpinMicroseconds before sleeping.
    bool WaitEvent(HostEvent* e, uint32_t timeoutMs) override { return e->Wait(timeoutMs); }
    // Waits without limit, but stays awake for awakeMs milliseconds before it sleeps.
    void WaitEventAwake(HostEvent* e, uint32_t awakeMs) override { e->Wait(UINT32_MAX, uint64_t{awakeMs} * 1000); }
    void CloseEvent(HostEvent* e) override { delete e; }
    bool SystemFolder(char* out, uint32_t size) override {
        wchar_t folder[MAX_PATH];
        const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
        // A result of MAX_PATH or more is the size the buffer would have needed.
        if (n == 0 || n >= MAX_PATH) return false;
        const std::string sjis = WideToSjis(folder);
        // Needs room for the NUL: the copy is size() + 1 bytes.
        if (sjis.empty() || sjis.size() >= size) return false;
        std::memcpy(out, sjis.c_str(), sjis.size() + 1);
        return true;
    }
    int FileVersion(const char* path, uint64_t* version) override {
        const std::wstring wide = SjisToWide(path);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
        if (size == 0) return kFileVersionNone;
        std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
        if (!block) return kFileVersionNoMemory;
        VS_FIXEDFILEINFO* info = nullptr;
        UINT length = 0;
        // Reads the root block "\\", which holds the fixed file information; a block shorter than
        // that structure counts as no version.
        if (!GetFileVersionInfoW(wide.c_str(), 0, size, block.get()) ||
            !VerQueryValueW(block.get(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
            length < sizeof(VS_FIXEDFILEINFO))
            return kFileVersionNone;
        *version = static_cast<uint64_t>(info->dwFileVersionMS) << 32 | info->dwFileVersionLS;
        return kFileVersionRead;
    }
    void DescribeSystem(void (*line)(void*, const char*), void* context) override {
        DescribeSystemWin32(line, context);
    }

private:
    template <class F>
    static void ForEachEntry(const char* folder, F each) {
        // An empty folder gives the pattern "*", meaning the current folder.
        std::wstring pattern = SjisToWide(folder);
        if (!pattern.empty()) pattern += L"\\";
        pattern += L"*";
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
        // A missing or unreadable folder calls `each` for nothing. Otherwise every entry, . and ..
        // included, reaches `each`.
        if (h == INVALID_HANDLE_VALUE) return;
        do each(fd);
        while (FindNextFileW(h, &fd));
        FindClose(h);
    }
};

Win32Host g_Win32Host;

}  // namespace

// The host is a single static instance, reachable through g_Host from static initialisation on.
Host* g_Host = &g_Win32Host;
