// Starting the external compiler and receiving its files through two named mappings.
#include <windows.h>

#include <cstring>

#include "engine/base/errors.h"
#include "engine/base/run_state.h"
#include "engine/base/win32/text_win32.h"
#include "engine/data/compiler_bridge.h"
#include "program/engine_tables.h"

namespace {

// Owns a named mapping backed by the paging file, together with its view; the destructor releases
// whatever Create obtained, even after a half-failed Create, on every return path.
struct Mapping {
    HANDLE handle = nullptr;
    uint8_t* view = nullptr;
    ~Mapping() {
        if (view) UnmapViewOfFile(view);
        if (handle) CloseHandle(handle);
    }
    bool Create(const char* name, uint32_t size) {
        handle = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, SjisToWide(name).c_str());
        if (!handle) return false;
        view = static_cast<uint8_t*>(MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, size));
        if (!view) return false;
        // Zeroed so that the flags the compiler sets read 0 until it writes them.
        std::memset(view, 0, size);
        return true;
    }
};

struct Process {
    PROCESS_INFORMATION info{};
    ~Process() {
        if (info.hThread) CloseHandle(info.hThread);
        if (info.hProcess) CloseHandle(info.hProcess);
    }
    // A failed exit-code query counts as not running, which ends the waits below.
    bool Running() const {
        DWORD code = 0;
        return GetExitCodeProcess(info.hProcess, &code) && code == STILL_ACTIVE;
    }
};

// The compiler writes these while we poll them.
uint32_t ReadShared(const uint8_t* p) {
    // The barrier keeps each poll from reusing an earlier read.
    MemoryBarrier();
    return *reinterpret_cast<const volatile uint32_t*>(p);
}

void ShowLinkFailed() { ShowEndingBox(kCompilerLinkFailedText, nullptr, kBoxSystemModal); }

}  // namespace

// Returns -1 when a mapping fails or the compiler's output is refused. Returns 1 when the compiler
// cannot start, stops before it signals ready, leaves a nonzero result, or the project folder
// cannot be entered; otherwise 0. The handshake mapping must exist before the compiler starts, and
// the block mapping is sized from what the compiler writes.
int32_t LaunchScriptCompiler() {
    Mapping handshake;
    if (!handshake.Create(kHandshakeMappingName, kHandshakeSize)) {
        ShowLinkFailed();
        return -1;
    }
    PrepareCompilerHandshake(handshake.view);

    STARTUPINFOW startup{};
    GetStartupInfoW(&startup);
    startup.dwFlags |= STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    // The program is named apart from its command line, so that a folder with spaces in its name
    // can never turn the command line into another program.
    std::wstring application = SjisToWide(kCompilerPath);
    std::wstring commandLine = SjisToWide(kCompilerCommandLine);
    Process compiler;
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                        nullptr, nullptr, &startup, &compiler.info)) {
        ShowEndingBox(kCompilerStartFailedText, nullptr, kBoxSystemModal);
        return 1;
    }
    Sleep(10);
    InitEngineTables();  // overlaps with the compilation

    for (;;) {
        if (!compiler.Running()) return 1;
        if (ReadShared(handshake.view + kHandshakeReady) == 1) break;
        Sleep(10);
    }

    uint32_t blockSize = ReadShared(handshake.view + kHandshakeBlockSize);
    // A zero size is raised to 16 because a mapping backed by the paging file cannot be created
    // with size 0.
    if (!blockSize) blockSize = 16;
    Mapping block;
    if (!block.Create(kFileBlockMappingName, blockSize)) {
        ShowLinkFailed();
        return -1;
    }
    // Ensures the block mapping exists before the compiler can see the acknowledgement.
    MemoryBarrier();
    *reinterpret_cast<volatile uint32_t*>(handshake.view + kHandshakeAck) = 1;

    while (compiler.Running()) Sleep(10);

    // Both views are still mapped here, and the compiler has exited, so its writes are complete.
    int32_t result = AcceptCompilerOutput(handshake.view, block.view, blockSize);
    if (result < 0) {
        ShowLinkFailed();
        return -1;
    }
    if (result != 0) return 1;
    if (!SetCurrentDirectoryW(SjisToWide(g_ProjectFolder).c_str())) {
        ShowLinkFailed();
        return 1;
    }
    return 0;
}
