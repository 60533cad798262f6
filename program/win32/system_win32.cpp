#include "program/win32/system_win32.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <string>

#include "display/window/screen.h"
#include "engine/base/sjis.h"
#include "engine/base/win32/text_win32.h"
#include "program/startup.h"

namespace {

// Copies Shift-JIS text into a host-path buffer; false when it does not fit whole (a cut path
// would name another file).
bool StoreHostPath(char (&out)[kHostPathSize], const std::string& text) {
    if (text.size() >= kHostPathSize) {
        out[0] = 0;
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

void StoreSpecialFolder(char (&out)[kHostPathSize], int csidl) {
    wchar_t path[MAX_PATH + 1] = {};
    if (SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE)) StoreHostPath(out, WideToSjis(path));
    else out[0] = 0;
}

bool QueryVersion(OSVERSIONINFOW* info) {
    std::memset(info, 0, sizeof *info);
    info->dwOSVersionInfoSize = sizeof *info;
    return GetVersionExW(info) != 0;
}

}  // namespace

bool InitHostPaths() {
    // The wide path and an explicit conversion keep the path right whatever the system's
    // code page is.
    wchar_t path[32768];
    DWORD n = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    if (n == 0 || n >= sizeof path / sizeof path[0]) return false;
    // The folder derived from a cut path would be another folder.
    if (!StoreHostPath(g_ExePath, WideToSjis(path))) return false;
    DeriveHostPaths();
    StoreSpecialFolder(g_AppDataFolder, CSIDL_APPDATA);
    StoreSpecialFolder(g_DocumentsFolder, CSIDL_PERSONAL);
    return true;
}

uint32_t ReadExeSizeResource() {
    HMODULE module = static_cast<HMODULE>(g_Instance);
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(201), L"VK_RES");
    if (!info || SizeofResource(module, info) < 4) return 0;
    HGLOBAL data = LoadResource(module, info);
    const void* bytes = data ? LockResource(data) : nullptr;
    if (!bytes) return 0;
    uint32_t size;
    std::memcpy(&size, bytes, sizeof size);
    return size;
}

uint32_t GetOsVersionCode() {
    OSVERSIONINFOW info;
    if (!QueryVersion(&info)) return 255;
    return OsVersionCodeForBuild(info.dwBuildNumber);
}

int32_t IsWindowsNT() {
    OSVERSIONINFOW info;
    return QueryVersion(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT ? 1 : 0;
}

int32_t DetectSystem() {
    g_OsVersionCode = static_cast<uint8_t>(GetOsVersionCode() & 0xFF);
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    SetWorkerCount(si.dwNumberOfProcessors);
    HDC screen = GetDC(nullptr);
    g_DesktopWidth = GetDeviceCaps(screen, HORZRES);
    g_DesktopHeight = GetDeviceCaps(screen, VERTRES);
    g_DesktopBitsPerPixel = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    EnumerateMonitors();
    return 0;
}

void StartSettingsProgram() {
    // By its full path beside the executable: a bare name would also be looked for along the
    // search path.
    std::wstring program = SjisToWide(g_DataRoot) + L"vkconfig.exe";
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC;
    info.lpFile = program.c_str();
    info.lpParameters = L"/vkcfg";
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&info);
}

SjisCommandLine::SjisCommandLine() {
    int argc = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 0; wide && i < argc; ++i) texts_.push_back(WideToSjis(wide[i]));
    if (wide) LocalFree(wide);
    for (const std::string& t : texts_) argv_.push_back(t.c_str());
}
