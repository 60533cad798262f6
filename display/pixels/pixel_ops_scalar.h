// Scalar pieces shared by every code of the pixel-row routines: how a row is walked, and the
// formulas of the bytes that fall outside whole groups. The vector codes handle the groups and
// call these for the rest, so that every code gives the bytes of the C code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "display/pixels/rule_weights.h"

namespace pixel_scalar {

// A row is a head of single elements, whole 8-byte groups and a tail of single elements.
struct RowWalk {
    size_t head, groups, tail;  // bytes
};

// Groups from the row's start.
inline RowWalk WalkFromStart(size_t n) { return {0, n & ~size_t{7}, n & 7}; }

// Single bytes until the destination is 8-aligned.
inline RowWalk WalkAlignedBytes(const void* dst, size_t n) {
    size_t head = (0 - reinterpret_cast<uintptr_t>(dst)) & 7;
    if (head > n) head = n;
    n -= head;
    return {head, n & ~size_t{7}, n & 7};
}

// Single pixels until the destination is 8-aligned. A destination that is not even 4-aligned
// never gets there, so all its pixels are single; bytes after the last whole pixel stay as they
// are.
inline RowWalk WalkAlignedPixels(const void* dst, size_t n) {
    const uintptr_t misalign = reinterpret_cast<uintptr_t>(dst) & 7;
    const size_t pixels = n & ~size_t{3};
    size_t head = 0;
    if (misalign == 4) head = pixels < 4 ? pixels : 4;
    else if (misalign != 0) head = pixels;
    n -= head;
    return {head, n & ~size_t{7}, n & 7};
}

inline uint8_t* Bytes(void* p) { return static_cast<uint8_t*>(p); }
inline const uint8_t* Bytes(const void* p) { return static_cast<const uint8_t*>(p); }

inline int Mul255(int x, int y) { return x * y / 255; }
inline int Screen(int s, int d) { return s + d - Mul255(s, d); }
inline uint8_t Clamp255(int x) { return static_cast<uint8_t>(x < 0 ? 0 : x > 255 ? 255 : x); }

// d + ((s - d) * a >> 8): the single-element weighted mix (slots 4 and 8).
inline uint8_t MixByte(int d, int s, int a) { return static_cast<uint8_t>(d + (((s - d) * a) >> 8)); }

inline void MixBytes(uint8_t* out, const uint8_t* a, const uint8_t* b, int k, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = MixByte(a[i], b[i], k);
}

// Slot 5 single pixel: colour by source alpha + 1, alpha kept.
inline void AlphaPixel(uint8_t* d, const uint8_t* s) {
    const int w = s[3] + 1;
    for (int c = 0; c < 3; ++c) d[c] = MixByte(d[c], s[c], w);
}

// Slot 6 single pixel, plain set: the two products are shifted apart.
inline void AlphaOpacityPixelPlain(uint8_t* d, const uint8_t* s, int opacity) {
    const int w0 = (s[3] * opacity) >> 8;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(((d[c] * (256 - w0)) >> 8) + ((s[c] * (w0 + 1)) >> 8));
}

// Slot 6 single pixel, integer-SSE set.
inline void AlphaOpacityPixelExt(uint8_t* d, const uint8_t* s, int opacity) {
    const int w0 = (s[3] * opacity) >> 8;
    for (int c = 0; c < 3; ++c) d[c] = MixByte(d[c], s[c], w0 + 1);
}

// Slot 7 towards the source by a rule weight: d - ((d - s) * w >> 8), nothing for w <= 1.
inline uint8_t RuleByte(int d, int s, int w) {
    return w > 1 ? static_cast<uint8_t>(d - (((d - s) * w) >> 8)) : static_cast<uint8_t>(d);
}

// Slot 7 per pixel, the weight read from the mask pixel's B byte; alpha kept.
inline void RulePixels(uint8_t* d, const uint8_t* s, const uint8_t* m, size_t pixels) {
    for (size_t p = 0; p < pixels; ++p, d += 4, s += 4, m += 4) {
        const int w = RuleWeightTable[m[0]];
        for (int c = 0; c < 3; ++c) d[c] = RuleByte(d[c], s[c], w);
    }
}

// Slot 7 integer-SSE bytes left after the groups: each byte by the weight of its own mask byte.
inline void RuleBytesExt(uint8_t* d, const uint8_t* s, const uint8_t* m, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = RuleByte(d[i], s[i], RuleWeightTable[m[i]]);
}

// Slot 7 integer-SSE soft-edge weight of one mask byte: 1..256.
inline int SoftRuleWeight(int m, int h, int c) { return Clamp255(m * h + c) + 1; }

inline uint8_t AddOpacitySingle(int d, int s, int opacity) {
    const int sum = d + s > 255 ? 255 : d + s;
    return static_cast<uint8_t>(d + (((sum - d) * opacity) >> 8));
}

inline uint8_t ScreenOpacityByte(int d, int s, int opacity) {
    return static_cast<uint8_t>(d + (((Screen(s, d) - d) * opacity) >> 8));
}

}  // namespace pixel_scalar
