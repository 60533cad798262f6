// The pixel-row routines in portable C: the code every processor can run, and the one the
// vector codes borrow from for the slots they have no reason to widen.
#include <cstring>

#include "display/pixels/blend.h"
#include "display/pixels/pixel_ops_paths.h"
#include "display/pixels/pixel_ops_scalar.h"

using namespace pixel_scalar;

namespace {

// At weight 128 the integer-SSE set rounds the average, while the plain set halves each byte
// first. For d=3, s=5 that gives 4 and 3. Every other weight goes to MixByte.
template <bool kExt>
uint8_t ConstGroupByte(int d, int s, int a) {
    if (a == 128) return static_cast<uint8_t>(kExt ? (d + s + 1) >> 1 : (d >> 1) + (s >> 1));
    return MixByte(d, s, a);
}

}  // namespace

void ZeroBytes(void* dst, size_t n) { std::memset(dst, 0, n); }

// Only the low byte of value is used.
void FillBytes(void* dst, size_t n, uint32_t value) { std::memset(dst, static_cast<uint8_t>(value), n); }

// Writes only whole four-byte values through memcpy, so alignment does not matter. The last n % 4
// bytes are left as they were: n=10 writes 8 bytes.
void FillDwords(void* dst, size_t n, uint32_t value) {
    uint8_t* d = Bytes(dst);
    for (size_t i = 0; i + 4 <= n; i += 4) std::memcpy(d + i, &value, 4);
}

void CopyBytes(void* dst, const void* src, size_t n) { std::memcpy(dst, src, n); }

// Splits the row into head, middle groups and tail. The integer-SSE set places them by the
// destination's alignment, and the plain set starts at the first byte. The special case for weight
// 128 applies only to the middle bytes, so edge bytes follow MixBytes.
template <bool kExt>
void BlendRowConstC(void* dst, const void* src, int32_t a, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    const RowWalk w = kExt ? WalkAlignedBytes(dst, n) : WalkFromStart(n);
    MixBytes(d, d, s, a, w.head);
    for (size_t i = w.head; i < w.head + w.groups; ++i) d[i] = ConstGroupByte<kExt>(d[i], s[i], a);
    const size_t t = w.head + w.groups;
    MixBytes(d + t, d + t, s + t, a, w.tail);
}

// The weight comes from the source alpha byte and is applied to all four bytes, alpha included.
// For A=255, s=200, d=100 the plain middle gives 100 + ((255*50) >> 7) = 199, and the integer-SSE
// middle gives (200*255) >> 8 = 199. The head and tail use AlphaPixel.
template <bool kExt>
void BlendPixelsAlphaC(void* dst, const void* src, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    const RowWalk w = kExt ? WalkAlignedPixels(dst, n) : WalkFromStart(n);
    for (size_t i = 0; i + 4 <= w.head; i += 4) AlphaPixel(d + i, s + i);
    for (size_t i = w.head; i < w.head + w.groups; i += 4) {
        const int A = s[i + 3];
        for (size_t c = i; c < i + 4; ++c) {
            if (kExt) d[c] = Clamp255(((s[c] * A) >> 8) + ((d[c] * (255 - A)) >> 8));
            else d[c] = Clamp255(d[c] + ((A * ((s[c] - d[c]) >> 1)) >> 7));
        }
    }
    // Handles whole pixels only; a trailing partial pixel is left untouched.
    for (size_t i = w.head + w.groups; i + 4 <= n; i += 4) AlphaPixel(d + i, s + i);
}

template <bool kExt>
void BlendPixelsAlphaOpacityC(void* dst, const void* src, int32_t opacity, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    const RowWalk w = kExt ? WalkAlignedPixels(dst, n) : WalkFromStart(n);
    auto single = kExt ? AlphaOpacityPixelExt : AlphaOpacityPixelPlain;
    for (size_t i = 0; i + 4 <= w.head; i += 4) single(d + i, s + i, opacity);
    for (size_t i = w.head; i < w.head + w.groups; i += 4) {
        // Scales the source alpha by opacity: A=255 at opacity 128 gives 127. The plain middle
        // then weights d by 129 and s by 128, so d=100, s=200 gives 38500 >> 8 = 150.
        const int w0 = (s[i + 3] * opacity) >> 8;
        for (size_t c = i; c < i + 4; ++c) {
            if (kExt) d[c] = Clamp255(((s[c] * w0) >> 8) + ((d[c] * (255 - w0)) >> 8));
            else d[c] = static_cast<uint8_t>((d[c] * (256 - w0) + s[c] * (w0 + 1)) >> 8);
        }
    }
    for (size_t i = w.head + w.groups; i + 4 <= n; i += 4) single(d + i, s + i, opacity);
}

// The plain set, and vague = 256 in either set, go to RulePixels over n/4 whole pixels. Otherwise
// the integer-SSE set computes a soft weight per byte from phase and vague. For vague=64 and
// phase=100 this gives h=32 and c=3200+100-8192 = -4892.
template <bool kExt>
void RuleBlendRowC(void* dst, const void* src, const void* mask, int32_t phase, int32_t vague, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    const uint8_t* m = Bytes(mask);
    if (!kExt || vague == 256) {
        RulePixels(d, s, m, n / 4);
        return;
    }
    const int h = vague >> 1;
    const int c = phase * h + phase - 128 * vague;
    // Bytes up to the last multiple of 8 use the soft weight; the remaining bytes go to
    // RuleBytesExt.
    const size_t groups = n & ~size_t{7};
    for (size_t i = 0; i < groups; ++i) {
        const int wt = SoftRuleWeight(m[i], h, c);
        // Each of the two products is rounded down before the subtraction, as in the vector code
        // of the same set.
        d[i] = static_cast<uint8_t>(d[i] + ((s[i] * wt) >> 8) - ((d[i] * wt) >> 8));
    }
    RuleBytesExt(d + groups, s + groups, m + groups, n - groups);
}

// Writes a mix of a and b into out, leaving both inputs untouched. n=30 gives 24 bytes through
// ConstGroupByte and 6 through MixBytes.
template <bool kExt>
void CrossFadeRowsC(void* out, const void* a, const void* b, int32_t k, size_t n) {
    uint8_t* o = Bytes(out);
    const uint8_t* x = Bytes(a);
    const uint8_t* y = Bytes(b);
    const size_t groups = n & ~size_t{7};
    for (size_t i = 0; i < groups; ++i) o[i] = ConstGroupByte<kExt>(x[i], y[i], k);
    MixBytes(o + groups, x + groups, y + groups, k, n - groups);
}

// Works on every byte, alpha included.
void AddSaturateRow(void* dst, const void* src, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    for (size_t i = 0; i < n; ++i) d[i] = Clamp255(d[i] + s[i]);
}

// Bytes in multiples of 8 add (s*opacity) >> 8; the remaining bytes go to AddOpacitySingle.
void AddSaturateRowOpacity(void* dst, const void* src, int32_t opacity, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    const size_t groups = n & ~size_t{7};
    for (size_t i = 0; i < groups; ++i) d[i] = Clamp255(d[i] + ((s[i] * opacity) >> 8));
    for (size_t i = groups; i < n; ++i) d[i] = AddOpacitySingle(d[i], s[i], opacity);
}

// Takes source minus destination, the same direction as BlendSubtractTable, and passes the result
// through Clamp255.
void SubtractSaturateRow(void* dst, const void* src, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    for (size_t i = 0; i < n; ++i) d[i] = Clamp255(s[i] - d[i]);
}

// Whole pixels use (d*(s+1)) >> 8, so s=255 leaves d unchanged and s=0 gives 0. Trailing bytes of
// a partial pixel use Mul255.
void MultiplyRow(void* dst, const void* src, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    const size_t pixels = n & ~size_t{3};
    for (size_t i = 0; i < pixels; ++i) d[i] = static_cast<uint8_t>((d[i] * (s[i] + 1)) >> 8);
    for (size_t i = pixels; i < n; ++i) d[i] = static_cast<uint8_t>(Mul255(s[i], d[i]));
}

// The plain set subtracts (d*(s+1)) >> 8 and the integer-SSE set subtracts (d*s) >> 8. For d=s=255
// these give 255, and 510 - 254 = 256 passed to Clamp255.
template <bool kExt>
void ScreenRowC(void* dst, const void* src, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    const size_t groups = n & ~size_t{7};
    for (size_t i = 0; i < groups; ++i) d[i] = Clamp255(d[i] + s[i] - ((d[i] * (s[i] + (kExt ? 0 : 1))) >> 8));
    for (size_t i = groups; i < n; ++i) d[i] = static_cast<uint8_t>(Screen(s[i], d[i]));
}

void ScreenRowOpacity(void* dst, const void* src, int32_t opacity, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    for (size_t i = 0; i < n; ++i) d[i] = ScreenOpacityByte(d[i], s[i], opacity);
}

void LightenRow(void* dst, const void* src, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    for (size_t i = 0; i < n; ++i) d[i] = d[i] > s[i] ? d[i] : s[i];
}

void DarkenRow(void* dst, const void* src, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    for (size_t i = 0; i < n; ++i) d[i] = d[i] < s[i] ? d[i] : s[i];
}

// For example, 200 + 100 - 255 = 45.
void LinearBurnRow(void* dst, const void* src, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    for (size_t i = 0; i < n; ++i) d[i] = Clamp255(d[i] + s[i] - 255);
}

// s=128 leaves d unchanged; each step of s moves the result by two.
void LinearLightRow(void* dst, const void* src, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    for (size_t i = 0; i < n; ++i) d[i] = Clamp255(d[i] + 2 * s[i] - 256);
}

// Each output pixel combines a 2×2 block. The top row is at src and the bottom row srcWidth pixels
// further on. count is the number of output pixels. For bytes 0, 1, 0, 1 the plain set gives 2 >>
// 2 = 0, while the integer-SSE set rounds in pairs to (0 + 1 + 1) >> 1 = 1.
template <bool kExt>
void HalveRows2x2C(void* dst, const void* src, int32_t srcWidth, int32_t count) {
    uint8_t* d = Bytes(dst);
    const uint8_t* top = Bytes(src);
    const uint8_t* bottom = top + static_cast<ptrdiff_t>(srcWidth) * 4;
    for (int32_t i = 0; i < count; ++i, d += 4, top += 8, bottom += 8) {
        for (int c = 0; c < 4; ++c) {
            const int p00 = top[c], p01 = top[c + 4], p10 = bottom[c], p11 = bottom[c + 4];
            if (kExt) d[c] = static_cast<uint8_t>((((p00 + p10 + 1) >> 1) + ((p01 + p11 + 1) >> 1) + 1) >> 1);
            else d[c] = static_cast<uint8_t>((p00 + p01 + p10 + p11) >> 2);
        }
    }
}

namespace {

// Source over a destination with alpha. The colour weight can pass 256 when an opacity scales
// the source alpha (the new alpha is rounded down before the division), so colours saturate.
void OverPixel(uint8_t* d, const uint8_t* s, int dA, int srcOpacity, bool scaled) {
    const int A = s[3];
    const int mul = Mul255(dA, A);
    // The new alpha is cut to 8 bits with & 255. With an opacity, only the added part A - mul is
    // scaled.
    const int newA = scaled ? (dA + (((A - mul) * srcOpacity) >> 8)) & 255 : (dA + A - mul) & 255;
    d[3] = static_cast<uint8_t>(newA);
    // The weight is 256*A/newA; for example newA=200, A=100 gives 128, half-way toward the source.
    // When scaled, it is multiplied by an opacity of up to 256, so the shift grows from 8 to 16.
    int64_t w = AlphaDivideTable[newA][A];
    int shift = 8;
    if (scaled) {
        w *= srcOpacity;
        shift = 16;
    }
    // The product (s - d) * w * opacity can exceed 32 bits, hence the int64_t weight.
    for (int c = 0; c < 3; ++c) d[c] = Clamp255(static_cast<int>(d[c] + (((s[c] - d[c]) * w) >> shift)));
}

}  // namespace

// Passes opacity 256 without scaling. n is in bytes, and a trailing partial pixel is skipped.
void AlphaOver(void* dst, const void* src, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    for (size_t i = 0; i + 4 <= n; i += 4) OverPixel(d + i, s + i, d[i + 3], 256, false);
}

void AlphaOverSrcOpacity(void* dst, const void* src, int32_t opacity, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    for (size_t i = 0; i + 4 <= n; i += 4) OverPixel(d + i, s + i, d[i + 3], opacity, true);
}

void AlphaOverDstOpacity(void* dst, const void* src, int32_t opacity, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    for (size_t i = 0; i + 4 <= n; i += 4) {
        // Scales the destination alpha and writes it back first, because OverPixel reads the
        // updated alpha.
        d[i + 3] = static_cast<uint8_t>((d[i + 3] * opacity) >> 8);
        OverPixel(d + i, s + i, d[i + 3], 256, false);
    }
}

void AlphaOverBothOpacity(void* dst, const void* src, int32_t dstOpacity, int32_t srcOpacity, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    for (size_t i = 0; i + 4 <= n; i += 4) {
        d[i + 3] = static_cast<uint8_t>((d[i + 3] * dstOpacity) >> 8);
        OverPixel(d + i, s + i, d[i + 3], srcOpacity, true);
    }
}

namespace {

// The initialiser follows the slot order of PixelOps, so reordering either one shifts every
// routine into the wrong slot.
template <bool kExt>
constexpr PixelOps MakeOpsC() {
    return {ZeroBytes,
            FillBytes,
            FillDwords,
            CopyBytes,
            BlendRowConstC<kExt>,
            BlendPixelsAlphaC<kExt>,
            BlendPixelsAlphaOpacityC<kExt>,
            RuleBlendRowC<kExt>,
            CrossFadeRowsC<kExt>,
            AddSaturateRow,
            AddSaturateRowOpacity,
            SubtractSaturateRow,
            MultiplyRow,
            ScreenRowC<kExt>,
            ScreenRowOpacity,
            LightenRow,
            DarkenRow,
            LinearBurnRow,
            LinearLightRow,
            HalveRows2x2C<kExt>,
            AlphaOver,
            AlphaOverSrcOpacity,
            AlphaOverDstOpacity,
            AlphaOverBothOpacity};
}

// Built at compile time, so both tables exist before any static constructor runs.
constexpr PixelOps kPlainOpsC = MakeOpsC<false>();
constexpr PixelOps kExtOpsC = MakeOpsC<true>();

}  // namespace

// Filled at compile time, so a clear or copy before InitPixelOps (or from a static constructor)
// already has its routines.
constinit PixelOps PixelOpTable = kPlainOpsC;

// Returns a reference to one of the two compile-time tables, never null; the fallback loop in
// InitPixelOps relies on this.
const PixelOps& PixelOpsC(PixelSet set) { return set == PixelSet::kExt ? kExtOpsC : kPlainOpsC; }
