// Blend kernels: one row of a child layer laid onto its parent, by how the source's weight is
// given (the source kind), by blend mode and by whether the opacity is full.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/pixels/pixel_ops.h"

enum BlendMode : int32_t {
    kBlendNormal,
    kBlendAdd,
    kBlendSubtract,
    kBlendMultiply,
    kBlendDivide,
    kBlendScreen,
    kBlendLighten,
    kBlendDarken,
    kBlendDifference,
    kBlendExclusion,
    kBlendOverlay,
    kBlendColorDodge,
    kBlendColorBurn,
    kBlendLinearBurn,
    kBlendHardLight,
    kBlendSoftLight,
    kBlendVividLight,
    kBlendLinearLight,
    kBlendPinLight,
    kBlendModeCount
};

enum BlendSourceKind : int32_t {
    kSourceOpaque,     // weight = opacity
    kSourceAlpha,      // source alpha and opacity
    kSourceMask,       // rule mask weight (opacity folded in)
    kSourceMaskAlpha,  // rule mask weight times source alpha
};

// Kinds 0 and 1. Partial kernels take opacity 0..255, full ones ignore it; n is in bytes.
using BlendRowFn = void (*)(void* dst, const void* src, int32_t opacity, size_t n);
// Kinds 2 and 3: the mask row has the source's coordinates; phase and vague are the source
// layer's rule fields (only the Normal full-opacity mask kernel reads them).
using BlendMaskRowFn = void (*)(void* dst, const void* src, const void* mask, int32_t phase,
                                int32_t vague, size_t n);

// [mode][variant], variant = opacity >> 8 (1: full opacity). Mode 19 has no kernels, kind 3 has
// only variant 0, and kind 2 has one kernel for both variants except for Normal.
constexpr int kBlendTableModes = 20;
struct BlendKernels {
    BlendRowFn opaque[kBlendTableModes][2];
    BlendRowFn alpha[kBlendTableModes][2];
    BlendMaskRowFn mask[kBlendTableModes][2];
    BlendMaskRowFn maskAlpha[kBlendTableModes][2];
};
extern BlendKernels BlendFunctionTable;

// The kernel for a layer, never null: a mode outside 0..18 is drawn as Normal and the opacity is
// limited to 0..256 (written back, since the kernel takes it too).
BlendRowFn FindBlendRowKernel(BlendSourceKind kind, int32_t mode, int32_t* opacity);
BlendMaskRowFn FindBlendMaskKernel(BlendSourceKind kind, int32_t mode, int32_t opacity);

// T(s, d) of every mode, row = source byte, column = destination byte; Add[s + d] and
// Sub[255 + s - d] as byte tables of their own.
extern uint8_t BlendAddTable[511];
extern uint8_t BlendSubtractTable[511];
extern uint8_t BlendModeTables[kBlendModeCount][256][256];
// [a][k] = 256 * k / a rounded down, row 0 all 0: the alpha-over routines divide through it.
extern uint16_t AlphaDivideTable[256][256];

// Fills BlendFunctionTable for the code that InitPixelOps chose and builds the lookup tables.
// Needs ProductTable255.
void InitBlendTables();

// The table as it is for one code (the tests and the benchmark compare codes).
void FillBlendFunctionTable(BlendKernels& table, PixelCode code);

// The mode's name as kernels are named after it ("Multiply", "PinLight"); "" outside 0..18.
const char* BlendModeName(int32_t mode);
