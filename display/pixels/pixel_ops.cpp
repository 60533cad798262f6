/*
 * Chooses, once at start-up, which pixel-routine table the program uses. InitPixelOps detects the
 * processor and picks a set and a code through ChoosePixelPath. It then falls back to narrower
 * code when this build lacks the chosen one, copies that table into PixelOpTable and picks the
 * matching scale kernels. Finally it records the result in g_PixelPath and writes a trace line.
 * AllocZeroed clears memory through whichever table is current.
 */
#include "display/pixels/pixel_ops.h"

#include <cstdlib>
#include <cstring>

#include "display/pixels/cpu_features.h"
#include "display/pixels/pixel_ops_paths.h"
#include "display/pixels/scale_kernels.h"
#include "engine/base/trace.h"

// Plain C until InitPixelOps overwrites it; InitBlendTables reads the code from here.
PixelPath g_PixelPath = {PixelSet::kPlain, PixelCode::kC};

const char* PixelSetName(PixelSet set) { return set == PixelSet::kExt ? "integer-SSE" : "plain"; }

const char* PixelCodeName(PixelCode code) {
    switch (code) {
        case PixelCode::kC: return "C";
        case PixelCode::kSse2: return "SSE2";
        case PixelCode::kAvx2: return "AVX2";
    }
    return "?";
}

// The set comes from the processor and the two allow switches: SSE2 allowed gives the integer-SSE
// set even when allowSse is 0. The code comes only from the processor, and AVX2 also needs SSE2.
// The switch string can only lower either one.
PixelPath ChoosePixelPath(uint8_t hasSse, uint8_t hasSse2, uint8_t hasAvx2, uint8_t allowSse, uint8_t allowSse2,
                          const char* pathSwitch) {
    int mode = hasSse && allowSse ? 2 : 1;
    if (hasSse2 && allowSse2) mode = 3;
    PixelPath path{mode >= 2 ? PixelSet::kExt : PixelSet::kPlain,
                   hasAvx2 && hasSse2 ? PixelCode::kAvx2 : hasSse2 ? PixelCode::kSse2 : PixelCode::kC};
    // The switch only ever takes a path down, so a setting can never ask for code the
    // processor cannot run.
    for (const char* p = pathSwitch; p && *p;) {
        const char* end = std::strchr(p, ',');
        const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        auto is = [&](const char* word) { return len == std::strlen(word) && std::strncmp(p, word, len) == 0; };
        PixelCode cap = PixelCode::kAvx2;
        if (is("plain")) path.set = PixelSet::kPlain;
        else if (is("c")) cap = PixelCode::kC;
        else if (is("sse2")) cap = PixelCode::kSse2;
        // Relies on the order kC < kSse2 < kAvx2: "sse2" then "c" ends at C, and a later "sse2"
        // cannot raise it again.
        if (path.code > cap) path.code = cap;
        // Steps past the comma; for the last token, p lands on the terminator and the loop ends.
        p = end ? end + 1 : p + len;
    }
    return path;
}

// C always yields a table; SSE2 and AVX2 can yield null in a build without that code.
const PixelOps* FindPixelOps(PixelSet set, PixelCode code) {
    switch (code) {
        case PixelCode::kC: return &PixelOpsC(set);
        case PixelCode::kSse2: return PixelOpsSse2(set);
        case PixelCode::kAvx2: return PixelOpsAvx2(set);
    }
    return nullptr;
}

bool CpuRunsPixelCode(PixelCode code) {
    switch (code) {
        case PixelCode::kC: return true;
        case PixelCode::kSse2: return CpuFeatureFlags.sse2 != 0;
        // Requires SSE2 as well, matching the AVX2 rule in ChoosePixelPath.
        case PixelCode::kAvx2: return g_CpuHasAvx2 != 0 && CpuFeatureFlags.sse2 != 0;
    }
    return false;
}

int32_t RuleWeightTable[256];

void InitPixelOps(uint8_t allowSse, uint8_t allowSse2) {
    // Must run first, because the choice below reads the flags it fills.
    DetectCpuFeatures();
    const char* pathSwitch = std::getenv("VK_PIXEL_PATH");
    PixelPath path = ChoosePixelPath(CpuFeatureFlags.sse, CpuFeatureFlags.sse2, g_CpuHasAvx2, allowSse, allowSse2,
                                     pathSwitch);
    const PixelOps* ops = FindPixelOps(path.set, path.code);
    // Ends after at most two steps (AVX2 to SSE2 to C), because the C table is never null.
    while (!ops) {  // a build without that code
        path.code = path.code == PixelCode::kAvx2 ? PixelCode::kSse2 : PixelCode::kC;
        ops = FindPixelOps(path.set, path.code);
    }
    // Copied by value, so every later call goes through the global, not through the table it came
    // from.
    PixelOpTable = *ops;
    // Uses the code after fallback, so the scalers and pixel routines run the same code.
    ScaleKernelTable = FindScaleKernels(path.code);
    // Recorded after fallback, so g_PixelPath and the trace line name the code actually installed.
    g_PixelPath = path;
    Trace("pixel ops: %s set, %s code (processor sse %d sse2 %d avx2 %d; settings sse %d sse2 %d; VK_PIXEL_PATH=%s)",
          PixelSetName(path.set), PixelCodeName(path.code), CpuFeatureFlags.sse, CpuFeatureFlags.sse2, g_CpuHasAvx2,
          allowSse, allowSse2, pathSwitch ? pathSwitch : "");
}

// Zeroes only when malloc succeeded; a null result is returned without any report.
void* AllocZeroed(size_t size) {
    void* block = std::malloc(size);
    if (block) PixelOpTable.zeroBytes(block, size);
    return block;
}
