/*
 * Provides the code page 932 lead-byte table and a length clamp that never splits a character. The
 * table is computed at compile time from the two lead ranges, then spelled out sixteen entries a
 * row so that it can stay a plain const array.
 */
#include "engine/base/sjis.h"

namespace {

constexpr auto BuildLeadTable() {
    struct T { uint8_t v[256]; } t{};
    for (int c = 0x81; c <= 0x9F; ++c) t.v[c] = 1;
    for (int c = 0xE0; c <= 0xFC; ++c) t.v[c] = 1;
    return t;
}

constexpr auto kLeadTable = BuildLeadTable();

}  // namespace

// Sixteen R16 rows of sixteen entries each fill all 256 byte values.
const uint8_t SjisLeadByteTable[256] = {
#define R16(b) kLeadTable.v[b], kLeadTable.v[b + 1], kLeadTable.v[b + 2], kLeadTable.v[b + 3], \
    kLeadTable.v[b + 4], kLeadTable.v[b + 5], kLeadTable.v[b + 6], kLeadTable.v[b + 7],       \
    kLeadTable.v[b + 8], kLeadTable.v[b + 9], kLeadTable.v[b + 10], kLeadTable.v[b + 11],     \
    kLeadTable.v[b + 12], kLeadTable.v[b + 13], kLeadTable.v[b + 14], kLeadTable.v[b + 15]
    R16(0x00), R16(0x10), R16(0x20), R16(0x30), R16(0x40), R16(0x50), R16(0x60), R16(0x70),
    R16(0x80), R16(0x90), R16(0xA0), R16(0xB0), R16(0xC0), R16(0xD0), R16(0xE0), R16(0xF0),
#undef R16
};

// Steps one character at a time; for example, with "A" followed by a double-byte character (length
// 3) and limit 2, i becomes 1, then the 2-byte step would reach 3 > 2, so the result is 1.
size_t SjisClampLength(const char* text, size_t length, size_t limit) {
    if (length <= limit) return length;
    size_t i = 0;
    while (i < limit) {
        // A lead byte that is the text's last byte counts as a single byte.
        size_t step = (IsSjisLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < length) ? 2 : 1;
        if (i + step > limit) break;
        i += step;
    }
    return i;
}
