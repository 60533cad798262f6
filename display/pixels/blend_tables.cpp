/*
 * Builds the lookup tables and the per-mode kernel table that blending reads.
 * FillBlendFunctionTable takes the form kernels for the chosen code (AVX2, SSE2, else portable C)
 * and writes them into slots indexed by mode and variant (1 for full opacity, 0 for partial). It
 * then overwrites some slots with the pixel-row wrappers, which call through PixelOpTable.
 * InitBlendTables reads g_PixelPath.code, so it must run after InitPixelOps; before that the path
 * still says C. The two finders clamp their inputs, send unknown modes to Normal, and return a
 * do-nothing kernel for an empty slot.
 */
#include <cmath>

#include "display/pixels/blend.h"
#include "display/pixels/blend_forms.h"
#include "display/pixels/product_tables.h"

// Zero until InitBlendTables fills it; the two finders below read only this table.
BlendKernels BlendFunctionTable;
// Indexed by s + d (0..510) and saturating at 255: 200 + 100 = 300 reads 255.
uint8_t BlendAddTable[511];
// Indexed by 255 + s - d, so each entry is max(0, s - d): s=100, d=40 reads entry 315, giving 60,
// while s=40, d=100 gives 0.
uint8_t BlendSubtractTable[511];
// Each entry holds ModeResult(m, s, d) for one source byte s and destination byte d.
uint8_t BlendModeTables[kBlendModeCount][256][256];
// Entry [a][k] holds 256*k/a, for example [128][64] = 128. Row 0 is never written, so it stays
// zero.
uint16_t AlphaDivideTable[256][256];
// The low and high bytes of SoftLightDarkFactor(d) for d 0..32, which is the dark range of
// SoftLight. These values run from 4096 at d=0 to 8721 at d=32.
uint8_t SoftLightDarkFactorLow[33];
uint8_t SoftLightDarkFactorHigh[33];

// The kernels that are pixel-row routines; they follow the set InitPixelOps chose.
void BlendRowNormalOpaqueFull(void* dst, const void* src, int32_t, size_t n) { PixelOpTable.copyBytes(dst, src, n); }
// The opacity arrives already clamped by FindBlendRowKernel, and this variant is used only for
// values below 256.
void BlendRowNormalOpaquePartial(void* dst, const void* src, int32_t opacity, size_t n) {
    PixelOpTable.blendRowConst(dst, src, opacity, n);
}
void BlendRowNormalAlphaFull(void* dst, const void* src, int32_t, size_t n) { PixelOpTable.blendPixelsAlpha(dst, src, n); }
void BlendRowNormalAlphaPartial(void* dst, const void* src, int32_t opacity, size_t n) {
    PixelOpTable.blendPixelsAlphaOpacity(dst, src, opacity, n);
}
// The mask kernel receives phase and vague unchanged and ignores opacity; the fast path fills only
// the full variant.
void BlendRowNormalMaskFull(void* dst, const void* src, const void* mask, int32_t phase, int32_t vague, size_t n) {
    PixelOpTable.ruleBlendRow(dst, src, mask, phase, vague, n);
}
void BlendRowAddOpaqueFull(void* dst, const void* src, int32_t, size_t n) { PixelOpTable.addSaturateRow(dst, src, n); }
void BlendRowAddOpaquePartial(void* dst, const void* src, int32_t opacity, size_t n) {
    PixelOpTable.addSaturateRowOpacity(dst, src, opacity, n);
}
void BlendRowSubtractOpaqueFull(void* dst, const void* src, int32_t, size_t n) {
    PixelOpTable.subtractSaturateRow(dst, src, n);
}
void BlendRowMultiplyOpaqueFull(void* dst, const void* src, int32_t, size_t n) { PixelOpTable.multiplyRow(dst, src, n); }
void BlendRowScreenOpaqueFull(void* dst, const void* src, int32_t, size_t n) { PixelOpTable.screenRow(dst, src, n); }
void BlendRowScreenOpaquePartial(void* dst, const void* src, int32_t opacity, size_t n) {
    PixelOpTable.screenRowOpacity(dst, src, opacity, n);
}
void BlendRowLightenOpaqueFull(void* dst, const void* src, int32_t, size_t n) { PixelOpTable.lightenRow(dst, src, n); }
void BlendRowDarkenOpaqueFull(void* dst, const void* src, int32_t, size_t n) { PixelOpTable.darkenRow(dst, src, n); }
void BlendRowLinearBurnOpaqueFull(void* dst, const void* src, int32_t, size_t n) {
    PixelOpTable.linearBurnRow(dst, src, n);
}
void BlendRowLinearLightOpaqueFull(void* dst, const void* src, int32_t, size_t n) {
    PixelOpTable.linearLightRow(dst, src, n);
}

namespace {

// Returned for an empty slot, so callers can call the kernel they get without a null check; it
// leaves the row untouched.
void LeaveRow(void*, const void*, int32_t, size_t) {}
void LeaveMaskRow(void*, const void*, const void*, int32_t, int32_t, size_t) {}

// The column is offset by 255, so a negative x still lands inside the table. The entry is read as
// int16_t, so it can be negative.
int Product255(int a, int x) { return static_cast<int16_t>(ProductTable255[a][x + 255]); }

// Splits at b = 128, and b = 128 returns a exactly. Above 128 the result is 2b - 257 plus the
// product with 512 - 2b, so b=200 gives 143 + Product255(a, 112). HardLight reuses this with the
// arguments swapped.
int Overlay(int a, int b) {
    if (b < 128) return Product255(a, 2 * b);
    if (b == 128) return a;
    return 2 * b - 257 + Product255(a, 512 - 2 * b);
}

// Fixed-point factor for the dark range. For d=0 it is 16384 - 16*768 = 4096, and for d=32 it is
// 16384 - 14.97*512, truncated to 8721.
int SoftLightDarkFactor(int d) { return static_cast<int>(16384.0 - std::sqrt(256.0 - d) * (768 - 8 * d)); }

// Each branch adds d to (s - 128) times a weight. So s = 128 returns d unchanged, and the result
// is clamped to 0..255 at the end. Dark destinations (d ≤ 32) with s ≥ 128 use the dark factor.
// Brighter ones use half the weight of the s < 128 branch (a shift of 16 instead of 15).
int SoftLight(int s, int d) {
    const double root = std::sqrt(256.0 - d);
    int r;
    if (s < 128) r = d + (((s - 128) * static_cast<int>(16384.0 - root)) >> 15);
    else if (d <= 32) r = d + (((s - 128) * SoftLightDarkFactor(d)) >> 15);
    else r = d + (((s - 128) * static_cast<int>(16384.0 - root)) >> 16);
    return r < 0 ? 0 : r > 255 ? 255 : r;
}

// Below 128 the source acts as a burn with 2s: s=64, d=200 gives 255*73/128 = 145. From 128 to 254
// it acts as a dodge with 510 - 2s: s=192, d=100 gives 255*100/126 = 202. s=0 and s=255 are
// answered directly, so no division by zero happens.
int VividLight(int s, int d) {
    if (s == 0) return 0;
    if (s < 128) {
        const int v = 255 * (d - 255 + 2 * s) / (2 * s);
        return v < 0 ? 0 : v;
    }
    if (s < 255) {
        const int v = 255 * d / (510 - 2 * s);
        return v > 255 ? 255 : v;
    }
    return 255;
}

// Computes one channel, where s is the source byte and d the destination byte, both 0..255. Add
// and Subtract read the tables above, so those must be filled before this runs.
int ModeResult(int mode, int s, int d) {
    switch (mode) {
        case kBlendNormal: return s;
        case kBlendAdd: return BlendAddTable[s + d];
        case kBlendSubtract: return BlendSubtractTable[255 + s - d];
        case kBlendMultiply: return s * d / 255;
        case kBlendDivide:
            // A zero destination would divide by zero, so it gives 255 for any nonzero source and
            // 0 when both are 0.
            if (d == 0) return s > 0 ? 255 : 0;
            return 255 * s / d > 255 ? 255 : 255 * s / d;
        case kBlendScreen: return s + d - Product255(s, d);
        case kBlendLighten: return s > d ? s : d;
        case kBlendDarken: return s < d ? s : d;
        case kBlendDifference: return s > d ? s - d : d - s;
        case kBlendExclusion: return s + d - 2 * (s * d / 255);
        case kBlendOverlay: return Overlay(s, d);
        // The divisor 256 - s is at least 1; s=255, d=1 gives 256, which is clamped to 255.
        case kBlendColorDodge: return 256 * d / (256 - s) > 255 ? 255 : 256 * d / (256 - s);
        case kBlendColorBurn: {
            // The divisor s + 1 is at least 1; s=0, d=255 gives 255, and lower d goes negative and
            // clamps to 0.
            const int v = 255 - 256 * (255 - d) / (s + 1);
            return v < 0 ? 0 : v;
        }
        case kBlendLinearBurn: return s + d > 255 ? s + d - 255 : 0;
        case kBlendHardLight: return Overlay(d, s);
        case kBlendSoftLight: return SoftLight(s, d);
        case kBlendVividLight: return VividLight(s, d);
        case kBlendLinearLight: {
            const int v = d + 2 * s - 256;
            return v < 0 ? 0 : v > 255 ? 255 : v;
        }
        case kBlendPinLight:
            if (s < 128) return d < 2 * s ? d : 2 * s;
            return d > 2 * s - 255 ? d : 2 * s - 255;
    }
    // A mode outside the switch gives the source byte, as Normal does.
    return s;
}

// Pixel-row routines that beat the generic form kernels for their case; each row replaces the
// form kernel of its kind, mode and variant (1: full opacity), whatever the code.
struct BlendFastPath {
    // Selects the table: mask kinds go to mask, alpha to alpha, and any other kind to opaque.
    BlendSourceKind kind;
    int32_t mode;
    // 1 for full opacity and 0 for partial, matching the second index of the kernel tables.
    int variant;
    // Set for opaque and alpha entries; maskRow is set only for mask entries.
    BlendRowFn row;
    BlendMaskRowFn maskRow;
};
// No two entries share kind, mode and variant, so their order does not matter. A mode listed only
// with variant 1 keeps its form kernel for partial opacity.
constexpr BlendFastPath kBlendFastPaths[] = {
    {kSourceOpaque, kBlendNormal, 1, BlendRowNormalOpaqueFull, nullptr},
    {kSourceOpaque, kBlendNormal, 0, BlendRowNormalOpaquePartial, nullptr},
    {kSourceAlpha, kBlendNormal, 1, BlendRowNormalAlphaFull, nullptr},
    {kSourceAlpha, kBlendNormal, 0, BlendRowNormalAlphaPartial, nullptr},
    {kSourceMask, kBlendNormal, 1, nullptr, BlendRowNormalMaskFull},
    {kSourceOpaque, kBlendAdd, 1, BlendRowAddOpaqueFull, nullptr},
    {kSourceOpaque, kBlendAdd, 0, BlendRowAddOpaquePartial, nullptr},
    {kSourceOpaque, kBlendSubtract, 1, BlendRowSubtractOpaqueFull, nullptr},
    {kSourceOpaque, kBlendMultiply, 1, BlendRowMultiplyOpaqueFull, nullptr},
    {kSourceOpaque, kBlendScreen, 1, BlendRowScreenOpaqueFull, nullptr},
    {kSourceOpaque, kBlendScreen, 0, BlendRowScreenOpaquePartial, nullptr},
    {kSourceOpaque, kBlendLighten, 1, BlendRowLightenOpaqueFull, nullptr},
    {kSourceOpaque, kBlendDarken, 1, BlendRowDarkenOpaqueFull, nullptr},
    {kSourceOpaque, kBlendLinearBurn, 1, BlendRowLinearBurnOpaqueFull, nullptr},
    {kSourceOpaque, kBlendLinearLight, 1, BlendRowLinearLightOpaqueFull, nullptr},
};

// Indexed by mode value, so position i must name mode i.
const char* const kModeNames[kBlendModeCount] = {
    "Normal", "Add", "Subtract", "Multiply", "Divide", "Screen", "Lighten",
    "Darken", "Difference", "Exclusion", "Overlay", "ColorDodge", "ColorBurn", "LinearBurn",
    "HardLight", "SoftLight", "VividLight", "LinearLight", "PinLight"};

}  // namespace

// Out-of-range modes get an empty string, never a null pointer.
const char* BlendModeName(int32_t mode) { return mode >= 0 && mode < kBlendModeCount ? kModeNames[mode] : ""; }

// The AVX2 and SSE2 getters may return null for a build without that code, and then the C forms
// are used. The table is reset first, so a slot never written stays null, such as maskAlpha[m][1],
// which the finder never reads.
void FillBlendFunctionTable(BlendKernels& table, PixelCode code) {
    const BlendFormKernels* forms = code == PixelCode::kAvx2 ? BlendFormsAvx2()
                                    : code == PixelCode::kSse2 ? BlendFormsSse2()
                                                               : nullptr;
    if (!forms) forms = &BlendFormsC();
    table = BlendKernels{};
    for (int m = 0; m < kBlendModeCount; ++m) {
        table.opaque[m][1] = forms->opaqueFull[m];
        table.opaque[m][0] = forms->opaquePartial[m];
        table.alpha[m][1] = forms->alphaFull[m];
        table.alpha[m][0] = forms->alphaPartial[m];
        // Mask kernels do not depend on the opacity variant, so both slots share the form kernel
        // until a fast path replaces variant 1.
        table.mask[m][0] = table.mask[m][1] = forms->mask[m];
        table.maskAlpha[m][0] = forms->maskAlpha[m];
    }
    for (const BlendFastPath& path : kBlendFastPaths) {
        if (path.kind == kSourceMask) table.mask[path.mode][path.variant] = path.maskRow;
        else (path.kind == kSourceAlpha ? table.alpha : table.opaque)[path.mode][path.variant] = path.row;
    }
}

void InitBlendTables() {
    // Uses the code InitPixelOps recorded, so the forms match the pixel routines the fast paths
    // call.
    FillBlendFunctionTable(BlendFunctionTable, g_PixelPath.code);
    // Starts at 1 because row 0 would divide by zero; that row stays zero.
    for (int a = 1; a < 256; ++a)
        for (int k = 0; k < 256; ++k) AlphaDivideTable[a][k] = static_cast<uint16_t>(256 * k / a);
    for (int i = 0; i < 511; ++i) {
        BlendAddTable[i] = static_cast<uint8_t>(i < 255 ? i : 255);
        BlendSubtractTable[i] = static_cast<uint8_t>(i > 255 ? i - 255 : 0);
    }
    // The bound 32 matches the d ≤ 32 branch of SoftLight.
    for (int d = 0; d <= 32; ++d) {
        SoftLightDarkFactorLow[d] = static_cast<uint8_t>(SoftLightDarkFactor(d));
        SoftLightDarkFactorHigh[d] = static_cast<uint8_t>(SoftLightDarkFactor(d) >> 8);
    }
    // Runs last because ModeResult reads the add and subtract tables filled just above. It fills
    // 65536 entries for each mode.
    for (int m = 0; m < kBlendModeCount; ++m)
        for (int s = 0; s < 256; ++s)
            for (int d = 0; d < 256; ++d) BlendModeTables[m][s][d] = static_cast<uint8_t>(ModeResult(m, s, d));
}

namespace {

// Keeps the table index in range by treating any unknown mode as Normal.
int32_t TableMode(int32_t mode) { return mode >= 0 && mode < kBlendModeCount ? mode : kBlendNormal; }

}  // namespace

// Clamps the caller's opacity in place to 0..256, and the caller keeps the clamped value. The
// shift makes only 256 choose variant 1: 255 gives 0 and 256 gives 1. Every kind except alpha
// reads the opaque table.
BlendRowFn FindBlendRowKernel(BlendSourceKind kind, int32_t mode, int32_t* opacity) {
    if (*opacity < 0) *opacity = 0;
    if (*opacity > 256) *opacity = 256;
    const int variant = *opacity >> 8;
    const auto& entries = kind == kSourceAlpha ? BlendFunctionTable.alpha : BlendFunctionTable.opaque;
    BlendRowFn kernel = entries[TableMode(mode)][variant];
    return kernel ? kernel : LeaveRow;
}

// Does not clamp opacity: 256 or more picks variant 1, and anything lower picks 0. Mask-alpha
// kernels always use variant 0, whatever the opacity.
BlendMaskRowFn FindBlendMaskKernel(BlendSourceKind kind, int32_t mode, int32_t opacity) {
    BlendMaskRowFn kernel = kind == kSourceMaskAlpha ? BlendFunctionTable.maskAlpha[TableMode(mode)][0]
                                                     : BlendFunctionTable.mask[TableMode(mode)][opacity >= 256 ? 1 : 0];
    return kernel ? kernel : LeaveMaskRow;
}
