/*
 * Converts and measures Shift-JIS text one character at a time, and SjisCharLength decides whether
 * each character takes one byte or two. The counting and range functions walk the text to turn
 * character positions into byte offsets. The width converters map single bytes to double-byte
 * forms through two lookup tables, and map back through a reverse search plus a short extra list.
 * The case functions edit in place through ForEachChar. The copying converters stop before any
 * character that would not fit, so output is never cut inside a double-byte character and always
 * keeps a byte for the terminator.
 */
#include "engine/script/sjis_text.h"

#include <cstring>

#include "engine/base/sjis.h"

namespace {

// Full-width forms of the printable single bytes 0x20 to 0x7E. The quotes take the closing
// quotation marks, and 0x5C and 0x7E their JIS-Roman readings (yen sign, overline), which is how
// Japanese systems show those bytes.
constexpr uint16_t kFullWidthAscii[0x7F - 0x20] = {
    0x8140, 0x8149, 0x8168, 0x8194, 0x8190, 0x8193, 0x8195, 0x8166,
    0x8169, 0x816A, 0x8196, 0x817B, 0x8143, 0x817C, 0x8144, 0x815E,
    0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256,
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148,
    0x8197, 0x8260, 0x8261, 0x8262, 0x8263, 0x8264, 0x8265, 0x8266,
    0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E,
    0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276,
    0x8277, 0x8278, 0x8279, 0x816D, 0x818F, 0x816E, 0x814F, 0x8151,
    0x814D, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287,
    0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F,
    0x8290, 0x8291, 0x8292, 0x8293, 0x8294, 0x8295, 0x8296, 0x8297,
    0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8150,
};

// Full-width forms of the half-width katakana and punctuation 0xA1 to 0xDF, one for one (the
// sound marks stay separate characters).
constexpr uint16_t kFullWidthKana[0xE0 - 0xA1] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342,
    0x8344, 0x8346, 0x8348, 0x8383, 0x8385, 0x8387, 0x8362, 0x815B,
    0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E,
    0x8350, 0x8352, 0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E,
    0x8360, 0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B, 0x836C,
    0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, 0x837E,
    0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389, 0x838A,
    0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B,
};

// Double-byte characters that narrow to a single byte besides the forms above: the other
// quotation marks, the full-width backslash and tilde, and the extension-area quotes.
struct Narrowing {
    uint16_t wide;
    uint8_t narrow;
};
constexpr Narrowing kExtraNarrowings[] = {
    {0x8165, '\''}, {0x8167, '"'}, {0x815F, '\\'}, {0x8160, '~'}, {0xFA56, '\''}, {0xFA57, '"'},
};

// Full-width Latin capitals and small letters.
constexpr uint16_t kWideUpperA = 0x8260, kWideUpperZ = 0x8279;
constexpr uint16_t kWideLowerA = 0x8281, kWideLowerZ = 0x829A;

// Returns 0 for bytes outside both table ranges (control bytes, 0x7F, 0x80 to 0xA0, and 0xE0 and
// above), and the converters then copy those bytes unchanged.
uint16_t FullWidthOf(uint8_t c) {
    if (c >= 0x20 && c <= 0x7E) return kFullWidthAscii[c - 0x20];
    if (c >= 0xA1 && c <= 0xDF) return kFullWidthKana[c - 0xA1];
    return 0;
}

// 0 when the double-byte character has no single-byte form.
uint8_t HalfWidthOf(uint16_t wide) {
    // Searches the two tables by byte value from 0x20 upward and then the extra list, a linear
    // scan of up to 192 table entries for each double-byte character.
    for (int c = 0x20; c <= 0xDF; ++c)
        if (FullWidthOf(static_cast<uint8_t>(c)) == wide) return static_cast<uint8_t>(c);
    for (const Narrowing& n : kExtraNarrowings)
        if (n.wide == wide) return n.narrow;
    return 0;
}

template <class F>
void ForEachChar(char* text, F&& f) {
    // Steps by SjisCharLength, so the callback sees each character's lead byte with its length and
    // never tests a trail byte as a character of its own.
    for (char* p = text; *p;) {
        size_t n = SjisCharLength(p);
        f(reinterpret_cast<uint8_t*>(p), n);
        p += n;
    }
}

void MapWideLetter(uint8_t* p, uint16_t from, uint16_t to, int shift) {
    // Reads the two bytes as one big-endian code and leaves codes outside [from, to] alone. With
    // shift kWideUpperA - kWideLowerA, the code kWideLowerA + 2 becomes kWideUpperA + 2.
    uint16_t c = static_cast<uint16_t>(p[0] << 8 | p[1]);
    if (c < from || c > to) return;
    c = static_cast<uint16_t>(c + shift);
    p[0] = static_cast<uint8_t>(c >> 8);
    p[1] = static_cast<uint8_t>(c);
}

}  // namespace

size_t SjisCharCount(const char* text) {
    size_t count = 0;
    for (const char* p = text; *p; p += SjisCharLength(p)) ++count;
    return count;
}

SjisRangeResult SjisFindRange(const char* text, int64_t start, int64_t length, size_t* offset, size_t* bytes) {
    const char* p = text;
    // Walks start - 1 characters, so a start of 1 or less walks none. For "abc", start 3 with
    // length 1 gives offset 2 and 1 byte. Start 4 lands on the terminator and is refused even with
    // length 0.
    for (int64_t i = 1; i < start; ++i) {
        if (!*p) return kRangeStartBeyondEnd;
        p += SjisCharLength(p);
    }
    if (!*p) return kRangeStartBeyondEnd;
    const char* q = p;
    // The outputs are written only on kRangeOk, so callers must not read them after an error. For
    // "abc" from start 3, length 2 reaches the terminator after one character and returns
    // kRangeLengthBeyondEnd.
    for (int64_t i = 0; i < length; ++i) {
        if (!*q) return kRangeLengthBeyondEnd;
        q += SjisCharLength(q);
    }
    *offset = static_cast<size_t>(p - text);
    *bytes = static_cast<size_t>(q - p);
    return kRangeOk;
}

size_t SjisToFullWidth(const char* text, char* out, size_t outSize) {
    size_t n = 0;
    for (const char* p = text; *p;) {
        size_t len = SjisCharLength(p);
        uint16_t wide = len == 1 ? FullWidthOf(static_cast<uint8_t>(*p)) : 0;
        size_t need = (len == 2 || wide) ? 2 : 1;
        // A character that would leave no byte for the terminator ends the conversion. With
        // outSize 4, "ab" widens to 2 bytes per character: the first form fits (0 + 2 ≤ 3) and the
        // second does not (2 + 2 > 3), so 2 bytes are returned.
        if (n + need > outSize - 1) break;
        if (wide) {
            out[n++] = static_cast<char>(wide >> 8);
            out[n++] = static_cast<char>(wide);
        } else {
            std::memcpy(out + n, p, len);
            n += len;
        }
        p += len;
    }
    out[n] = 0;
    return n;
}

size_t SjisToHalfWidth(const char* text, char* out, size_t outSize) {
    size_t n = 0;
    for (const char* p = text; *p;) {
        size_t len = SjisCharLength(p);
        uint8_t narrow = 0;
        // Only double-byte characters are candidates. Single bytes and characters with no narrow
        // form are copied as they are.
        if (len == 2) narrow = HalfWidthOf(static_cast<uint16_t>(static_cast<uint8_t>(p[0]) << 8 | static_cast<uint8_t>(p[1])));
        size_t need = narrow ? 1 : len;
        if (n + need > outSize - 1) break;
        if (narrow) out[n++] = static_cast<char>(narrow);
        else {
            std::memcpy(out + n, p, len);
            n += len;
        }
        p += len;
    }
    out[n] = 0;
    return n;
}

void UpperCaseSjis(char* text) {
    ForEachChar(text, [](uint8_t* p, size_t n) {
        // Trail bytes are never tested, so a double-byte character whose second byte falls in
        // 'a'..'z' stays intact.
        if (n == 1 && *p >= 'a' && *p <= 'z') *p = static_cast<uint8_t>(*p - 'a' + 'A');
    });
}

void LowerCaseSjis(char* text) {
    ForEachChar(text, [](uint8_t* p, size_t n) {
        if (n == 1 && *p >= 'A' && *p <= 'Z') *p = static_cast<uint8_t>(*p - 'A' + 'a');
    });
}

void UpperCaseCp932(char* text) {
    // Runs two passes: the single-byte letters first, then the full-width small letters shifted
    // into the capitals' range.
    UpperCaseSjis(text);
    ForEachChar(text, [](uint8_t* p, size_t n) {
        if (n == 2) MapWideLetter(p, kWideLowerA, kWideLowerZ, kWideUpperA - kWideLowerA);
    });
}

void LowerCaseCp932(char* text) {
    LowerCaseSjis(text);
    ForEachChar(text, [](uint8_t* p, size_t n) {
        if (n == 2) MapWideLetter(p, kWideUpperA, kWideUpperZ, kWideLowerA - kWideUpperA);
    });
}

size_t SjisCopyClamped(char* out, size_t outSize, const char* text, size_t length) {
    // outSize must be at least 1, because outSize - 1 is the byte limit. memmove lets text overlap
    // out.
    size_t n = SjisClampLength(text, length, outSize - 1);
    std::memmove(out, text, n);
    out[n] = 0;
    return n;
}
