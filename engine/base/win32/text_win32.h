// Conversions between the engine's Shift-JIS text and the system's UTF-16.
#pragma once

#include <string>

// Code page 932 to UTF-16 and back, whatever the system's own code page is.
std::wstring SjisToWide(const char* text);
std::string WideToSjis(const wchar_t* text);
