// Processor-dependent pixel-row routines, chosen once at start-up.
//
// Pixels are 32-bit B, G, R, A (not premultiplied). Counts are bytes unless a routine says
// pixels; weights and opacities run from 0 (nothing of the source) to 256 (all of it). Two sets
// give slightly different bytes (the plain set and the integer-SSE set); each set exists as
// portable C code and as SSE2 and AVX2 code that give the same bytes as the C code of that set.
//
// The environment switch VK_PIXEL_PATH, read once by InitPixelOps, forces slower paths so that
// one machine can run every one: a comma-separated list of
//   plain  the plain set even where the integer-SSE set is allowed,
//   c      the portable C code,
//   sse2   at most SSE2 code,
//   avx2   at most AVX2 code (the widest there is).
// The chosen set and code are written as a trace line (VK_TRACE=1) and kept in g_PixelPath.
#pragma once

#include <cstddef>
#include <cstdint>

struct PixelOps {
    void (*zeroBytes)(void* dst, size_t n);                                      // 0
    void (*fillBytes)(void* dst, size_t n, uint32_t value);                      // 1
    void (*fillDwords)(void* dst, size_t n, uint32_t value);                     // 2
    void (*copyBytes)(void* dst, const void* src, size_t n);                     // 3
    void (*blendRowConst)(void* dst, const void* src, int32_t a, size_t n);      // 4
    void (*blendPixelsAlpha)(void* dst, const void* src, size_t n);              // 5
    void (*blendPixelsAlphaOpacity)(void* dst, const void* src, int32_t opacity, size_t n);  // 6
    void (*ruleBlendRow)(void* dst, const void* src, const void* mask, int32_t phase, int32_t vague,
                         size_t n);                                               // 7
    void (*crossFadeRows)(void* out, const void* a, const void* b, int32_t k, size_t n);  // 8
    void (*addSaturateRow)(void* dst, const void* src, size_t n);                // 9
    void (*addSaturateRowOpacity)(void* dst, const void* src, int32_t opacity, size_t n);  // 10
    void (*subtractSaturateRow)(void* dst, const void* src, size_t n);           // 11
    void (*multiplyRow)(void* dst, const void* src, size_t n);                   // 12
    void (*screenRow)(void* dst, const void* src, size_t n);                     // 13
    void (*screenRowOpacity)(void* dst, const void* src, int32_t opacity, size_t n);  // 14
    void (*lightenRow)(void* dst, const void* src, size_t n);                    // 15
    void (*darkenRow)(void* dst, const void* src, size_t n);                     // 16
    void (*linearBurnRow)(void* dst, const void* src, size_t n);                 // 17
    void (*linearLightRow)(void* dst, const void* src, size_t n);                // 18
    void (*halveRows2x2)(void* dst, const void* src, int32_t srcWidth, int32_t count);  // 19
    void (*alphaOver)(void* dst, const void* src, size_t n);                     // 20
    void (*alphaOverSrcOpacity)(void* dst, const void* src, int32_t opacity, size_t n);  // 21
    void (*alphaOverDstOpacity)(void* dst, const void* src, int32_t opacity, size_t n);  // 22
    void (*alphaOverBothOpacity)(void* dst, const void* src, int32_t dstOpacity, int32_t srcOpacity,
                                 size_t n);                                       // 23
};

// The routines every other part calls. Holds the plain set in C until InitPixelOps runs, so an
// early clear or copy still works.
extern PixelOps PixelOpTable;

enum class PixelSet : uint8_t { kPlain, kExt };
enum class PixelCode : uint8_t { kC, kSse2, kAvx2 };

struct PixelPath {
    PixelSet set;
    PixelCode code;
};
extern PixelPath g_PixelPath;

// Detects the processor, chooses the set by processor and the user settings' two switches and the
// code by processor and VK_PIXEL_PATH, and fills PixelOpTable and the scalers' ScaleKernelTable. Called once at start-up, before
// any pixel work, thread or AllocZeroed.
void InitPixelOps(uint8_t allowSse, uint8_t allowSse2);

// The choice InitPixelOps makes, without side effects. `pathSwitch` is VK_PIXEL_PATH (or null).
PixelPath ChoosePixelPath(uint8_t hasSse, uint8_t hasSse2, uint8_t hasAvx2, uint8_t allowSse,
                          uint8_t allowSse2, const char* pathSwitch);

// The routines of one set in one code; null when this build has no such code.
const PixelOps* FindPixelOps(PixelSet set, PixelCode code);
// Whether the processor can run that code (after DetectCpuFeatures).
bool CpuRunsPixelCode(PixelCode code);
const char* PixelSetName(PixelSet set);
const char* PixelCodeName(PixelCode code);

// Allocates size bytes from the runtime heap, cleared through slot 0; null when the heap is
// exhausted (nothing is reported). Free with free().
void* AllocZeroed(size_t size);
