// What the test programs print for the harness: UTF-8 JSON values, one per line.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace probe_output {

// The last line a test program without a trace prints as it returns 0, so that its end is seen
// when Wine loses its exit code (harness.PROGRAM_END_LINE).
inline constexpr char kProgramEndLine[] = "ended with 0";

// Every limit of the test programs is multiplied by the harness's time scale (VK_E2E_TIME_SCALE;
// Wine hands it to its programs from WINEVK_E2E_TIME_SCALE), so that it holds on a loaded machine.
inline DWORD Scaled(DWORD ms) {
    static const double scale = [] {
        wchar_t buf[32];
        const DWORD n = GetEnvironmentVariableW(L"VK_E2E_TIME_SCALE", buf, 32);
        const double v = n > 0 && n < 32 ? std::wcstod(buf, nullptr) : 1.0;
        return v > 0 ? v : 1.0;
    }();
    return static_cast<DWORD>(ms * scale);
}

inline std::string Utf8(const std::wstring& w) {
    if (w.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

inline std::string Json(const std::wstring& w) {
    std::string s = Utf8(w), out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

inline std::string Hwnd(HWND h) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\"0x%llx\"", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h)));
    return buf;
}

}  // namespace probe_output
