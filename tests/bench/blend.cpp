// Every blend kernel on 1920x1080 frames, beside pixman's operators on the same buffers and a
// loop that only reads two frames and writes one (the memory floor); the source-alpha kernels
// again on a character-shaped layer, beside pixman's OVER on it. Single thread, in the manner of
// pixman's lowlevel-blt-bench. Run it with tools/bench-blend.sh; VK_PIXEL_PATH picks a
// slower path of ours (see display/pixel_ops.h).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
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
#include "layers/compose/composition.h"
#include "program/user_settings.h"

namespace {

// 2,073,600 pixels, so a 32-bit frame takes 8,294,400 bytes. The products are taken in size_t, and
// row offsets below use size_t{kWidth} the same way.
constexpr int kWidth = 1920, kHeight = 1080;
constexpr size_t kPixels = size_t{kWidth} * kHeight;

// The three full frames that every full-frame benchmark shares, built once and never freed. The
// kernels write `dst` in place, so each iteration, and each later benchmark, blends into whatever
// the previous run left there.
struct Frames {
    uint32_t* dst;
    uint32_t* src;
    uint32_t* mask;
    // 64-byte aligned. That covers the 32-byte alignment the aligned AVX2 loads of ReadTwoWriteOne
    // need.
    static uint32_t* Frame() { return static_cast<uint32_t*>(benchsupport::NewAligned(kPixels * 4)); }
    // Also sets the rule weights: 0 below 96, 256 above 160 and a ramp between. For example, i =
    // 128 gives (128 - 96) * 4 = 128.
    Frames() {
        dst = Frame();
        src = Frame();
        mask = Frame();
        // A fixed seed, so every run blends the same pixels.
        std::mt19937 random(1);
        for (size_t i = 0; i < kPixels; ++i) {
            // The destination is forced opaque. The source and the mask keep random alpha, so the
            // alpha kernels meet the full range of alpha values.
            dst[i] = random() | 0xFF000000u;
            src[i] = random();
            mask[i] = random();
        }
        // A soft rule edge halfway through its transition.
        for (int i = 0; i < 256; ++i) RuleWeightTable[i] = i < 96 ? 0 : i > 160 ? 256 : (i - 96) * 4;
    }
};

// A function-local static, built on the first call. That call happens before a benchmark's timed
// loop, so the allocation and the random fill are not timed.
Frames& TheFrames() {
    static Frames frames;
    return frames;
}

// A character's standing picture as a full-frame layer: each row is clear outside a silhouette
// (head, shoulders, a wider body, a gap between the legs), and inside it opaque runs alternate
// with soft ones (hair strands, anti-aliased edges, translucent cloth), with a soft run at each
// edge. About two thirds of the pixels are clear, a fifth opaque and the rest soft, in long runs
// along rows. Colours are premultiplied and clear pixels all zero, as pixman's format has them
// (pixman skips only a pixel that is zero as a whole).
struct SpriteLayer {
    uint32_t* src;
    // Counted after the layer is built and printed in the summary. The soft share is what remains,
    // 1 - clear - opaque.
    double clear = 0, opaque = 0;  // fractions of the pixels
    SpriteLayer() {
        src = static_cast<uint32_t*>(benchsupport::NewAligned(kPixels * 4));
        std::mt19937 random(7);
        // Inclusive at both ends. Each call builds a new distribution over the one shared engine,
        // so the layer depends only on the seed 7.
        auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
        size_t clearCount = 0, opaqueCount = 0;
        for (int y = 0; y < kHeight; ++y) {
            uint32_t* row = src + size_t{kWidth} * y;
            const double t = static_cast<double>(y) / kHeight;
            // Half the figure's width as a fraction of the frame width, set by the row's band. For
            // example, a row in the top quarter gets 0.1 * 1920 = 192 px on each side of the
            // centre.
            const double half = t < 0.25 ? 0.1 : t < 0.3 ? 0.13 : t < 0.6 ? 0.21 : 0.18;  // of the width
            // The centre moves up to 3 px per row, so run edges do not line up from row to row.
            const int centre = kWidth / 2 + between(-3, 3);
            const int left = centre - static_cast<int>(half * kWidth), right = centre + static_cast<int>(half * kWidth);
            // Zero above 70% of the height. On the last row t is about 0.999, so the gap is about
            // 0.299 * 0.4 * 1920, roughly 229 px.
            const int gap = t > 0.7 ? static_cast<int>((t - 0.7) * 0.4 * kWidth) : 0;  // between the legs
            // Clears the whole row first, so each pixel outside the spans is zero in all four
            // bytes.
            std::fill(row, row + kWidth, 0u);
            // Alternates soft and opaque runs, starting soft, so each side begins with a soft
            // edge. A run may pass `to`; the inner loop stops at `to` and the outer loop then
            // ends.
            auto spans = [&](int from, int to) {
                bool soft = true;
                for (int x = from; x < to;) {
                    const int run = soft ? between(4, 140) : between(20, 200);
                    for (int i = x; i < to && i < x + run; ++i) {
                        // Soft alpha is 1 to 254, never 0 or 255, so soft pixels fall into neither
                        // count below.
                        const uint32_t a = soft ? static_cast<uint32_t>(between(1, 254)) : 255u;
                        uint32_t pixel = a << 24;
                        // Each channel is drawn from 0 to a, so no channel exceeds alpha
                        // (premultiplied). The shifts 0, 8 and 16 fill the three low bytes under
                        // the alpha byte.
                        for (int c = 0; c < 3; ++c) pixel |= static_cast<uint32_t>(between(0, static_cast<int>(a))) << 8 * c;
                        row[i] = pixel;
                    }
                    x += run;
                    soft = !soft;
                }
            };
            // The left side ends at centre - gap / 2 and the right side starts at centre + gap /
            // 2. With no gap the right side starts again with a soft run at the centre.
            spans(left, centre - gap / 2);
            spans(centre + gap / 2, right);
            for (int x = 0; x < kWidth; ++x) {
                // An alpha byte of 0 counts as clear and 255 as opaque; everything else is soft.
                clearCount += row[x] >> 24 == 0;
                opaqueCount += row[x] >> 24 == 255;
            }
        }
        clear = static_cast<double>(clearCount) / kPixels;
        opaque = static_cast<double>(opaqueCount) / kPixels;
    }
};

SpriteLayer& TheSprite() {
    static SpriteLayer sprite;
    return sprite;
}

// An iteration-invariant rate multiplies the value by the iterations and divides by the time. This
// gives MPix/s from 2.0736 megapixels per frame.
void Report(benchmark::State& state) {
    state.counters["MPix/s"] =
        benchmark::Counter(static_cast<double>(kPixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Calls the kernel once per row with the row's length in bytes, 1920 * 4 = 7680. The opacity is
// passed unchanged.
void RowKernel(benchmark::State& state, BlendRowFn kernel, int32_t opacity) {
    Frames& f = TheFrames();
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            kernel(f.dst + size_t{kWidth} * y, f.src + size_t{kWidth} * y, opacity, size_t{kWidth} * 4);
        // Stops the compiler from treating the stores to the shared frame as dead.
        benchmark::ClobberMemory();
    }
    Report(state);
}

// The same per-row loop with the character layer as source, over the shared random destination.
void SpriteKernel(benchmark::State& state, BlendRowFn kernel, int32_t opacity) {
    Frames& f = TheFrames();
    const uint32_t* src = TheSprite().src;
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            kernel(f.dst + size_t{kWidth} * y, src + size_t{kWidth} * y, opacity, size_t{kWidth} * 4);
        benchmark::ClobberMemory();
    }
    Report(state);
}

// Each row also gets its mask row, a fixed 128 and the given `vague`.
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

// The whole frame as one call. kPixels / 8 = 259,200, so it meets ReadTwoWriteOne's multiple-of-8
// rule, and NewAligned gives the alignment it needs.
void MemoryFloor(benchmark::State& state) {
    Frames& f = TheFrames();
    for (auto _ : state) {
        benchsupport::ReadTwoWriteOne(f.dst, f.src, kPixels);
        benchmark::ClobberMemory();
    }
    Report(state);
}

// The images wrap the existing buffers with a stride of 7680 bytes and are created outside the
// timed loop. Only pixman_image_composite32 is measured.
void Pixman(benchmark::State& state, pixman_op_t op, bool halfMask, uint32_t* source) {
    Frames& f = TheFrames();
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, f.dst, kWidth * 4);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, source, kWidth * 4);
    // Pixman colour channels are 16-bit, so an alpha of 0x8000 is about half, matching our opacity
    // of 128.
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
    // Ties the pixman row to one of our modes. PrintSummary reads it to fill the pixman column.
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

// The summary finds results by these exact names ("ours/<mode>/<form>", "pixman/<op>",
// "sprite/..."). A renamed benchmark would read as missing there.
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
        // Normal alone gets three mask forms, including a softer vague of 64. The other modes get
        // one, from index 0.
        if (m == kBlendNormal) {
            add("MaskFull", [](benchmark::State& s) { MaskKernel(s, BlendFunctionTable.mask[0][1], 256); });
            add("MaskFullSoft", [](benchmark::State& s) { MaskKernel(s, BlendFunctionTable.mask[0][1], 64); });
            add("MaskPartial", [](benchmark::State& s) { MaskKernel(s, BlendFunctionTable.mask[0][0], 256); });
        } else {
            add("Mask", [m](benchmark::State& s) { MaskKernel(s, BlendFunctionTable.mask[m][0], 256); });
        }
        add("MaskAlpha", [m](benchmark::State& s) { MaskKernel(s, BlendFunctionTable.maskAlpha[m][0], 256); });
    }
    // Each pixman operator runs over the shared random frames, the same buffers our kernels use.
    for (const PixmanOp& p : kPixmanOps) {
        benchmark::RegisterBenchmark((std::string("pixman/") + p.name).c_str(),
                                     [p](benchmark::State& s) { Pixman(s, p.op, p.halfMask, TheFrames().src); })
            ->Unit(benchmark::kMillisecond);
    }
    // The character layer: our source-alpha kernels of every mode, and pixman's OVER.
    for (int m = 0; m < kBlendModeCount; ++m) {
        const std::string mode = BlendModeName(m);
        benchmark::RegisterBenchmark(("sprite/ours/" + mode + "/AlphaFull").c_str(), [m](benchmark::State& s) {
            SpriteKernel(s, BlendFunctionTable.alpha[m][1], 256);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("sprite/ours/" + mode + "/AlphaPartial").c_str(), [m](benchmark::State& s) {
            SpriteKernel(s, BlendFunctionTable.alpha[m][0], 128);
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("sprite/pixman/OVER", [](benchmark::State& s) {
        Pixman(s, PIXMAN_OP_OVER, false, TheSprite().src);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sprite/pixman/OVER_mask50", [](benchmark::State& s) {
        Pixman(s, PIXMAN_OP_OVER, true, TheSprite().src);
    })->Unit(benchmark::kMillisecond);
}

// `get` returns -1 for a name with no result, for example one the command-line filter skipped. The
// printed ratios check for values above zero before dividing.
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
                // Skips "ours/", the mode and its slash. For example, "ours/Add/OpaqueFull" gives
                // 5 + 3 + 1 = 9, leaving "OpaqueFull".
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
        // Pixman's time over ours, so above 1 means ours is faster. For example, 10 ms against 2
        // ms gives 5.0x, which counts as met.
        const double ratio = get("pixman/" + theirs) / get("ours/" + ours + "/AlphaFull");
        std::printf("  [%s] %s (source alpha) >= 5x faster than pixman %s: %.1fx\n", ratio >= 5 ? "met" : "NOT MET",
                    ours.c_str(), theirs.c_str(), ratio);
    }
    bool within = true;
    for (int m = 0; m < kBlendModeCount; ++m) {
        double best = -1;
        for (const auto& [name, t] : ms)
            if (name.rfind(std::string("ours/") + BlendModeName(m) + "/", 0) == 0 && (best < 0 || t < best)) best = t;
        // A mode with no result fails the goal. For example, a floor of 1.5 ms allows at most 12
        // ms.
        within = within && best > 0 && best <= 8 * floor;
    }
    goal("every mode's fastest form within 8x of the memory floor", within);
    const SpriteLayer& sprite = TheSprite();
    std::printf("\nCharacter layer (%.0f%% clear, %.0f%% opaque, %.0f%% soft; ms per 1920x1080 frame)\n",
                100 * sprite.clear, 100 * sprite.opaque, 100 * (1 - sprite.clear - sprite.opaque));
    std::printf("%-12s %9s %9s\n", "mode", "alpha", "partial");
    for (int m = 0; m < kBlendModeCount; ++m) {
        const std::string mode = BlendModeName(m);
        std::printf("%-12s %9.3f %9.3f\n", mode.c_str(), get("sprite/ours/" + mode + "/AlphaFull"),
                    get("sprite/ours/" + mode + "/AlphaPartial"));
    }
    std::printf("%-12s %9.3f %9.3f\n", "pixman OVER", get("sprite/pixman/OVER"), get("sprite/pixman/OVER_mask50"));
    goal("Normal alpha on the character layer <= pixman OVER",
         get("sprite/ours/Normal/AlphaFull") <= get("sprite/pixman/OVER"));
    goal("Normal alpha with opacity on the character layer <= pixman OVER with a 50% mask",
         get("sprite/ours/Normal/AlphaPartial") <= get("sprite/pixman/OVER_mask50"));
}

}  // namespace

int main(int argc, char** argv) {
    // The pixel ops and the tables are set up before any benchmark runs. The registered lambdas
    // read BlendFunctionTable only when their benchmark body runs.
    InitPixelOps(g_AllowExtPixelOpsSse, g_AllowExtPixelOpsSse2);
    FillProductTables();
    InitBlendTables();
    std::printf("pixel path: %s set, %s code\n", PixelSetName(g_PixelPath.set), PixelCodeName(g_PixelPath.code));
    RegisterAll();
    // Called after registration. It consumes the library's own flags, such as the filter and the
    // repetitions, from argc/argv.
    benchmark::Initialize(&argc, argv);
    benchsupport::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // `reporter.ms` holds the medians when runs were repeated, otherwise the single runs.
    PrintSummary(reporter.ms);
    return 0;
}
