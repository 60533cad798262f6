// The frame scalers on 1280x720 -> 1920x1080 and 640x480 -> 1280x960, nearest and smooth, on
// one thread and over two render workers, beside pixman's nearest and bilinear scaling of the
// same pictures. Each code of ours this processor runs is measured in the same run (VK_PIXEL_PATH
// caps the widest, see display/pixels/pixel_ops.h). Pin it to one processor for the one-thread
// figures, for example: taskset -c 2 build/native-release/tests/bench_scalers
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "display/pixels/pixel_ops.h"
#include "display/pixels/render_workers.h"
#include "display/pixels/scale_kernels.h"
#include "display/present/frame_scalers.h"
#include "engine/base/run_state.h"
#include "program/user_settings.h"
#include "scaling_support.h"

namespace {

using scalingbench::Case;
using scalingbench::CaseName;
using scalingbench::Pixman;
using scalingbench::Report;

const Case kCases[] = {{{1280, 720}, {1920, 1080}}, {{640, 480}, {1280, 960}}};

// A picture with the spare row and pixel behind it that a layer image has.
struct Pictures {
    std::vector<uint32_t> src, dst;
    explicit Pictures(const Case& c)
        : src(scalingbench::RandomPicture(c.src, 7)), dst(static_cast<size_t>(c.dst.w) * c.dst.h) {}
};

enum class Scaler { kNearest, kSmooth, kSmoothThreaded };

void Ours(benchmark::State& state, const Case& c, Scaler scaler, PixelCode code) {
    ScaleKernelTable = FindScaleKernels(code);
    Pictures p(c);
    for (auto _ : state) {
        switch (scaler) {
            case Scaler::kNearest:
                ScaleImageNearest(p.dst.data(), p.src.data(), 0, 0, c.src.w - 1, c.src.h - 1, c.src.w, c.src.h,
                                  c.dst.w, c.dst.h);
                break;
            case Scaler::kSmooth:
            case Scaler::kSmoothThreaded:
                (scaler == Scaler::kSmooth ? ScaleImageSmooth : ScaleImageSmoothThreaded)(
                    p.dst.data(), p.src.data(), 0, 0, (c.src.w - 1) * 100, (c.src.h - 1) * 100, c.src.w, c.src.h,
                    c.dst.w * 100, c.dst.h * 100);
                break;
        }
        benchmark::ClobberMemory();
    }
    Report(state, c);
}

// Worker threads for the threaded benchmarks, started on first use and kept to the end.
void StartWorkers(uint8_t count) {
    static bool started = false;
    if (started) return;
    g_WorkerCount = count;
    CreateRenderWorkers();
    started = true;
}

// The codes of ours to measure: up to the one InitPixelOps chose.
std::vector<PixelCode> Codes() {
    std::vector<PixelCode> codes;
    for (PixelCode code : {PixelCode::kC, PixelCode::kSse2, PixelCode::kAvx2})
        if (code <= g_PixelPath.code && CpuRunsPixelCode(code)) codes.push_back(code);
    return codes;
}

void RegisterAll() {
    auto add = [](const std::string& name, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    for (const Case& c : kCases) {
        const std::string size = CaseName(c);
        for (PixelCode code : Codes()) {
            const std::string at = "/" + size + "/" + PixelCodeName(code) + "/1thread";
            add("ours/nearest" + at, [c, code](benchmark::State& s) { Ours(s, c, Scaler::kNearest, code); });
            add("ours/smooth" + at, [c, code](benchmark::State& s) { Ours(s, c, Scaler::kSmooth, code); });
            add("ours/smooth-threaded" + at,
                [c, code](benchmark::State& s) { Ours(s, c, Scaler::kSmoothThreaded, code); });
        }
        add("pixman/nearest/" + size, [c](benchmark::State& s) { Pixman(s, c, PIXMAN_FILTER_NEAREST); });
        add("pixman/bilinear/" + size, [c](benchmark::State& s) { Pixman(s, c, PIXMAN_FILTER_BILINEAR); });
    }
    // Registered last: once the workers run, every later scaling is split over them.
    const PixelCode widest = g_PixelPath.code;
    for (const Case& c : kCases) {
        const std::string at = "/" + CaseName(c) + "/" + PixelCodeName(widest) + "/2workers";
        add("ours/nearest" + at, [c, widest](benchmark::State& s) {
            StartWorkers(2);
            Ours(s, c, Scaler::kNearest, widest);
        });
        add("ours/smooth-threaded" + at, [c, widest](benchmark::State& s) {
            StartWorkers(2);
            Ours(s, c, Scaler::kSmoothThreaded, widest);
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
    InitPixelOps(g_AllowExtPixelOpsSse, g_AllowExtPixelOpsSse2);
    g_WorkerCount = 1;
    std::printf("pixel path: %s set, %s code\n", PixelSetName(g_PixelPath.set), PixelCodeName(g_PixelPath.code));
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_QuitRequested.store(1);
    ReleaseRenderWorkers();
    return 0;
}
