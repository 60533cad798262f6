// ResampleLayer from 1920x1080 to 1280x720 and back by each method, on one thread, beside pixman's
// nearest and bilinear scaling of the same pictures, then a summary against the speed goals:
// nearest and smooth at least as fast as pixman's nearest and bilinear, cubic within 4x and
// Lanczos-2 within 8x of pixman's bilinear. The target layer already has the destination's size,
// so the rows measure the filters (one row adds the new picture each call costs); the cubic and
// Lanczos kernels are measured in every code this processor runs. Run it pinned to one processor:
// tools/bench-resample.sh, or taskset -c 2 build/native-release/tests/bench_resample
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "display/pixels/pixel_ops.h"
#include "display/pixels/render_workers.h"
#include "display/pixels/scale_kernels.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"
#include "engine/base/user_settings_values.h"
#include "layers/image/image_geometry.h"
#include "layers/image/image_load.h"
#include "layers/layer_image.h"
#include "layers/layer_tree.h"
#include "scaling_support.h"

namespace {

using scalingbench::Case;
using scalingbench::CaseName;
using scalingbench::Pixman;
using scalingbench::Report;
using scalingbench::Size;

const Case kCases[] = {{{1920, 1080}, {1280, 720}}, {{1280, 720}, {1920, 1080}}};

struct MethodName {
    uint8_t method;
    const char* name;
};
const MethodName kMethods[] = {{kResampleNearest, "nearest"},   {kResampleSmooth, "smooth"},
                               {kResampleCubic, "cubic"},       {kResampleBilinear, "bilinear2x2"},
                               {kResamplePoint4x2, "point4x2"}, {kResamplePoint2x2, "point2x2"},
                               {kResampleBox, "box"},           {kResampleLanczos2, "lanczos2"}};

// A parentless layer node with a picture from the engine's allocator.
NamedNode* MakeLayer(Size size, uint32_t seed) {
    NamedNode* node = CreateNamedNode("layer", 5, false);
    LayerImage* image = GetOrCreateLayerImage(node);
    image->width = size.w;
    image->height = size.h;
    image->pixels = AllocPixelBuffer(nullptr, size.w, size.h, nullptr);
    const std::vector<uint32_t> pixels = scalingbench::RandomPicture(size, seed);
    std::memcpy(image->pixels, pixels.data(), pixels.size() * 4);
    return node;
}

LayerImage* ImageOf(NamedNode* node) { return static_cast<LayerImage*>(node->payload); }

int32_t Resample(NamedNode* source, NamedNode* target, const Case& c, uint8_t method) {
    return ResampleLayer(source, target, 0, 0, (c.src.w - 1) * 100, (c.src.h - 1) * 100, c.dst.w * 100, c.dst.h * 100,
                         1, method);
}

void Ours(benchmark::State& state, const Case& c, uint8_t method, PixelCode code, bool newPicture) {
    ScaleKernelTable = FindScaleKernels(code);
    NamedNode* source = MakeLayer(c.src, 7);
    NamedNode* target = MakeLayer(newPicture ? Size{1, 1} : c.dst, 8);
    for (auto _ : state) {
        if (newPicture) {
            state.PauseTiming();
            ImageOf(target)->width = ImageOf(target)->height = 1;  // another size: a new picture each call
            state.ResumeTiming();
        }
        if (Resample(source, target, c, method) != 0) state.SkipWithError("ResampleLayer failed");
        benchmark::ClobberMemory();
    }
    ScaleKernelTable = FindScaleKernels(g_PixelPath.code);
    for (NamedNode* n : {source, target}) {
        std::free(ImageOf(n)->pixels);
        ImageOf(n)->pixels = nullptr;
    }
    Report(state, c);
}

std::vector<PixelCode> Codes() {
    std::vector<PixelCode> codes;
    for (PixelCode code : {PixelCode::kC, PixelCode::kSse2, PixelCode::kAvx2})
        if (code <= g_PixelPath.code && CpuRunsPixelCode(code)) codes.push_back(code);
    return codes;
}

std::string OursName(const char* method, const Case& c, PixelCode code) {
    return std::string("ours/") + method + "/" + CaseName(c) + "/" + PixelCodeName(code);
}

void RegisterAll() {
    auto add = [](const std::string& name, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    const PixelCode widest = g_PixelPath.code;
    for (const Case& c : kCases) {
        for (const MethodName& m : kMethods) {
            const bool everyCode = m.method == kResampleCubic || m.method == kResampleLanczos2;
            for (PixelCode code : Codes()) {
                if (!everyCode && code != widest) continue;
                add(OursName(m.name, c, code),
                    [c, m, code](benchmark::State& s) { Ours(s, c, m.method, code, false); });
            }
        }
        add(OursName("nearest-new-picture", c, widest),
            [c, widest](benchmark::State& s) { Ours(s, c, kResampleNearest, widest, true); });
        add("pixman/nearest/" + CaseName(c), [c](benchmark::State& s) { Pixman(s, c, PIXMAN_FILTER_NEAREST); });
        add("pixman/bilinear/" + CaseName(c), [c](benchmark::State& s) { Pixman(s, c, PIXMAN_FILTER_BILINEAR); });
    }
}

void PrintSummary(const benchsupport::SummaryReporter& reporter) {
    const char* widest = PixelCodeName(g_PixelPath.code);
    std::printf("\nms per picture, one thread (%s code)\n%-22s", widest, "method");
    for (const Case& c : kCases) std::printf(" %22s", CaseName(c).c_str());
    std::printf("\n");
    // UseRealTime names each run with this suffix.
    auto get = [&](const std::string& name) { return reporter.Get(name + "/real_time"); };
    auto ours = [&](const char* method, const Case& c) {
        return get(std::string("ours/") + method + "/" + CaseName(c) + "/" + widest);
    };
    for (const MethodName& m : kMethods) {
        std::printf("%-22s", m.name);
        for (const Case& c : kCases) std::printf(" %22.3f", ours(m.name, c));
        std::printf("\n");
    }
    for (const char* filter : {"nearest", "bilinear"}) {
        std::printf("%-22s", (std::string("pixman ") + filter).c_str());
        for (const Case& c : kCases) std::printf(" %22.3f", get("pixman/" + std::string(filter) + "/" + CaseName(c)));
        std::printf("\n");
    }
    std::printf("\nGoals:\n");
    struct Goal {
        const char* method;
        const char* pixman;
        double factor;
    };
    for (const Goal& g : {Goal{"nearest", "nearest", 1}, Goal{"smooth", "bilinear", 1}, Goal{"cubic", "bilinear", 4},
                          Goal{"lanczos2", "bilinear", 8}})
        for (const Case& c : kCases) {
            const double mine = ours(g.method, c), theirs = get("pixman/" + std::string(g.pixman) + "/" + CaseName(c));
            const bool met = mine > 0 && theirs > 0 && mine <= g.factor * theirs;
            std::printf("  [%s] %s %s within %gx of pixman %s: %.2fx\n", met ? "met" : "NOT MET", g.method,
                        CaseName(c).c_str(), g.factor, g.pixman, theirs > 0 ? mine / theirs : 0.0);
        }
}

}  // namespace

int main(int argc, char** argv) {
    InitPixelOps(g_AllowExtPixelOpsSse, g_AllowExtPixelOpsSse2);
    g_WorkerCount = 1;  // the goals are for one thread: every batch runs on the caller
    std::printf("pixel path: %s set, %s code\n", PixelSetName(g_PixelPath.set), PixelCodeName(g_PixelPath.code));
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchsupport::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintSummary(reporter);
    return 0;
}
