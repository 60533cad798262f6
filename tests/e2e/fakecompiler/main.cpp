// A stand-in for the script compiler, for tests: it hands the files of a folder to the engine
// through the two shared-memory blocks and reports a project folder, as the compiler does.
//
// Installed as system\VKCom\VKCom.exe of a test game folder, it reads VKCom.ini beside itself:
//   files=<folder>      every file below it is handed over, named by its path there ('\')
//   project=<folder>    the project folder it reports
//   result=<n>          the result byte (1: the compilation succeeded)
//   behaviour=normal | exit-before-ready | empty-block
//   marker=<file>       written as soon as it starts, so that a test sees it ran
// Relative folders are taken from the folder of the ini file. Lines are UTF-8.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/compiler_bridge.h"
#include "engine/data/formats.h"

namespace {


// Converts UTF-8 to UTF-16 in two calls. The first call, with length -1, returns the size
// including the terminator, so the string gets n-1 characters. The second call writes all n, and
// the last lands in the slot std::wstring keeps for its terminator. For "ab", n is 3 and w holds
// 2. A failed conversion gives n = 0 and an empty string.
std::wstring Widen(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, w.data(), n);
    return w;
}

// Works like Widen but converts to code page 932 (Shift-JIS), the encoding the names and the
// project folder are handed over in.
std::string ToSjis(const std::wstring& wide) {
    int n = WideCharToMultiByte(932, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(932, 0, wide.c_str(), -1, s.data(), n, nullptr, nullptr);
    return s;
}

// Keeps the trailing separator so that callers can append names directly. If the path has no
// separator, npos + 1 wraps to 0 and the result is empty.
std::wstring OwnFolder() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

// A path counts as absolute when it has a drive colon or starts with a UNC "\\". Otherwise it is
// appended to base. For example, "pack" with base "C:\g\" becomes "C:\g\pack".
std::wstring Resolve(const std::wstring& folder, const std::wstring& base) {
    bool absolute = folder.size() >= 2 && (folder[1] == L':' || (folder[0] == L'\\' && folder[1] == L'\\'));
    return absolute ? folder : base + folder;
}

// Empty folders mean that no files are handed over, no project folder is reported and no marker is
// written.
struct Config {
    std::wstring files, project, marker;
    uint8_t result = 1;
    std::string behaviour = "normal";
};

// A missing ini file yields the defaults. Keys are matched exactly, untrimmed, so "files = x" is
// ignored. Unknown keys are skipped, and a later line overrides an earlier one.
Config ReadConfig() {
    Config c;
    const std::wstring base = OwnFolder();
    HANDLE f = CreateFileW((base + L"VKCom.ini").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return c;
    std::string text;
    char buffer[4096];
    DWORD got;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got) text.append(buffer, got);
    CloseHandle(f);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        size_t eq = line.find('=');
        // The '=' test runs first, so line[0] is only read on a line that is not empty.
        if (eq == std::string::npos || line[0] == '#') continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "files") c.files = Resolve(Widen(value), base);
        else if (key == "project") c.project = Resolve(Widen(value), base);
        else if (key == "result") c.result = static_cast<uint8_t>(atoi(value.c_str()));
        else if (key == "behaviour") c.behaviour = value;
        else if (key == "marker") c.marker = Resolve(Widen(value), base);
    }
    return c;
}

struct File {
    std::string name;  // Shift-JIS, '\' separators, below the files folder
    std::vector<uint8_t> data;
};

// Walks the tree depth-first and builds each relative name in prefix. A file at folder\a\b.txt is
// named "a\b.txt". Files that cannot be opened are skipped, and the order is whatever
// FindNextFileW returns.
void Collect(const std::wstring& folder, const std::wstring& prefix, std::vector<File>* files) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            Collect(folder + L"\\" + name, prefix + name + L"\\", files);
            continue;
        }
        File file{ToSjis(prefix + name), {}};
        HANDLE in = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (in == INVALID_HANDLE_VALUE) continue;
        uint8_t buffer[65536];
        DWORD got;
        while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got) file.data.insert(file.data.end(), buffer, buffer + got);
        CloseHandle(in);
        files->push_back(std::move(file));
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

// The barrier comes before the volatile store, so earlier writes are visible before the flag the
// other process polls.
void PutU32(uint8_t* p, uint32_t v) {
    MemoryBarrier();
    *reinterpret_cast<volatile uint32_t*>(p) = v;
}

// The volatile read makes each poll re-read the shared memory instead of a cached value.
uint32_t GetU32(const uint8_t* p) {
    MemoryBarrier();
    return *reinterpret_cast<const volatile uint32_t*>(p);
}

// Only opens a mapping that already exists and returns null if there is none. The handle is
// returned so the caller can close it.
uint8_t* MapNamed(const wchar_t* name, uint32_t size, HANDLE* handle) {
    *handle = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
    if (!*handle) return nullptr;
    return static_cast<uint8_t*>(MapViewOfFile(*handle, FILE_MAP_ALL_ACCESS, 0, 0, size));
}

}  // namespace

// The exit codes are 2 for a command line other than exactly "vk", 3 for no handshake mapping, 4
// for a version mismatch, 5 for no acknowledgement, 6 for no file block and 0 otherwise. The
// marker is written before any of these checks.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    if (!commandLine || std::strcmp(commandLine, "vk") != 0) return 2;
    const Config config = ReadConfig();
    if (!config.marker.empty()) {
        HANDLE m = CreateFileW(config.marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (m != INVALID_HANDLE_VALUE) CloseHandle(m);
    }

    HANDLE handshakeMapping;
    uint8_t* handshake = MapNamed(Widen(kHandshakeMappingName).c_str(), kHandshakeSize, &handshakeMapping);
    if (!handshake) return 3;
    if (GetU32(handshake + kHandshakeVersion) != kDataVersion) return 4;
    // Exits after the version check without setting the ready flag.
    if (config.behaviour == "exit-before-ready") return 0;

    std::vector<File> files;
    if (config.behaviour != "empty-block" && !config.files.empty()) Collect(config.files, L"", &files);
    uint32_t blockSize = 0;
    // Each file takes 4 bytes of name length, the name with its terminator, 4 bytes of size and
    // then the data. A 7-byte name with 10 bytes of data takes 4 + 8 + 4 + 10 = 26 bytes.
    for (const File& f : files) blockSize += 4 + static_cast<uint32_t>(f.name.size()) + 1 + 4 + static_cast<uint32_t>(f.data.size());
    PutU32(handshake + kHandshakeFileCount, static_cast<uint32_t>(files.size()));
    PutU32(handshake + kHandshakeBlockSize, blockSize);
    // Ready is written last, so the count and size are already in place when the engine sees it.
    PutU32(handshake + kHandshakeReady, 1);

    // Each 10 ms sleep adds 10 to waited, and the loop gives up once waited passes 30000.
    for (int waited = 0; GetU32(handshake + kHandshakeAck) != 1; waited += 10) {
        if (waited > 30000) return 5;
        Sleep(10);
    }
    HANDLE blockMapping;
    // Maps at least 16 bytes even when the block is empty.
    uint8_t* block = MapNamed(Widen(kFileBlockMappingName).c_str(), blockSize ? blockSize : 16, &blockMapping);
    if (!block) return 6;
    uint8_t* p = block;
    for (const File& f : files) {
        uint32_t nameLength = static_cast<uint32_t>(f.name.size()) + 1;
        std::memcpy(p, &nameLength, 4);
        std::memcpy(p + 4, f.name.c_str(), nameLength);
        p += 4 + nameLength;
        uint32_t size = static_cast<uint32_t>(f.data.size());
        std::memcpy(p, &size, 4);
        if (size) std::memcpy(p + 4, f.data.data(), size);
        p += 4 + size;
    }
    handshake[kHandshakeResult] = config.result;
    std::string folder = ToSjis(config.project);
    if (!folder.empty()) {
        // Truncates the folder to leave room for its terminator. An empty project leaves the field
        // untouched.
        folder.resize(std::min<size_t>(folder.size(), kHandshakeFolderSize - 1));
        std::memcpy(handshake + kHandshakeFolder, folder.c_str(), folder.size() + 1);
    }
    UnmapViewOfFile(block);
    CloseHandle(blockMapping);
    UnmapViewOfFile(handshake);
    CloseHandle(handshakeMapping);
    return 0;
}
