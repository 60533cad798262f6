// The blend kernels that compute a mode's T(s, d) themselves (the forms), one set per code.
// The kernels that are pixel-row routines are not here: they go through PixelOpTable.
#pragma once

#include "display/pixels/blend.h"

struct BlendFormKernels {
    BlendRowFn opaqueFull[kBlendModeCount];
    BlendRowFn opaquePartial[kBlendModeCount];
    BlendRowFn alphaFull[kBlendModeCount];
    BlendRowFn alphaPartial[kBlendModeCount];
    BlendMaskRowFn mask[kBlendModeCount];
    BlendMaskRowFn maskAlpha[kBlendModeCount];
};

const BlendFormKernels& BlendFormsC();
// Null when this build has no such code.
const BlendFormKernels* BlendFormsSse2();
const BlendFormKernels* BlendFormsAvx2();

// SoftLight's factor trunc(16384 - sqrt(256 - d) * (768 - 8d)) for d = 0..32, split into its
// low and high bytes for byte shuffles; built with the blend tables.
extern uint8_t SoftLightDarkFactorLow[33];
extern uint8_t SoftLightDarkFactorHigh[33];
