// Every blend kernel on 1920x1080 frames, beside pixman's operators on the same buffers and a
// loop that only reads two frames and writes one (the memory floor). Single thread, in the
// manner of pixman's lowlevel-blt-bench. Run it with tools/bench-blend.sh; VK_PIXEL_PATH picks a
// slower path of ours (see display/pixel_ops.h).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "display/pixels/blend.h"
#include "display/pixels/cpu_features.h"
#include "display/pixels/pixel_ops.h"
#include "display/pixels/product_tables.h"
#include "engine/app/user_settings.h"
#include "layers/compose/composition.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr size_t kPixels = size_t{kWidth} * kHeight;

struct Frames {
    uint32_t* dst;
    uint32_t* src;
    uint32_t* mask;
    static uint32_t* Frame() { return static_cast<uint32_t*>(benchsupport::NewAligned(kPixels * 4)); }
    Frames() {
        dst = Frame();
        src = Frame();
        mask = Frame();
        std::mt19937 random(1);
        for (size_t i = 0; i < kPixels; ++i) {
            dst[i] = random() | 0xFF000000u;
            src[i] = random();
            mask[i] = random();
        }
        // A soft rule edge halfway through its transition.
        for (int i = 0; i < 256; ++i) RuleWeightTable[i] = i < 96 ? 0 : i > 160 ? 256 : (i - 96) * 4;
    }
};

Frames& TheFrames() {
    static Frames frames;
    return frames;
}

void Report(benchmark::State& state) {
    state.counters["MPix/s"] =
        benchmark::Counter(static_cast<double>(kPixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void RowKernel(benchmark::State& state, BlendRowFn kernel, int32_t opacity) {
    Frames& f = TheFrames();
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            kernel(f.dst + size_t{kWidth} * y, f.src + size_t{kWidth} * y, opacity, size_t{kWidth} * 4);
        benchmark::ClobberMemory();
    }
    Report(state);
}

void MaskKernel(benchmark::State& state, BlendMaskRowFn kernel, int32_t vague) {
    Frames& f = TheFrames();
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            kernel(f.dst + size_t{kWidth} * y, f.src + size_t{kWidth} * y, f.mask + size_t{kWidth} * y, 128, vague,
                   size_t{kWidth} * 4);
        benchmark::ClobberMemory();
    }
    Report(state);
}

void MemoryFloor(benchmark::State& state) {
    Frames& f = TheFrames();
    for (auto _ : state) {
        benchsupport::ReadTwoWriteOne(f.dst, f.src, kPixels);
        benchmark::ClobberMemory();
    }
    Report(state);
}

void Pixman(benchmark::State& state, pixman_op_t op, bool halfMask) {
    Frames& f = TheFrames();
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, f.dst, kWidth * 4);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, f.src, kWidth * 4);
    const pixman_color_t half = {0, 0, 0, 0x8000};
    pixman_image_t* mask = halfMask ? pixman_image_create_solid_fill(&half) : nullptr;
    for (auto _ : state) {
        pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    Report(state);
}

const char* const kForms[] = {"OpaqueFull", "OpaquePartial", "AlphaFull", "AlphaPartial", "Mask", "MaskAlpha"};

struct PixmanOp {
    const char* name;
    pixman_op_t op;
    bool halfMask;
    int mode;  // ours to compare with, -1 none
};
const PixmanOp kPixmanOps[] = {
    {"OVER", PIXMAN_OP_OVER, false, kBlendNormal},
    {"OVER_mask50", PIXMAN_OP_OVER, true, kBlendNormal},
    {"ADD", PIXMAN_OP_ADD, false, kBlendAdd},
    {"MULTIPLY", PIXMAN_OP_MULTIPLY, false, kBlendMultiply},
    {"SCREEN", PIXMAN_OP_SCREEN, false, kBlendScreen},
    {"OVERLAY", PIXMAN_OP_OVERLAY, false, kBlendOverlay},
    {"DARKEN", PIXMAN_OP_DARKEN, false, kBlendDarken},
    {"LIGHTEN", PIXMAN_OP_LIGHTEN, false, kBlendLighten},
    {"DIFFERENCE", PIXMAN_OP_DIFFERENCE, false, kBlendDifference},
    {"EXCLUSION", PIXMAN_OP_EXCLUSION, false, kBlendExclusion},
    {"COLOR_DODGE", PIXMAN_OP_COLOR_DODGE, false, kBlendColorDodge},
    {"COLOR_BURN", PIXMAN_OP_COLOR_BURN, false, kBlendColorBurn},
    {"HARD_LIGHT", PIXMAN_OP_HARD_LIGHT, false, kBlendHardLight},
    {"SOFT_LIGHT", PIXMAN_OP_SOFT_LIGHT, false, kBlendSoftLight},
};

void RegisterAll() {
    benchmark::RegisterBenchmark("floor/read2write1", MemoryFloor)->Unit(benchmark::kMillisecond);
    for (int m = 0; m < kBlendModeCount; ++m) {
        const std::string mode = BlendModeName(m);
        auto add = [&](const std::string& form, auto fn) {
            benchmark::RegisterBenchmark(("ours/" + mode + "/" + form).c_str(), fn)->Unit(benchmark::kMillisecond);
        };
        add("OpaqueFull", [m](benchmark::State& s) { RowKernel(s, BlendFunctionTable.opaque[m][1], 256); });
        add("OpaquePartial", [m](benchmark::State& s) { RowKernel(s, BlendFunctionTable.opaque[m][0], 128); });
        add("AlphaFull", [m](benchmark::State& s) { RowKernel(s, BlendFunctionTable.alpha[m][1], 256); });
        add("AlphaPartial", [m](benchmark::State& s) { RowKernel(s, BlendFunctionTable.alpha[m][0], 128); });
        if (m == kBlendNormal) {
            add("MaskFull", [](benchmark::State& s) { MaskKernel(s, BlendFunctionTable.mask[0][1], 256); });
            add("MaskFullSoft", [](benchmark::State& s) { MaskKernel(s, BlendFunctionTable.mask[0][1], 64); });
            add("MaskPartial", [](benchmark::State& s) { MaskKernel(s, BlendFunctionTable.mask[0][0], 256); });
        } else {
            add("Mask", [m](benchmark::State& s) { MaskKernel(s, BlendFunctionTable.mask[m][0], 256); });
        }
        add("MaskAlpha", [m](benchmark::State& s) { MaskKernel(s, BlendFunctionTable.maskAlpha[m][0], 256); });
    }
    for (const PixmanOp& p : kPixmanOps) {
        benchmark::RegisterBenchmark((std::string("pixman/") + p.name).c_str(),
                                     [p](benchmark::State& s) { Pixman(s, p.op, p.halfMask); })
            ->Unit(benchmark::kMillisecond);
    }
}

void PrintSummary(const std::map<std::string, double>& ms) {
    auto get = [&](const std::string& name) {
        const auto it = ms.find(name);
        return it == ms.end() ? -1.0 : it->second;
    };
    const double floor = get("floor/read2write1");
    std::printf("\nSummary (ms per 1920x1080 frame, single thread; memory floor %.3f ms)\n", floor);
    std::printf("%-12s %9s %-14s %9s %-14s %9s %12s %9s\n", "mode", "fastest", "(form)", "alpha", "", "pixman",
                "pixman/alpha", "x floor");
    for (int m = 0; m < kBlendModeCount; ++m) {
        const std::string mode = BlendModeName(m);
        double best = -1;
        std::string bestForm;
        for (const auto& [name, t] : ms)
            if (name.rfind("ours/" + mode + "/", 0) == 0 && (best < 0 || t < best)) {
                best = t;
                bestForm = name.substr(5 + mode.size() + 1);
            }
        const double alpha = get("ours/" + mode + "/AlphaFull");
        double pixman = -1;
        for (const PixmanOp& p : kPixmanOps)
            if (p.mode == m && !p.halfMask) pixman = get(std::string("pixman/") + p.name);
        std::printf("%-12s %9.3f %-14s %9.3f %-14s %9.3f %12.1f %9.1f\n", mode.c_str(), best, bestForm.c_str(), alpha,
                    "", pixman, pixman > 0 && alpha > 0 ? pixman / alpha : 0.0, floor > 0 ? best / floor : 0.0);
    }
    auto goal = [](const char* what, bool met) { std::printf("  [%s] %s\n", met ? "met" : "NOT MET", what); };
    std::printf("\nGoals:\n");
    goal("Normal alpha with opacity <= pixman OVER with a 50% mask",
         get("ours/Normal/AlphaPartial") <= get("pixman/OVER_mask50"));
    goal("Add <= pixman ADD", get("ours/Add/OpaqueFull") <= get("pixman/ADD"));
    for (const char* pair : {"Multiply:MULTIPLY", "Screen:SCREEN", "Difference:DIFFERENCE", "Overlay:OVERLAY",
                             "SoftLight:SOFT_LIGHT"}) {
        const std::string p(pair);
        const std::string ours = p.substr(0, p.find(':')), theirs = p.substr(p.find(':') + 1);
        const double ratio = get("pixman/" + theirs) / get("ours/" + ours + "/AlphaFull");
        std::printf("  [%s] %s (source alpha) >= 5x faster than pixman %s: %.1fx\n", ratio >= 5 ? "met" : "NOT MET",
                    ours.c_str(), theirs.c_str(), ratio);
    }
    bool within = true;
    for (int m = 0; m < kBlendModeCount; ++m) {
        double best = -1;
        for (const auto& [name, t] : ms)
            if (name.rfind(std::string("ours/") + BlendModeName(m) + "/", 0) == 0 && (best < 0 || t < best)) best = t;
        within = within && best > 0 && best <= 8 * floor;
    }
    goal("every mode's fastest form within 8x of the memory floor", within);
}

}  // namespace

int main(int argc, char** argv) {
    InitPixelOps(g_AllowExtPixelOpsSse, g_AllowExtPixelOpsSse2);
    FillProductTables();
    InitBlendTables();
    std::printf("pixel path: %s set, %s code\n", PixelSetName(g_PixelPath.set), PixelCodeName(g_PixelPath.code));
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchsupport::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintSummary(reporter.ms);
    return 0;
}
