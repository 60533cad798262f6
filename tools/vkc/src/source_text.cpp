// The encodings of an author's files: sources are UTF-8, the engine reads Shift-JIS. What cannot
// be converted is named as an author finds it: file, line, column and the character itself.
#include <algorithm>
#include <cstdio>

#include "engine/base/sjis.h"
#include "textcodec/text_codec.h"
#include "vkc/src/internal.h"
#include "vkc/vkc.h"

namespace vkc {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr size_t kByteOrderMarkSize = 3;

// The length of the UTF-8 character at text[i] and its code point; 0 when the bytes there are
// not one (a stray continuation byte, a cut or overlong sequence, a surrogate, beyond U+10FFFF).
size_t DecodeUtf8(const std::string& text, size_t i, uint32_t* codePoint) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    size_t length;
    uint32_t cp, least;
    if ((lead & 0xE0) == 0xC0) length = 2, cp = lead & 0x1F, least = 0x80;
    else if ((lead & 0xF0) == 0xE0) length = 3, cp = lead & 0x0F, least = 0x800;
    else if ((lead & 0xF8) == 0xF0) length = 4, cp = lead & 0x07, least = 0x10000;
    else return 0;
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (byte(i + k) & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *codePoint = cp;
    return length;
}

std::string Hex(uint32_t value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}

// The first fault of UTF-8 `text` on the way to Shift-JIS, as a message and its place (1-based
// line and column, a column counting characters); false when there is none.
struct Fault {
    size_t line = 1, column = 1;
    std::string what;
};

bool FindFault(const std::string& text, Fault* fault) {
    std::string converted;
    size_t column = 1;
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const size_t length = DecodeUtf8(text, i, &cp);
        if (length == 0) {
            fault->column = column;
            fault->what = "byte 0x" + Hex(static_cast<uint8_t>(text[i]), 2) + " is not UTF-8";
            return true;
        }
        if (cp >= 0x80 && !textcodec::Utf8ToCp932(text.substr(i, length), &converted)) {
            fault->column = column;
            fault->what = "the character \"" + text.substr(i, length) + "\" (U+" + Hex(cp, 4) +
                          ") has no Shift-JIS form";
            return true;
        }
        if (cp == '\n') {
            ++fault->line;
            column = 1;
        } else {
            ++column;
        }
        i += length;
    }
    return false;
}

bool IsUtf8(const std::string& text) {
    uint32_t cp;
    for (size_t i = 0, n; i < text.size(); i += n)
        if ((n = DecodeUtf8(text, i, &cp)) == 0) return false;
    return true;
}

}  // namespace

bool Utf8ToSjis(const std::string& in, std::string* out, std::string* error) {
    if (textcodec::Utf8ToCp932(in, out)) return true;
    Fault fault;
    if (!FindFault(in, &fault)) fault.what = "the text has no Shift-JIS form";
    *error = fault.what + (fault.line > 1 ? " at line " + std::to_string(fault.line) : std::string()) +
             " at column " + std::to_string(fault.column);
    return false;
}

std::string SjisToUtf8(const std::string& in) {
    std::string out;
    if (textcodec::Cp932ToUtf8(in, &out)) return out;
    // Character by character, so that one broken byte does not hide the rest of the message.
    out.clear();
    std::string piece;
    for (size_t i = 0; i < in.size();) {
        const size_t n = std::min(SjisCharLength(in.data() + i), in.size() - i);
        if (textcodec::Cp932ToUtf8(in.substr(i, n), &piece)) {
            out += piece;
            i += n;
        } else {
            out += "\\x" + Hex(static_cast<uint8_t>(in[i]), 2);
            ++i;
        }
    }
    return out;
}

namespace detail {

std::string WithoutByteOrderMark(const std::string& text) {
    return text.compare(0, kByteOrderMarkSize, kByteOrderMark) == 0 ? text.substr(kByteOrderMarkSize) : text;
}

bool SourceToSjis(const std::string& file, const std::string& text, std::string* out, std::string* error) {
    const std::string body = WithoutByteOrderMark(text);
    if (textcodec::Utf8ToCp932(body, out)) return true;
    std::string asSjis;
    if (!IsUtf8(body) && textcodec::Cp932ToUtf8(body, &asSjis)) {
        *error = file + ": this file looks like Shift-JIS; sources are UTF-8";
        return false;
    }
    Fault fault;
    if (!FindFault(body, &fault)) fault.what = "the text has no Shift-JIS form";
    *error = file + ":" + std::to_string(fault.line) + ":" + std::to_string(fault.column) + ": " + fault.what;
    return false;
}

std::string NameForMessage(const std::string& name) {
    for (size_t i = 0; i < name.size(); i += SjisCharLength(name.data() + i))
        if (name.compare(i, 2, "\x81\x40") == 0)
            return name + " (a full-width space stands in it and counts as part of the name; separate with an ASCII space)";
    return name;
}

}  // namespace detail

}  // namespace vkc
