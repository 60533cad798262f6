// Choosing the pixel path, the processor check, the allocator, the tables and the kernel lookup.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "display/pixels/blend.h"
#include "display/pixels/cpu_features.h"
#include "display/pixels/pixel_ops.h"
#include "engine/base/trace.h"
#include "pixel_test_support.h"
#include "program/user_settings.h"

namespace {

struct ChoiceCase {
    uint8_t sse, sse2, avx2, allowSse, allowSse2;
    const char* pathSwitch;
    PixelSet set;
    PixelCode code;
};

TEST(PixelPath, ChosenByProcessorSettingsAndSwitch) {
    const ChoiceCase cases[] = {
        {0, 0, 0, 1, 1, nullptr, PixelSet::kPlain, PixelCode::kC},  // no SSE at all
        {1, 0, 0, 1, 1, nullptr, PixelSet::kExt, PixelCode::kC},    // integer SSE without SSE2
        {1, 0, 0, 0, 1, nullptr, PixelSet::kPlain, PixelCode::kC},  // ... not allowed
        {1, 1, 0, 0, 1, nullptr, PixelSet::kExt, PixelCode::kSse2},  // the SSE2 setting alone permits it
        {1, 1, 0, 1, 0, nullptr, PixelSet::kExt, PixelCode::kSse2},
        {1, 1, 0, 0, 0, nullptr, PixelSet::kPlain, PixelCode::kSse2},  // the settings pick the set, not the code
        {1, 1, 1, 1, 1, nullptr, PixelSet::kExt, PixelCode::kAvx2},
        {1, 1, 1, 1, 1, "", PixelSet::kExt, PixelCode::kAvx2},
        {1, 1, 1, 1, 1, "plain", PixelSet::kPlain, PixelCode::kAvx2},
        {1, 1, 1, 1, 1, "c", PixelSet::kExt, PixelCode::kC},
        {1, 1, 1, 1, 1, "sse2", PixelSet::kExt, PixelCode::kSse2},
        {1, 1, 1, 1, 1, "plain,sse2", PixelSet::kPlain, PixelCode::kSse2},
        {1, 1, 0, 1, 1, "avx2", PixelSet::kExt, PixelCode::kSse2},  // never above the processor
        {1, 1, 1, 1, 1, "fast,,c", PixelSet::kExt, PixelCode::kC},  // unknown words are passed over
        {1, 1, 1, 1, 1, "sse", PixelSet::kExt, PixelCode::kAvx2},
    };
    for (const ChoiceCase& c : cases) {
        const PixelPath p = ChoosePixelPath(c.sse, c.sse2, c.avx2, c.allowSse, c.allowSse2, c.pathSwitch);
        EXPECT_EQ(p.set, c.set) << (c.pathSwitch ? c.pathSwitch : "(none)") << " sse " << int(c.sse);
        EXPECT_EQ(p.code, c.code) << (c.pathSwitch ? c.pathSwitch : "(none)") << " sse " << int(c.sse);
    }
}

std::string g_TraceLines;
void CatchTrace(const char* line) { g_TraceLines += std::string(line) + "\n"; }

// Runs InitPixelOps with the switch set (or unset) and gives its trace.
std::string InitWithSwitch(const char* value) {
    const char* old = std::getenv("VK_PIXEL_PATH");
    const std::string oldValue = old ? old : "";
    if (value) setenv("VK_PIXEL_PATH", value, 1);
    else unsetenv("VK_PIXEL_PATH");
    g_TraceLines.clear();
    SetTraceSink(CatchTrace);
    InitPixelOps(g_AllowExtPixelOpsSse, g_AllowExtPixelOpsSse2);
    SetTraceSink(nullptr);
    if (old) setenv("VK_PIXEL_PATH", oldValue.c_str(), 1);
    else unsetenv("VK_PIXEL_PATH");
    return g_TraceLines;
}

// A build or a start-up that quietly falls back to slower code than the processor runs is a
// fault this catches: with no switch the widest code must be installed, and said so.
TEST(PixelPath, StartUpInstallsTheWidestCodeAndSaysSo) {
    const PixelOps savedOps = PixelOpTable;
    const PixelPath savedPath = g_PixelPath;
    const std::string trace = InitWithSwitch(nullptr);
    const PixelCode widest = CpuRunsPixelCode(PixelCode::kAvx2)   ? PixelCode::kAvx2
                             : CpuRunsPixelCode(PixelCode::kSse2) ? PixelCode::kSse2
                                                                  : PixelCode::kC;
#if defined(__x86_64__)
    EXPECT_NE(widest, PixelCode::kC) << "an x86-64 processor always has SSE2";
#endif
    EXPECT_EQ(g_PixelPath.code, widest);
    EXPECT_EQ(g_PixelPath.set, g_AllowExtPixelOpsSse2 ? PixelSet::kExt : PixelSet::kPlain);
    EXPECT_EQ(0, std::memcmp(&PixelOpTable, FindPixelOps(g_PixelPath.set, widest), sizeof(PixelOps)));
    EXPECT_NE(trace.find(std::string(PixelCodeName(widest)) + " code"), std::string::npos) << trace;

    const std::string forced = InitWithSwitch("plain,c");
    EXPECT_EQ(g_PixelPath.set, PixelSet::kPlain);
    EXPECT_EQ(g_PixelPath.code, PixelCode::kC);
    EXPECT_EQ(0, std::memcmp(&PixelOpTable, FindPixelOps(PixelSet::kPlain, PixelCode::kC), sizeof(PixelOps)));
    EXPECT_NE(forced.find("plain set, C code"), std::string::npos) << forced;
    EXPECT_NE(forced.find("VK_PIXEL_PATH=plain,c"), std::string::npos) << forced;

    PixelOpTable = savedOps;
    g_PixelPath = savedPath;
}

#if defined(__x86_64__) || defined(__i386__)
TEST(CpuFeatures, AgreeWithTheCompilersOwnCheck) {
    DetectCpuFeatures();
    EXPECT_EQ(IsCpuidSupported(), 1);
    EXPECT_EQ(CpuFeatureFlags.mmx, __builtin_cpu_supports("mmx") ? 1 : 0);
    EXPECT_EQ(CpuFeatureFlags.sse, __builtin_cpu_supports("sse") ? 1 : 0);
    EXPECT_EQ(CpuFeatureFlags.sse2, __builtin_cpu_supports("sse2") ? 1 : 0);
    EXPECT_EQ(CpuFeatureFlags.sse3, __builtin_cpu_supports("sse3") ? 1 : 0);
    EXPECT_EQ(CpuFeatureFlags.ssse3, __builtin_cpu_supports("ssse3") ? 1 : 0);
    EXPECT_EQ(CpuFeatureFlags.sse41, __builtin_cpu_supports("sse4.1") ? 1 : 0);
    EXPECT_EQ(CpuFeatureFlags.sse42, __builtin_cpu_supports("sse4.2") ? 1 : 0);
    EXPECT_EQ(g_CpuHasAvx2, __builtin_cpu_supports("avx2") ? 1 : 0);
}
#endif

TEST(AllocZeroed, ClearsWhatItGives) {
    for (size_t size : {size_t{1}, size_t{7}, size_t{4096}, size_t{100000}}) {
        auto* p = static_cast<uint8_t*>(AllocZeroed(size));
        ASSERT_NE(p, nullptr);
        size_t nonzero = 0;
        for (size_t i = 0; i < size; ++i) nonzero += p[i] != 0;
        EXPECT_EQ(nonzero, 0u) << size;
        std::free(p);
    }
}

TEST(BlendTables, SmallTablesHoldTheirFormulas) {
    RunnablePaths();  // builds the tables
    for (int i = 0; i < 511; ++i) {
        EXPECT_EQ(BlendAddTable[i], i < 255 ? i : 255);
        EXPECT_EQ(BlendSubtractTable[i], i > 255 ? i - 255 : 0);
    }
    for (int a = 0; a < 256; ++a)
        for (int k = 0; k < 256; ++k) ASSERT_EQ(AlphaDivideTable[a][k], a ? 256 * k / a : 0) << a << " " << k;
}

// A layer's mode or opacity can be anything the layer command lets through: the lookup never
// gives a missing kernel and never reads outside the table.
TEST(BlendLookup, ModesAndOpacitiesOutsideTheTable) {
    RunnablePaths();
    struct Case {
        int32_t mode, opacity, wantMode, wantOpacity;
    };
    const Case cases[] = {
        {19, 256, kBlendNormal, 256}, {-1, 128, kBlendNormal, 128}, {127, 100, kBlendNormal, 100},
        {kBlendScreen, 300, kBlendScreen, 256}, {kBlendScreen, 70000, kBlendScreen, 256},
        {kBlendAdd, -5, kBlendAdd, 0},
    };
    for (BlendSourceKind kind : {kSourceOpaque, kSourceAlpha}) {
        for (const Case& c : cases) {
            int32_t opacity = c.opacity, wantOpacity = c.wantOpacity;
            const BlendRowFn got = FindBlendRowKernel(kind, c.mode, &opacity);
            EXPECT_EQ(opacity, c.wantOpacity);
            EXPECT_EQ(got, FindBlendRowKernel(kind, c.wantMode, &wantOpacity)) << c.mode << " " << c.opacity;
            EXPECT_NE(got, nullptr);
        }
    }
    for (BlendSourceKind kind : {kSourceMask, kSourceMaskAlpha})
        for (const Case& c : cases)
            EXPECT_EQ(FindBlendMaskKernel(kind, c.mode, c.opacity),
                      FindBlendMaskKernel(kind, c.wantMode, c.wantOpacity));

    // Before the table is filled (or wherever it holds nothing) the row is left as it is.
    const BlendKernels saved = BlendFunctionTable;
    BlendFunctionTable = BlendKernels{};
    uint8_t d[8] = {1, 2, 3, 4, 5, 6, 7, 8}, s[8] = {};
    int32_t opacity = 256;
    FindBlendRowKernel(kSourceOpaque, kBlendMultiply, &opacity)(d, s, opacity, 8);
    FindBlendMaskKernel(kSourceMaskAlpha, kBlendMultiply, 256)(d, s, s, 0, 0, 8);
    EXPECT_EQ(d[7], 8);
    BlendFunctionTable = saved;
}

}  // namespace
