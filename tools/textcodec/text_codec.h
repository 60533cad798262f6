// Text conversion between UTF-8 and Shift-JIS (code page 932) for the tools that turn an author's
// files into game data.
#pragma once

#include <string>

namespace textcodec {

// Whole-text conversions. False, with `out` unspecified, when the input is not valid in its own
// encoding or holds a character that has no form in the other one.
bool Utf8ToCp932(const std::string& in, std::string* out);
bool Cp932ToUtf8(const std::string& in, std::string* out);

// Messages are UTF-8: a Windows console shows them as such from here on (nothing elsewhere).
void UseUtf8Console();

}  // namespace textcodec
