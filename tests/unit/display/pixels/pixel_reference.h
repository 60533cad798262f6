// The oracle of the pixel tests: every row routine and blend kernel written again, one byte at a
// time, straight from the formulas, walking each row the way the routine is meant to (heads,
// whole 8-byte groups, single elements). Slow and obvious on purpose.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/pixels/blend.h"
#include "display/pixels/pixel_ops.h"

namespace ref {

// Slot routines: the same arguments as the PixelOps slots, plus the set.
void ZeroBytes(uint8_t* d, size_t n);
void FillBytes(uint8_t* d, size_t n, uint32_t value);
void FillDwords(uint8_t* d, size_t n, uint32_t value);
void CopyBytes(uint8_t* d, const uint8_t* s, size_t n);
void BlendRowConst(PixelSet set, uint8_t* d, const uint8_t* s, int a, size_t n);
void BlendPixelsAlpha(PixelSet set, uint8_t* d, const uint8_t* s, size_t n);
void BlendPixelsAlphaOpacity(PixelSet set, uint8_t* d, const uint8_t* s, int opacity, size_t n);
void RuleBlendRow(PixelSet set, uint8_t* d, const uint8_t* s, const uint8_t* m, int phase, int vague, size_t n);
void CrossFadeRows(PixelSet set, uint8_t* out, const uint8_t* a, const uint8_t* b, int k, size_t n);
void AddSaturateRow(uint8_t* d, const uint8_t* s, size_t n);
void AddSaturateRowOpacity(uint8_t* d, const uint8_t* s, int opacity, size_t n);
void SubtractSaturateRow(uint8_t* d, const uint8_t* s, size_t n);
void MultiplyRow(uint8_t* d, const uint8_t* s, size_t n);
void ScreenRow(PixelSet set, uint8_t* d, const uint8_t* s, size_t n);
void ScreenRowOpacity(uint8_t* d, const uint8_t* s, int opacity, size_t n);
void LightenRow(uint8_t* d, const uint8_t* s, size_t n);
void DarkenRow(uint8_t* d, const uint8_t* s, size_t n);
void LinearBurnRow(uint8_t* d, const uint8_t* s, size_t n);
void LinearLightRow(uint8_t* d, const uint8_t* s, size_t n);
void HalveRows2x2(PixelSet set, uint8_t* d, const uint8_t* s, int srcWidth, int count);
void AlphaOver(uint8_t* d, const uint8_t* s, size_t n);
void AlphaOverSrcOpacity(uint8_t* d, const uint8_t* s, int opacity, size_t n);
void AlphaOverDstOpacity(uint8_t* d, const uint8_t* s, int opacity, size_t n);
void AlphaOverBothOpacity(uint8_t* d, const uint8_t* s, int dstOpacity, int srcOpacity, size_t n);

// T(s, d) of a mode from its formula.
int ModeResult(int mode, int s, int d);

// The kernel that BlendFunctionTable holds for (kind, mode, variant), applied to one row.
// Opacity is used by kinds 0 and 1; mask, phase and vague by kinds 2 and 3.
void Kernel(PixelSet set, BlendSourceKind kind, int mode, int variant, uint8_t* d, const uint8_t* s,
            const uint8_t* m, int opacity, int phase, int vague, size_t n);
// Whether the table has a kernel there.
bool HasKernel(BlendSourceKind kind, int mode, int variant);

}  // namespace ref
