/*
 * Gives the engine a host with no windows: time comes from the standard clocks, memory from
 * sysconf, and files, folders and threads go through POSIX and std::filesystem after NativePath
 * turns engine paths into native ones. Message boxes and error dialogs are recorded under
 * recordLock instead of being shown, and every box answers boxAnswer. Events are SpinEvent over a
 * condition-variable sleeper. g_Host points at a process-wide default instance until a test
 * installs its own. While writeLimit is not negative, each file opened for writing is wrapped with
 * fopencookie so that writes past the limit fail with ENOSPC, and writesRefused counts the files
 * that hit it.
 */
#include "engine/base/headless/headless_host.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/base/spin_event.h"
#include "engine/base/threads.h"

namespace {

// Has static storage, so g_Host below points at a live host before any code asks for it.
HeadlessHost g_DefaultHost;

}  // namespace

HeadlessHost& DefaultHeadlessHost() { return g_DefaultHost; }
Host* g_Host = &g_DefaultHost;

// Owns one std::thread; JoinThreads joins it and then deletes the HostThread, so each one must be
// joined exactly once.
struct HostThread {
    std::thread thread;
};

namespace {

// The sleeping half of an event.
class CondSleeper {
public:
    explicit CondSleeper(bool manualReset) : manualReset_(manualReset) {}
    // Sets the flag under the lock and notifies after releasing it. A manual-reset event wakes
    // every waiter because the flag stays set; an auto-reset event wakes one, because that waiter
    // clears the flag.
    void Wake() {
        {
            std::lock_guard<std::mutex> g(lock_);
            set_ = true;
        }
        if (manualReset_) changed_.notify_all();
        else changed_.notify_one();
    }
    // UINT32_MAX waits with no timeout. The predicate makes spurious wake-ups wait again.
    void Sleep(uint32_t timeoutMs) {
        std::unique_lock<std::mutex> g(lock_);
        if (timeoutMs == UINT32_MAX) changed_.wait(g, [this] { return set_; });
        else changed_.wait_for(g, std::chrono::milliseconds(timeoutMs), [this] { return set_; });
        // An auto-reset event consumes the signal here, so the next sleeper blocks again.
        if (!manualReset_) set_ = false;
    }
    static uint64_t NowMicroseconds() {
        using namespace std::chrono;
        return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
    }
    static void LetOthersRun() { std::this_thread::yield(); }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    const bool manualReset_;
    bool set_ = false;
};

}  // namespace

// SpinEvent over CondSleeper; its inherited constructor takes (manualReset, signalled), as
// MakeEvent passes them.
struct HostEvent : SpinEvent<CondSleeper> {
    using SpinEvent::SpinEvent;
};

uint32_t HeadlessHost::TimeMs() {
    using namespace std::chrono;
    // Milliseconds of the steady clock cut to 32 bits, so the value never goes back but wraps
    // about every 49.7 days (2^32 ms).
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void HeadlessHost::SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

HostLocalTime HeadlessHost::LocalTime() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    // localtime_r fills the caller's tm, so no static buffer is shared between threads.
    localtime_r(&t, &tm);
    HostLocalTime lt{};
    // tm counts years from 1900 and months from 0, so both are shifted to calendar values.
    lt.year = static_cast<uint16_t>(tm.tm_year + 1900);
    lt.month = static_cast<uint16_t>(tm.tm_mon + 1);
    lt.dayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    lt.day = static_cast<uint16_t>(tm.tm_mday);
    lt.hour = static_cast<uint16_t>(tm.tm_hour);
    lt.minute = static_cast<uint16_t>(tm.tm_min);
    lt.second = static_cast<uint16_t>(tm.tm_sec);
    lt.milliseconds = static_cast<uint16_t>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return lt;
}

HostMemoryStatus HeadlessHost::MemoryStatus() {
    long page = sysconf(_SC_PAGESIZE);
    long total = sysconf(_SC_PHYS_PAGES);
    long avail = sysconf(_SC_AVPHYS_PAGES);
    // If any sysconf query fails, the status comes back all zero.
    if (page <= 0 || total <= 0 || avail < 0) return HostMemoryStatus{};
    HostMemoryStatus m{};
    m.totalPhysical = static_cast<uint64_t>(total) * static_cast<uint64_t>(page);
    m.availablePhysical = static_cast<uint64_t>(avail) * static_cast<uint64_t>(page);
    // The used share of physical memory: 1000 pages in total with 250 available gives 100 - 25 =
    // 75.
    m.loadPercent = static_cast<uint32_t>(100 - static_cast<uint64_t>(avail) * 100 / static_cast<uint64_t>(total));
    return m;
}

namespace {

// A modal loop under the lock would repaint into the drawing it interrupted, or wait for ever for
// a main thread that waits for the lock.
void CheckNoPresentationLock() {
    if (PresentationLockHeld()) g_ThreadRuleBroken("a modal box under PresentationLock");
}

}  // namespace

int HeadlessHost::ShowMessageBox(const char* text, const char* caption, uint32_t style, int owner) {
    // Checked before recordLock is taken, so a broken rule is reported before anything is
    // recorded.
    CheckNoPresentationLock();
    std::lock_guard<std::mutex> g(recordLock);
    boxes.push_back(Box{text ? text : "", caption ? caption : "", style, owner});
    // Counts calls made off the main thread, so tests can see boxes raised from other threads.
    if (!OnMainThread()) ++offMainThread;
    return boxAnswer;
}

void HeadlessHost::ErrorDialog(const char* text) {
    CheckNoPresentationLock();
    std::lock_guard<std::mutex> g(recordLock);
    errorDialogs.emplace_back(text ? text : "");
    if (!OnMainThread()) ++offMainThread;
}

void HeadlessHost::Record(std::string call) {
    std::lock_guard<std::mutex> g(recordLock);
    calls.push_back(std::move(call));
}

void RecordHeadlessCall(std::string call) {
    // When g_Host is some other kind of Host, the cast yields null and the call is dropped; test
    // subclasses such as FakeClockHost still record.
    if (auto* host = dynamic_cast<HeadlessHost*>(g_Host)) host->Record(std::move(call));
}

bool HeadlessHost::TimerCaps(uint32_t* periodMin, uint32_t* periodMax) {
    *periodMin = 1;
    *periodMax = 1000000;
    return true;
}

void HeadlessHost::TimerBeginPeriod(uint32_t period) { Record("TimerBeginPeriod " + std::to_string(period)); }

void HeadlessHost::TimerEndPeriod(uint32_t period) { Record("TimerEndPeriod " + std::to_string(period)); }

bool HeadlessHost::ProbeWritableFolder(const char* folder) {
    std::string pattern = NativePath(folder);
    if (pattern.empty()) pattern.push_back('.');  // not a literal: false -Wrestrict of GCC 12 at -O3
    pattern += "/vk_XXXXXX";
    // mkstemp replaces XXXXXX with a unique name and creates the file. If creating and then
    // removing it works, the folder counts as writable.
    int fd = mkstemp(pattern.data());
    if (fd < 0) return false;
    close(fd);
    std::remove(pattern.c_str());
    return true;
}

std::string HeadlessHost::NativePath(const char* path) {
    // Null gives "". Only separators change: "save\\slot.dat" becomes "save/slot.dat".
    std::string p(path ? path : "");
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// "" names the current directory.
std::string NativeFolder(const char* folder) {
    return folder && *folder ? HeadlessHost::NativePath(folder) : std::string(".");
}

namespace {

// A file that takes a limited number of bytes, for tests of what a full disk or a write cut
// short leaves behind.
struct LimitedFile {
    FILE* file;
    // Bytes this file may still take.
    int64_t left;
    int* refused;
    // Keeps a file from being counted in writesRefused more than once.
    bool counted = false;
};

ssize_t LimitedWrite(void* cookie, const char* data, size_t size) {
    auto* f = static_cast<LimitedFile*>(cookie);
    size_t n = size;
    // Writes are cut to what is left. With a limit of 10, writes of 6 and 6 store 6 and then 4;
    // the next write stores nothing and returns -1 with ENOSPC.
    if (static_cast<int64_t>(n) > f->left) n = static_cast<size_t>(f->left);
    if (n == 0 && size != 0) {
        if (!f->counted) ++*f->refused;
        f->counted = true;
        errno = ENOSPC;
        return -1;
    }
    size_t written = std::fwrite(data, 1, n, f->file);
    f->left -= static_cast<int64_t>(written);
    return static_cast<ssize_t>(written);
}

ssize_t LimitedRead(void* cookie, char* data, size_t size) {
    return static_cast<ssize_t>(std::fread(data, 1, size, static_cast<LimitedFile*>(cookie)->file));
}

int LimitedSeek(void* cookie, off64_t* offset, int whence) {
    FILE* file = static_cast<LimitedFile*>(cookie)->file;
    // Seeks the real file and reports its new position back through offset.
    if (fseeko(file, *offset, whence) != 0) return -1;
    *offset = ftello(file);
    return 0;
}

int LimitedClose(void* cookie) {
    // Closes the real file and frees the cookie created in OpenFile.
    auto* f = static_cast<LimitedFile*>(cookie);
    int r = std::fclose(f->file);
    delete f;
    return r;
}

}  // namespace

FILE* HeadlessHost::OpenFile(const char* path, const char* mode) {
    FILE* file = std::fopen(NativePath(path).c_str(), mode);
    // Only modes containing w, a or + count as writing; read-only files are never wrapped.
    const bool writes = std::strpbrk(mode, "wa+") != nullptr;
    if (!file || writeLimit < 0 || !writes) return file;
    // The limit is copied at open time, so changing writeLimit later does not affect files already
    // open.
    auto* limited = new LimitedFile{file, writeLimit, &writesRefused};
    FILE* wrapped = fopencookie(limited, mode, {LimitedRead, LimitedWrite, LimitedSeek, LimitedClose});
    // If wrapping fails, the real file is closed and null is returned.
    if (!wrapped) {
        std::fclose(file);
        delete limited;
    }
    return wrapped;
}

bool HeadlessHost::RemoveFile(const char* path) { return std::remove(NativePath(path).c_str()) == 0; }

bool HeadlessHost::FlushFile(FILE* file) {
    // A failed flush, or an error flag left by an earlier write, makes the flush fail before fsync
    // runs.
    if (std::fflush(file) != 0 || std::ferror(file)) return false;
    const int fd = fileno(file);
    return fd < 0 || fsync(fd) == 0;  // a limited test file has no descriptor
}

bool HeadlessHost::PutFileInPlace(const char* from, const char* to) {
    // On POSIX, rename replaces an existing target in one step.
    return std::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool HeadlessHost::RemoveFolder(const char* path) { return rmdir(NativePath(path).c_str()) == 0; }

bool HeadlessHost::CopyFileOver(const char* from, const char* to) {
    std::error_code ec;
    // The error_code overload reports failure as false instead of throwing.
    return std::filesystem::copy_file(NativePath(from), NativePath(to),
                                      std::filesystem::copy_options::overwrite_existing, ec);
}

int HeadlessHost::PathKind(const char* path, uint64_t* size) {
    struct stat st {};
    if (stat(NativePath(path).c_str(), &st) != 0) return kPathNone;
    if (S_ISDIR(st.st_mode)) return kPathFolder;
    // Size is written only for files, and only when a pointer is given; stat follows symbolic
    // links.
    if (size) *size = static_cast<uint64_t>(st.st_size);
    return kPathFile;
}

void HeadlessHost::ShellStart(const char* file, const char* parameters, void*, bool wait) {
    // Nothing is started; the request is only recorded for tests.
    Record(std::string("Shell ") + file + " " + parameters + (wait ? " wait" : ""));
}

bool HeadlessHost::SystemFolder(char* out, uint32_t size) {
    // There must be room for the terminator: the default path has 19 characters, so size must be
    // at least 20.
    if (systemFolder.empty() || systemFolder.size() >= size) return false;
    std::memcpy(out, systemFolder.c_str(), systemFolder.size() + 1);
    return true;
}

int HeadlessHost::FileVersion(const char* path, uint64_t* version) {
    // Exact string match on the path as passed.
    const auto it = fileVersions.find(path);
    if (it == fileVersions.end()) return kFileVersionNone;
    *version = it->second;
    return kFileVersionRead;
}

void HeadlessHost::AssociatedProgram(const char*, char* out) {
    // snprintf cuts a longer program name to fit kHostProgramSize.
    std::snprintf(out, kHostProgramSize, "%s", associatedProgram.c_str());
}

bool HeadlessHost::CreateFolder(const char* path) {
    std::string native = NativePath(path);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    return mkdir(native.c_str(), 0777) == 0;
}

void HeadlessHost::ListFiles(const char* folder, const char* suffix,
                             void (*found)(void* context, const char* name), void* context) {
    std::error_code ec;
    const std::string dir = NativeFolder(folder);
    std::filesystem::directory_iterator it(dir, ec), end;
    std::string suf(suffix ? suffix : "");
    // Any iteration error ends the listing silently. Names arrive in whatever order the directory
    // gives them.
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string name = it->path().filename().string();
        if (name.size() < suf.size()) continue;
        bool match = true;
        for (size_t i = 0; i < suf.size(); ++i) {
            // Compares the name's tail with the suffix, ASCII case-insensitively, so ".txt"
            // matches "Notes.TXT".
            char a = name[name.size() - suf.size() + i], b = suf[i];
            if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
            if (a != b) { match = false; break; }
        }
        if (match) found(context, name.c_str());
    }
}

void HeadlessHost::ListFolders(const char* folder, void (*found)(void* context, const char* name), void* context) {
    std::error_code ec;
    const std::string dir = NativeFolder(folder);
    std::filesystem::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) found(context, it->path().filename().string().c_str());
}

HostThread* HeadlessHost::StartThread(uint32_t (*proc)(void* arg), void* arg, int) {
    auto* t = new HostThread;
    // The processor hint is ignored and proc's return value is dropped.
    t->thread = std::thread([proc, arg] { proc(arg); });
    return t;
}

void HeadlessHost::JoinThreads(HostThread* const* threads, int count) {
    for (int i = 0; i < count; ++i) {
        // Null entries are skipped, so callers may pass slots that never got a thread.
        if (!threads[i]) continue;
        threads[i]->thread.join();
        delete threads[i];
    }
}

HostEvent* HeadlessHost::MakeEvent(bool manualReset, bool signalled) { return new HostEvent(manualReset, signalled); }

void HeadlessHost::SetEvent(HostEvent* e) { e->Set(); }

bool HeadlessHost::WaitEvent(HostEvent* e, uint32_t timeoutMs) { return e->Wait(timeoutMs); }
// Waits with no timeout, passing awakeMs to SpinEvent as microseconds; the 64-bit product cannot
// overflow, e.g. 5000 ms gives 5,000,000.
void HeadlessHost::WaitEventAwake(HostEvent* e, uint32_t awakeMs) { e->Wait(UINT32_MAX, uint64_t{awakeMs} * 1000); }

void HeadlessHost::CloseEvent(HostEvent* e) { delete e; }
