// Row kernels of the frame scalers and the resampler, one set per code (portable C, SSE2, AVX2)
// giving the same bytes. InitPixelOps installs the set of the code it chose for the pixel-row
// routines, so VK_PIXEL_PATH forces the slower ones too.
#pragma once

#include <cstdint>

#include "display/pixels/pixel_ops.h"
#include "display/pixels/resample_kernels.h"

struct ScaleRowKernels {
    // dst[i] = row[x0 + cols[i]], the sum taken in 32 bits (it lies within the row).
    void (*nearestRow)(uint32_t* dst, const uint32_t* row, int32_t x0, const uint32_t* cols, int32_t count);
    // The horizontal pass of the smooth scalers: per column i the pixels P0 = row[sx[i]] and
    // P1 = row[sx[i] + 1] and the weight fx in each 16-bit lane of lanes[i]; out words 4i..4i+3
    // = P0 * (256 - fx) + P1 * fx of bytes B, G, R, A.
    void (*smoothColumns)(uint16_t* out, const uint32_t* row, const int32_t* sx, const uint64_t* lanes,
                          int32_t count);
    // The vertical pass of two such rows, bottom weighing fy, per byte:
    // ((top >> 8) * (256 - fy) + (bottom >> 8) * fy) >> 8.
    void (*smoothRows)(uint32_t* dst, const uint16_t* top, const uint16_t* bottom, int32_t fy, int32_t count);
    // The threaded scaler's rounding: ((top * (256 - fy)) >> 16) + ((bottom * fy) >> 16).
    void (*smoothRowsThreaded)(uint32_t* dst, const uint16_t* top, const uint16_t* bottom, int32_t fy,
                               int32_t count);
    // The resampler's cubic convolution and Lanczos-2 (display/pixels/resample_kernels.h).
    void (*cubicRows)(const ResampleRows& r);
    void (*lanczosRows)(const ResampleRows& r);
};

// The kernels the scalers call. Holds the C set until InitPixelOps runs.
extern ScaleRowKernels ScaleKernelTable;

// The set of one code, never null: a code this build lacks gives the C set.
const ScaleRowKernels& FindScaleKernels(PixelCode code);

const ScaleRowKernels& ScaleKernelsC();
// Null when this build has no such code.
const ScaleRowKernels* ScaleKernelsSse2();
const ScaleRowKernels* ScaleKernelsAvx2();
