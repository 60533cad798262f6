// Shift-JIS (code page 932) helpers shared by every scanner of names, paths and texts.
#pragma once

#include <cstddef>
#include <cstdint>

// 1 for the lead bytes of code page 932's double-byte characters: 0x81-0x9F and 0xE0-0xFC.
extern const uint8_t SjisLeadByteTable[256];

inline bool IsSjisLeadByte(uint8_t c) { return SjisLeadByteTable[c] != 0; }

// Length in bytes of the character at `p` (1 or 2); a lead byte at the end of the text counts 1.
inline size_t SjisCharLength(const char* p) {
    return (IsSjisLeadByte(static_cast<uint8_t>(p[0])) && p[1] != 0) ? 2 : 1;
}

// Longest prefix of `text` (of `length` bytes) that fits in `limit` bytes without splitting a
// double-byte character.
size_t SjisClampLength(const char* text, size_t length, size_t limit);
