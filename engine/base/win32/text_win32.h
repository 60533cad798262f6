// Conversions between the engine's Shift-JIS text and the system's UTF-16.
#pragma once

#include <string>

// Code page 932 to UTF-16 and back, whatever the system's own code page is.
std::wstring SjisToWide(const char* text);
std::string WideToSjis(const wchar_t* text);
// The Shift-JIS form of `text` when it converts exactly (back to the same UTF-16), else false:
// a best-fit form ("cafe" for "café") would name some other file or none.
bool WideToSjisExact(const wchar_t* text, std::string* out);
