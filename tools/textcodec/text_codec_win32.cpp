/*
 * Backs the text conversions with the Windows code page functions. Each conversion decodes the
 * input to UTF-16 in ToWide, then encodes it in FromWide, and fails if either step fails. Both
 * helpers call the API twice: once for the length, then to fill the sized string.
 */
#include <windows.h>

#include "textcodec/text_codec.h"

namespace textcodec {

namespace {

constexpr UINT kShiftJisCodePage = 932;

bool ToWide(UINT codePage, const std::string& in, std::wstring* wide) {
    wide->clear();
    // The API fails on zero-length input, so empty text converts here to empty text.
    if (in.empty()) return true;
    const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), nullptr, 0);
    if (n <= 0) return false;
    wide->resize(static_cast<size_t>(n));
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), wide->data(), n) == n;
}

// Code page 932 takes no best-fit stand-ins: a character without its own form fails.
bool FromWide(UINT codePage, const std::wstring& wide, std::string* out) {
    out->clear();
    if (wide.empty()) return true;
    // The UTF-8 code page takes neither these flags nor the used-default pointer, so both are
    // passed only for code page 932.
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = codePage == CP_UTF8 ? nullptr : &usedDefault;
    const int n = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      usedDefaultOut);
    if (n <= 0 || usedDefault) return false;
    out->resize(static_cast<size_t>(n));
    return WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), out->data(), n, nullptr,
                               usedDefaultOut) == n &&
           !usedDefault;
}

}  // namespace

bool Utf8ToCp932(const std::string& in, std::string* out) {
    std::wstring wide;
    return ToWide(CP_UTF8, in, &wide) && FromWide(kShiftJisCodePage, wide, out);
}

bool Cp932ToUtf8(const std::string& in, std::string* out) {
    std::wstring wide;
    return ToWide(kShiftJisCodePage, in, &wide) && FromWide(CP_UTF8, wide, out);
}

void UseUtf8Console() { SetConsoleOutputCP(CP_UTF8); }

}  // namespace textcodec
