/*
 * Converts text between code page 932 and UTF-16 with the Win32 calls, each first asking for the
 * needed length and then converting into a buffer of that size.
 */
#include "engine/base/win32/text_win32.h"

#include <windows.h>

std::wstring SjisToWide(const char* text) {
    if (!text || !*text) return std::wstring();
    int n = MultiByteToWideChar(932, 0, text, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(932, 0, text, -1, w.data(), n);
    // With a length of -1 the count includes the terminating NUL (3 for "ab"), so this drops it.
    w.resize(static_cast<size_t>(n - 1));
    return w;
}

std::string WideToSjis(const wchar_t* text) {
    if (!text || !*text) return std::string();
    int n = WideCharToMultiByte(932, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(932, 0, text, -1, s.data(), n, nullptr, nullptr);
    s.resize(static_cast<size_t>(n - 1));
    return s;
}

bool WideToSjisExact(const wchar_t* text, std::string* out) {
    *out = WideToSjis(text);
    // Exact only when converting back gives the same UTF-16; a null text compares as empty.
    return SjisToWide(out->c_str()) == std::wstring(text ? text : L"");
}
