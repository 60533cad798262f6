/*
 * Computes, byte by byte, the bytes each pixel routine and blend kernel must leave for a given
 * set. Walk labels every byte of a row as head, 8-byte group, single or untouched from the
 * destination address. The routines whose groups round differently from their singles pick a
 * formula by that label, so callers must pass the real destination address. ModeResult gives each
 * mode's target T, and Form mixes T into the destination with an opacity, source-alpha or
 * rule-mask weight. Kernel sends each kind, mode and variant either to a dedicated row routine or
 * to Form; the mask forms read the global RuleWeightTable.
 */
#include "pixel_reference.h"

#include <cmath>
#include <vector>

#include "layers/compose/composition.h"

namespace ref {
namespace {

// kUntouched marks bytes the walk never reaches, such as a trailing partial pixel in a pixel walk.
enum class Role : uint8_t { kUntouched, kHead, kGroup, kSingle };
// kNone starts the groups at byte 0 whatever the address; kBytes steps single bytes up to an
// 8-aligned address, and kPixels whole pixels.
enum class Head { kNone, kBytes, kPixels };

// The walk of one row: a head until the destination is 8-aligned (of bytes or of pixels, a pixel
// head stopping when less than a pixel is left), whole 8-byte groups, then single bytes or
// single pixels (bytes after the last whole pixel are not touched).
std::vector<Role> Walk(const uint8_t* d, size_t n, Head head, bool singlePixels) {
    std::vector<Role> roles(n, Role::kUntouched);
    const uintptr_t base = reinterpret_cast<uintptr_t>(d);
    size_t i = 0;
    // At address 5 mod 8 with n = 20: bytes 0 to 2 are head, 3 to 18 form two groups, and byte 19
    // is single.
    if (head == Head::kBytes)
        while (i < n && (base + i) % 8 != 0) roles[i++] = Role::kHead;
    // An address that is not a multiple of 4 never reaches 8-alignment in 4-byte steps, so then
    // every whole pixel is head.
    if (head == Head::kPixels)
        while (n - i >= 4 && (base + i) % 8 != 0)
            for (int k = 0; k < 4; ++k) roles[i++] = Role::kHead;
    while (n - i >= 8)
        for (int k = 0; k < 8; ++k) roles[i++] = Role::kGroup;
    if (singlePixels) {
        while (n - i >= 4)
            for (int k = 0; k < 4; ++k) roles[i++] = Role::kSingle;
    } else {
        while (i < n) roles[i++] = Role::kSingle;
    }
    return roles;
}

int Clamp(int x) { return x < 0 ? 0 : x > 255 ? 255 : x; }
// Product over 255, floored: Mul(255, 255) = 255, Mul(32, 16) = 2.
int Mul(int x, int y) { return static_cast<int>(std::floor(x * y / 255.0)); }
// Scales k against a to a 256-based weight, floored, with 0 when a is 0: Div(255, 255) = 256.
int Div(int a, int k) { return a >= 1 ? static_cast<int>(std::floor(256.0 * k / a)) : 0; }
int Scr(int s, int d) { return s + d - Mul(s, d); }
// Arithmetic shift right: rounds toward minus infinity.
int Shr(long long x, int k) { return static_cast<int>(std::floor(static_cast<double>(x) / (1LL << k))); }

}  // namespace

void ZeroBytes(uint8_t* d, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = 0;
}

void FillBytes(uint8_t* d, size_t n, uint32_t value) {
    // Only the low byte of value is used.
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(value & 255);
}

void FillDwords(uint8_t* d, size_t n, uint32_t value) {
    // Byte i of each dword takes bits 8 * (i % 4) upward, low byte first.
    for (size_t i = 0; i < n / 4 * 4; ++i) d[i] = static_cast<uint8_t>(value >> (8 * (i % 4)));
}

void CopyBytes(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
}

// Heads and singles move d toward s by floor((s - d) * a / 256). Groups average at 128 (kExt
// rounds up, kPlain halves each byte first) and work from s with 256 - a above 128. For a = 128, d
// = 1, s = 2: a kExt group gives 2, a kPlain group 1, a single 1.
void BlendRowConst(PixelSet set, uint8_t* d, const uint8_t* s, int a, size_t n) {
    const bool ext = set == PixelSet::kExt;
    const auto roles = Walk(d, n, ext ? Head::kBytes : Head::kNone, false);
    for (size_t i = 0; i < n; ++i) {
        int r;
        if (roles[i] != Role::kGroup) r = d[i] + Shr((s[i] - d[i]) * a, 8);
        else if (a == 128) r = ext ? (d[i] + s[i] + 1) >> 1 : (d[i] >> 1) + (s[i] >> 1);
        else if (a < 128) r = d[i] + Shr((s[i] - d[i]) * a, 8);
        else r = s[i] + Shr((d[i] - s[i]) * (256 - a), 8);
        d[i] = static_cast<uint8_t>(r);
    }
}

void BlendPixelsAlpha(PixelSet set, uint8_t* d, const uint8_t* s, size_t n) {
    const bool ext = set == PixelSet::kExt;
    const auto roles = Walk(d, n, ext ? Head::kPixels : Head::kNone, true);
    for (size_t i = 0; i < n; ++i) {
        // Alpha of the pixel that holds byte i.
        const int A = s[i - i % 4 + 3];
        // Groups blend the alpha byte like the colours; heads and singles skip it below.
        if (roles[i] == Role::kGroup) {
            // The plain group can reach -1 (d = 1 under an opaque black); stores saturate.
            d[i] = static_cast<uint8_t>(ext ? std::min(255, ((s[i] * A) >> 8) + ((d[i] * (255 - A)) >> 8))
                                            : Clamp(d[i] + Shr(A * Shr(s[i] - d[i], 1), 7)));
        } else if (roles[i] != Role::kUntouched && i % 4 != 3) {
            d[i] = static_cast<uint8_t>(d[i] + Shr((s[i] - d[i]) * (A + 1), 8));
        }
    }
}

void BlendPixelsAlphaOpacity(PixelSet set, uint8_t* d, const uint8_t* s, int opacity, size_t n) {
    const bool ext = set == PixelSet::kExt;
    const auto roles = Walk(d, n, ext ? Head::kPixels : Head::kNone, true);
    for (size_t i = 0; i < n; ++i) {
        // The source alpha scaled by opacity: A = 255 at opacity 128 gives w0 = 127.
        const int w0 = (s[i - i % 4 + 3] * opacity) >> 8;
        if (roles[i] == Role::kGroup) {
            d[i] = static_cast<uint8_t>(ext ? std::min(255, ((s[i] * w0) >> 8) + ((d[i] * (255 - w0)) >> 8))
                                            : (d[i] * (256 - w0) + s[i] * (w0 + 1)) >> 8);
        } else if (roles[i] != Role::kUntouched && i % 4 != 3) {
            d[i] = static_cast<uint8_t>(ext ? d[i] + Shr((s[i] - d[i]) * (w0 + 1), 8)
                                            : ((d[i] * (256 - w0)) >> 8) + ((s[i] * (w0 + 1)) >> 8));
        }
    }
}

void RuleBlendRow(PixelSet set, uint8_t* d, const uint8_t* s, const uint8_t* m, int phase, int vague, size_t n) {
    // Table path: one weight per whole pixel from the first mask byte, colour bytes only, and any
    // partial pixel at the end untouched.
    if (set == PixelSet::kPlain || vague == 256) {
        for (size_t p = 0; p + 4 <= n; p += 4) {
            const int w = RuleWeightTable[m[p]];
            // Weights 0 and 1 leave the pixel as it is.
            if (w <= 1) continue;
            for (size_t c = p; c < p + 3; ++c) d[c] = static_cast<uint8_t>(d[c] - Shr((d[c] - s[c]) * w, 8));
        }
        return;
    }
    const int h = vague >> 1;
    // The vague path derives group weights from the mask value. With vague 200 and phase 128: h =
    // 100, c = 12800 + 128 - 25600 = -12672, and mask 200 gives 7328, clamped to 255, so w = 256.
    const int c = phase * h + phase - 128 * vague;
    const auto roles = Walk(d, n, Head::kNone, false);
    for (size_t i = 0; i < n; ++i) {
        if (roles[i] == Role::kGroup) {
            const int w = Clamp(m[i] * h + c) + 1;
            d[i] = static_cast<uint8_t>(d[i] + ((s[i] * w) >> 8) - ((d[i] * w) >> 8));
        } else {
            // Singles use the table per byte, with their own mask byte, and include the alpha
            // byte.
            const int w = RuleWeightTable[m[i]];
            if (w > 1) d[i] = static_cast<uint8_t>(d[i] - Shr((d[i] - s[i]) * w, 8));
        }
    }
}

// Rounds like BlendRowConst but never takes a head, and writes into out from a and b.
void CrossFadeRows(PixelSet set, uint8_t* out, const uint8_t* a, const uint8_t* b, int k, size_t n) {
    const auto roles = Walk(out, n, Head::kNone, false);
    for (size_t i = 0; i < n; ++i) {
        int r;
        if (roles[i] != Role::kGroup) r = a[i] + Shr((b[i] - a[i]) * k, 8);
        else if (k == 128) r = set == PixelSet::kExt ? (a[i] + b[i] + 1) >> 1 : (a[i] >> 1) + (b[i] >> 1);
        else if (k < 128) r = a[i] + Shr((b[i] - a[i]) * k, 8);
        else r = b[i] + Shr((a[i] - b[i]) * (256 - k), 8);
        out[i] = static_cast<uint8_t>(r);
    }
}

void AddSaturateRow(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(std::min(255, d[i] + s[i]));
}

void AddSaturateRowOpacity(uint8_t* d, const uint8_t* s, int opacity, size_t n) {
    const auto roles = Walk(d, n, Head::kNone, false);
    for (size_t i = 0; i < n; ++i) {
        // Groups add the scaled source and saturate; other bytes scale the saturated sum. With
        // 200, 100 and 128 that is 250 against 227.
        if (roles[i] == Role::kGroup) d[i] = static_cast<uint8_t>(std::min(255, d[i] + ((s[i] * opacity) >> 8)));
        else d[i] = static_cast<uint8_t>(d[i] + Shr((std::min(255, d[i] + s[i]) - d[i]) * opacity, 8));
    }
}

void SubtractSaturateRow(uint8_t* d, const uint8_t* s, size_t n) {
    // Source minus destination, floored at 0.
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(std::max(0, s[i] - d[i]));
}

void MultiplyRow(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        d[i] = static_cast<uint8_t>(i < n / 4 * 4 ? (d[i] * (s[i] + 1)) >> 8 : Mul(s[i], d[i]));
}

void ScreenRow(PixelSet set, uint8_t* d, const uint8_t* s, size_t n) {
    const auto roles = Walk(d, n, Head::kNone, false);
    for (size_t i = 0; i < n; ++i) {
        // Singles are exact; groups subtract a shifted product and saturate. With d = s = 255:
        // kExt gives 510 - 254, clamped to 255, and kPlain gives 510 - 255 = 255.
        if (roles[i] != Role::kGroup) d[i] = static_cast<uint8_t>(Scr(s[i], d[i]));
        else if (set == PixelSet::kExt) d[i] = static_cast<uint8_t>(std::min(255, d[i] + s[i] - ((d[i] * s[i]) >> 8)));
        else d[i] = static_cast<uint8_t>(std::min(255, d[i] + s[i] - ((d[i] * (s[i] + 1)) >> 8)));
    }
}

void ScreenRowOpacity(uint8_t* d, const uint8_t* s, int opacity, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(d[i] + Shr((Scr(s[i], d[i]) - d[i]) * opacity, 8));
}

void LightenRow(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = std::max(d[i], s[i]);
}

void DarkenRow(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = std::min(d[i], s[i]);
}

void LinearBurnRow(uint8_t* d, const uint8_t* s, size_t n) {
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(std::max(0, d[i] + s[i] - 255));
}

void LinearLightRow(uint8_t* d, const uint8_t* s, size_t n) {
    // d + 2s - 256, clamped: s = 128 leaves d unchanged.
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(Clamp(d[i] + 2 * s[i] - 256));
}

void HalveRows2x2(PixelSet set, uint8_t* d, const uint8_t* s, int srcWidth, int count) {
    // Output pixel i averages source pixels 2i and 2i + 1 of both rows, where the second row
    // starts srcWidth pixels later. kExt averages in rounded pairs and kPlain sums and shifts: 1,
    // 0, 0, 0 gives 1 and 0.
    auto avg = [](int x, int y) { return (x + y + 1) >> 1; };
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c) {
            const int p00 = s[8 * i + c], p01 = s[8 * i + 4 + c];
            const int p10 = s[4 * srcWidth + 8 * i + c], p11 = s[4 * srcWidth + 8 * i + 4 + c];
            d[4 * i + c] = static_cast<uint8_t>(set == PixelSet::kExt ? avg(avg(p00, p10), avg(p01, p11))
                                                                      : (p00 + p01 + p10 + p11) >> 2);
        }
}

namespace {

// One pixel of source over a destination with alpha; the alpha byte first, the colours with the
// new alpha. With an opacity on the source the colour weight may pass 256: colours saturate.
void Over(uint8_t* d, const uint8_t* s, int srcOpacity, bool scaled) {
    const int A = s[3], dA = d[3];
    int newA, shift;
    long long W;
    // Scaled: the added alpha and the colour weight both carry srcOpacity, and the weight's extra
    // 256 factor is taken out with shift 16.
    if (scaled) {
        newA = (dA + Shr((A - Mul(dA, A)) * srcOpacity, 8)) % 256;
        W = static_cast<long long>(Div(newA, A)) * srcOpacity;
        shift = 16;
    } else {
        // Unscaled, both alphas 255: newA 255 and W = 256, so the colours become the source; both
        // 0 gives W = 0 and keeps them.
        newA = (dA + A - Mul(dA, A)) % 256;
        W = Div(newA, A);
        shift = 8;
    }
    d[3] = static_cast<uint8_t>(newA);
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(Clamp(d[c] + Shr((s[c] - d[c]) * W, shift)));
}

}  // namespace

void AlphaOver(uint8_t* d, const uint8_t* s, size_t n) {
    // Whole pixels only; bytes after the last whole pixel are not touched.
    for (size_t p = 0; p + 4 <= n; p += 4) Over(d + p, s + p, 256, false);
}

void AlphaOverSrcOpacity(uint8_t* d, const uint8_t* s, int opacity, size_t n) {
    for (size_t p = 0; p + 4 <= n; p += 4) Over(d + p, s + p, opacity, true);
}

void AlphaOverDstOpacity(uint8_t* d, const uint8_t* s, int opacity, size_t n) {
    for (size_t p = 0; p + 4 <= n; p += 4) {
        // The destination alpha is scaled first, so Over sees the reduced alpha.
        d[p + 3] = static_cast<uint8_t>((d[p + 3] * opacity) >> 8);
        Over(d + p, s + p, 256, false);
    }
}

void AlphaOverBothOpacity(uint8_t* d, const uint8_t* s, int dstOpacity, int srcOpacity, size_t n) {
    for (size_t p = 0; p + 4 <= n; p += 4) {
        d[p + 3] = static_cast<uint8_t>(((d[p + 3] * dstOpacity) >> 8) % 256);
        Over(d + p, s + p, srcOpacity, true);
    }
}

namespace {

// b below 128 multiplies 2a by b; b equal to 128 returns a; above that it is 2b - 257 + Mul(a, 512
// - 2b), so Overlay(0, 255) = 253.
int Overlay(int a, int b) {
    if (b < 128) return Mul(2 * a, b);
    if (b == 128) return a;
    return 2 * b - 257 + Mul(a, 512 - 2 * b);
}

// Each branch picks a factor q and a shift, and the result is d + floor((s - 128) * trunc(q) /
// 2^shift), clamped. SoftLight(0, 255): q = 16383, -128 * 16383 / 32768 floors to -64, giving 191.
int SoftLight(int s, int d) {
    double q;
    int shift = 15;
    if (s < 128) {
        q = 16384.0 - std::sqrt(256.0 - d);
    } else if (d <= 32) {
        q = 16384.0 - std::sqrt(256.0 - d) * (768 - 8 * d);
    } else {
        q = 16384.0 - std::sqrt(256.0 - d);
        shift = 16;
    }
    return Clamp(d + Shr((s - 128) * static_cast<long long>(std::trunc(q)), shift));
}

int VividLight(int s, int d) {
    // s = 0 gives 0 and s = 255 gives 255; the two middle branches divide by 2s and by 510 - 2s,
    // so neither divides by zero.
    if (s == 0) return 0;
    if (s < 128) return std::max(0, static_cast<int>(std::trunc(255.0 * (d - 255 + 2 * s) / (2 * s))));
    if (s < 255) return std::min(255, static_cast<int>(std::floor(255.0 * d / (510 - 2 * s))));
    return 255;
}

}  // namespace

// T for a source byte s over a destination byte d, or -1 for a mode outside the switch.
int ModeResult(int mode, int s, int d) {
    switch (mode) {
        case kBlendNormal: return s;
        case kBlendAdd: return std::min(255, s + d);
        case kBlendSubtract: return std::max(0, s - d);
        case kBlendMultiply: return Mul(s, d);
        case kBlendDivide: return d >= 1 ? std::min(255, static_cast<int>(std::floor(255.0 * s / d))) : (s > 0 ? 255 : 0);
        case kBlendScreen: return Scr(s, d);
        case kBlendLighten: return std::max(s, d);
        case kBlendDarken: return std::min(s, d);
        case kBlendDifference: return std::abs(s - d);
        case kBlendExclusion: return s + d - 2 * Mul(s, d);
        case kBlendOverlay: return Overlay(s, d);
        case kBlendColorDodge: return std::min(255, static_cast<int>(std::floor(256.0 * d / (256 - s))));
        // s + 1 is never 0. With s = 0, d = 255 gives 255, while d = 254 gives 255 - 256, clamped
        // to 0.
        case kBlendColorBurn: return std::max(0, 255 - static_cast<int>(std::floor(256.0 * (255 - d) / (s + 1))));
        case kBlendLinearBurn: return std::max(0, s + d - 255);
        case kBlendHardLight: return Overlay(d, s);
        case kBlendSoftLight: return SoftLight(s, d);
        case kBlendVividLight: return VividLight(s, d);
        case kBlendLinearLight: return Clamp(d + 2 * s - 256);
        case kBlendPinLight: return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
    }
    return -1;
}

namespace {

// Moves d toward T by floor((T - d) * w / 2^shift).
void FormByte(uint8_t& d, int T, long long w, int shift) { d = static_cast<uint8_t>(d + Shr((T - d) * w, shift)); }

// Opaque kinds change every byte, alpha included. Alpha and mask kinds handle colour bytes of
// whole pixels only, with one weight per pixel from the source alpha or from the table entry of
// the first mask byte.
void Form(BlendSourceKind kind, int mode, int variant, uint8_t* d, const uint8_t* s, const uint8_t* m, int opacity,
          size_t n) {
    if (kind == kSourceOpaque) {
        for (size_t i = 0; i < n; ++i) {
            const int T = ModeResult(mode, s[i], d[i]);
            if (variant == 1) d[i] = static_cast<uint8_t>(T);
            else if (mode == kBlendDifference) d[i] = static_cast<uint8_t>(d[i] + static_cast<int>(std::trunc((T - d[i]) * opacity / 256.0)));
            else FormByte(d[i], T, opacity, 8);
        }
        return;
    }
    for (size_t p = 0; p + 4 <= n; p += 4) {
        const int A = s[p + 3];
        long long w;
        int shift = 8;
        if (kind == kSourceAlpha) {
            w = variant == 1 ? A + 1 : (opacity * (A + 1)) >> 8;
        } else {
            const int mw = RuleWeightTable[m[p]];
            // Weights 0 and 1 leave the pixel as it is.
            if (mw <= 1) continue;
            w = mw;
            if (kind == kSourceMaskAlpha) {
                // Normal uses the alpha itself here, other modes alpha + 1: with weight 256 and
                // alpha 255, Normal reaches only 254 from 0 over 255.
                w = static_cast<long long>(mw) * (mode == kBlendNormal ? A : A + 1);
                shift = 16;
            }
        }
        for (size_t c = p; c < p + 3; ++c) FormByte(d[c], ModeResult(mode, s[c], d[c]), w, shift);
    }
}

}  // namespace

// Every mode in range has both variants, except that the mask-alpha kind has only variant 0.
bool HasKernel(BlendSourceKind kind, int mode, int variant) {
    if (mode < 0 || mode >= kBlendModeCount) return false;
    return kind != kSourceMaskAlpha || variant == 0;
}

void Kernel(PixelSet set, BlendSourceKind kind, int mode, int variant, uint8_t* d, const uint8_t* s,
            const uint8_t* m, int opacity, int phase, int vague, size_t n) {
    const bool full = variant == 1;
    if (kind == kSourceOpaque) {
        switch (mode) {
            // Opaque modes with a dedicated routine use it. Subtract, Multiply, Lighten, Darken,
            // LinearBurn and LinearLight have one only at full opacity; otherwise they break out
            // to Form.
            case kBlendNormal: return full ? CopyBytes(d, s, n) : BlendRowConst(set, d, s, opacity, n);
            case kBlendAdd: return full ? AddSaturateRow(d, s, n) : AddSaturateRowOpacity(d, s, opacity, n);
            case kBlendSubtract: if (full) return SubtractSaturateRow(d, s, n); break;
            case kBlendMultiply: if (full) return MultiplyRow(d, s, n); break;
            case kBlendScreen: return full ? ScreenRow(set, d, s, n) : ScreenRowOpacity(d, s, opacity, n);
            case kBlendLighten: if (full) return LightenRow(d, s, n); break;
            case kBlendDarken: if (full) return DarkenRow(d, s, n); break;
            case kBlendLinearBurn: if (full) return LinearBurnRow(d, s, n); break;
            case kBlendLinearLight: if (full) return LinearLightRow(d, s, n); break;
        }
    }
    if (mode == kBlendNormal && kind == kSourceAlpha)
        return full ? BlendPixelsAlpha(set, d, s, n) : BlendPixelsAlphaOpacity(set, d, s, opacity, n);
    // Only the full-opacity Normal mask kernel uses the rule blend, with phase and vague; every
    // other case goes to Form, which ignores the set, phase and vague.
    if (mode == kBlendNormal && kind == kSourceMask && full) return RuleBlendRow(set, d, s, m, phase, vague, n);
    Form(kind, mode, variant, d, s, m, opacity, n);
}

}  // namespace ref
