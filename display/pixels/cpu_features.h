// What the processor offers, detected once at start-up.
#pragma once

#include <cstdint>

// One byte per flag, 0 until DetectCpuFeatures runs.
struct CpuFeatures {
    uint8_t mmx;
    uint8_t amd3dNow;
    uint8_t amd3dNowExt;
    uint8_t sse;
    uint8_t sse2;
    uint8_t sse3;
    uint8_t ssse3;
    uint8_t sse41;
    uint8_t sse42;
    uint8_t sse4a;
    uint8_t xop;
};
extern CpuFeatures CpuFeatureFlags;

// 1 when the processor has AVX2 and the system saves the wide registers; set by DetectCpuFeatures.
extern uint8_t g_CpuHasAvx2;

uint8_t IsCpuidSupported();
void DetectCpuFeatures();
