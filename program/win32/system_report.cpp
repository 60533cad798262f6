/*
 * Gathers a description of the machine and hands it, one text line at a time, to a callback the
 * caller supplies with its own context pointer. DescribeSystemWin32 wraps that callback in Lines,
 * which formats each printf-style line before passing it on. It first writes the CPU, memory,
 * desktop and administrator values, then the display adapters, the sound devices and the display
 * modes. Each of those three sections opens with its own header line, and no state is kept between
 * calls.
 */
#include "program/win32/system_report.h"

#include <windows.h>
#include <mmsystem.h>
#include <cpuid.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/base/win32/text_win32.h"
#include "program/engine_tables.h"
#include "program/startup.h"
#include "program/user_settings.h"

namespace {

struct CpuInfo {
    // Twelve vendor characters plus a terminator; brand holds 48 characters plus a terminator.
    // Zero-initialising cpu keeps both terminated.
    char vendor[13];
    uint32_t family, model, stepping;
    uint32_t featuresEdx, featuresEcx;
    char brand[49];
};

CpuInfo DetectCpu() {
    CpuInfo cpu{};
    unsigned a, b, c, d;
    if (!__get_cpuid(0, &a, &b, &c, &d)) return cpu;
    std::memcpy(cpu.vendor, &b, 4);
    std::memcpy(cpu.vendor + 4, &d, 4);
    std::memcpy(cpu.vendor + 8, &c, 4);
    if (a >= 1 && __get_cpuid(1, &a, &b, &c, &d)) {
        // Only the base fields of leaf 1 EAX are kept. For example, 0x000306A9 gives stepping 9,
        // model 0xA and family 6.
        cpu.stepping = a & 0xF;
        cpu.model = (a >> 4) & 0xF;
        cpu.family = (a >> 8) & 0xF;
        cpu.featuresEdx = d;
        cpu.featuresEcx = c;
    }
    // Without leaves 0x80000002 to 0x80000004 the brand stays an empty string.
    if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000004u) {
        for (unsigned leaf = 0; leaf < 3; ++leaf) {
            __get_cpuid(0x80000002u + leaf, &a, &b, &c, &d);
            unsigned regs[4] = {a, b, c, d};
            std::memcpy(cpu.brand + leaf * 16, regs, 16);
        }
    }
    return cpu;
}

int IsUserAdmin() {
    // Codes 20 to 39 count as administrator without asking.
    if (g_OsVersionCode >= 20 && g_OsVersionCode <= 39) return 1;  // Windows 98 and Me have no accounts
    HMODULE shell = LoadLibraryW(L"Shell32.dll");
    if (!shell) return 0;
    using IsUserAnAdminFn = BOOL(WINAPI*)();
    // For code 40 the function is looked up by ordinal rather than by name. When the library or
    // the function is missing, the result is 0.
    FARPROC proc = g_OsVersionCode == 40 ? GetProcAddress(shell, MAKEINTRESOURCEA(680))
                                         : GetProcAddress(shell, "IsUserAnAdmin");
    int admin = proc ? reinterpret_cast<IsUserAnAdminFn>(reinterpret_cast<void*>(proc))() : 0;
    FreeLibrary(shell);
    return admin;
}

class Lines {
public:
    Lines(void (*line)(void*, const char*), void* context) : line_(line), context_(context) {}
    // The format indexes are 2 and 3 because the implicit this counts as the first argument.
    // Longer lines are cut to 511 characters.
    void operator()(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[512];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(text, sizeof text, format, ap);
        va_end(ap);
        line_(context_, text);
    }

private:
    void (*line_)(void*, const char*);
    void* context_;
};

void DescribeDisplays(Lines& out) {
    out("VIDEO");
    HMODULE user = GetModuleHandleW(L"user32.dll");
    using EnumDevicesFn = BOOL(WINAPI*)(LPCWSTR, DWORD, PDISPLAY_DEVICEW, DWORD);
    auto enumDevices = user ? reinterpret_cast<EnumDevicesFn>(
                                  reinterpret_cast<void*>(GetProcAddress(user, "EnumDisplayDevicesW")))
                            : nullptr;
    if (!enumDevices) {
        out("EnumDisplayDevicesA Not Found.");
        return;
    }
    DISPLAY_DEVICEW device{};
    // The size field is set again before each call. The loop ends at the first index for which the
    // call fails.
    device.cb = sizeof device;
    for (DWORD i = 0; enumDevices(nullptr, i, &device, 0); ++i) {
        out("%s = %s", WideToSjis(device.DeviceName).c_str(), WideToSjis(device.DeviceString).c_str());
        device.cb = sizeof device;
    }
}

void DescribeSound(Lines& out) {
    out("SOUND[OUTPUT]");
    for (UINT i = 0, n = waveOutGetNumDevs(); i < n; ++i) {
        WAVEOUTCAPSW caps{};
        // Devices whose capabilities query fails are skipped. The format name is the first table
        // entry whose bits are in the mask; for example, 0x30 gives the 22.05 kHz 8-bit name.
        if (waveOutGetDevCapsW(i, &caps, sizeof caps) == MMSYSERR_NOERROR)
            out("%s = %s", WideToSjis(caps.szPname).c_str(), GetWaveFormatName(caps.dwFormats));
    }
    out("SOUND[INPUT]");
    for (UINT i = 0, n = waveInGetNumDevs(); i < n; ++i) {
        WAVEINCAPSW caps{};
        if (waveInGetDevCapsW(i, &caps, sizeof caps) == MMSYSERR_NOERROR)
            out("%s = %s", WideToSjis(caps.szPname).c_str(), GetWaveFormatName(caps.dwFormats));
    }
}

void DescribeDisplayModes(Lines& out) {
    out("DISPLAYMODE");
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    // Lists every mode of the current display device, stopping when the index passes the last one.
    for (DWORD i = 0; EnumDisplaySettingsW(nullptr, i, &mode); ++i) {
        out("%lux%lu %lubit %luHz", mode.dmPelsWidth, mode.dmPelsHeight, mode.dmBitsPerPel, mode.dmDisplayFrequency);
        mode.dmSize = sizeof mode;
    }
}

}  // namespace

void DescribeSystemWin32(void (*line)(void* context, const char* text), void* context) {
    Lines out(line, context);
    CpuInfo cpu = DetectCpu();
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    GlobalMemoryStatusEx(&memory);

    out("OS_VER = %d", g_OsVersionCode);
    out("CPU_NAME = %s", cpu.brand);
    out("CPU_MMX = %d", (cpu.featuresEdx >> 23) & 1 ? 1 : 0);
    out("CPU_SSE = %d", (cpu.featuresEdx >> 25) & 1 ? 1 : 0);
    out("CPU_SSE2 = %d", (cpu.featuresEdx >> 26) & 1 ? 1 : 0);
    out("CPU_CORENUM = %d", g_ProcessorCount);
    out("CPU_COREUSE = %d", g_WorkerCount);
    out("DirectX_VER = %u", g_DirectXVersion);
    // Shifting by 20 gives whole megabytes; for example, 8589934592 bytes gives 8192. If the query
    // fails, the fields stay zero.
    out("MEM_TOTAL = %lluMB", static_cast<unsigned long long>(memory.ullTotalPhys >> 20));
    out("MEM_AVAIL = %lluMB", static_cast<unsigned long long>(memory.ullAvailPhys >> 20));
    out("SCREEN = %dx%d %dbit", g_DesktopWidth, g_DesktopHeight, g_DesktopBitsPerPixel);
    out("ADMIN = %d", IsUserAdmin());
    DescribeDisplays(out);
    DescribeSound(out);
    DescribeDisplayModes(out);
}
