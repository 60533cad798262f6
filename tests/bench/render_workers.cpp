// The render workers on the headless host's real threads: what one batch costs with no rows
// (the hand-off alone) for 1, 2 and 3 workers and after the workers have slept (woken ahead of
// it or not), and a full-screen Normal blend at partial opacity
// with 1 and 2 workers beside the kernel alone on this thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "display/pixels/blend.h"
#include "display/pixels/pixel_ops.h"
#include "display/pixels/product_tables.h"
#include "display/pixels/render_workers.h"
#include "engine/base/run_state.h"
#include "layers/layer_image.h"
#include "program/user_settings.h"
#include "tests/support/render_worker_scope.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int16_t kOpacity = 128;

struct Frame {
    uint32_t* pixels;
    LayerImage image{};
    explicit Frame(uint32_t seed) {
        const size_t count = size_t{kWidth} * (kHeight + 1) + 1;
        pixels = static_cast<uint32_t*>(std::aligned_alloc(64, (count * 4 + 63) / 64 * 64));
        std::mt19937 random(seed);
        for (size_t i = 0; i < count; ++i) pixels[i] = random();
        image.width = kWidth;
        image.height = kHeight;
        image.pixels = pixels;
        image.opacity = kOpacity;
        image.rulePhase = 256;
        image.ruleVague = 256;
        image.blendMode = kBlendNormal;
    }
    ~Frame() { std::free(pixels); }
};

void EmptyBatch(benchmark::State& state) {
    RenderWorkerScope workers(static_cast<int>(state.range(0)));
    RenderJob job{};
    job.type = kJobBlendAlpha;  // no rows: only the hand-off is measured
    for (auto _ : state) RunRenderJobs(job, 0, 0);
}

// The first batch of a frame: the worker has slept since the last one. With a nonzero argument
// the workers were woken that many microseconds ahead of the batch while this thread stayed busy,
// as the frame step wakes them before its script pass.
void EmptyBatchAfterIdle(benchmark::State& state) {
    RenderWorkerScope workers(2);
    RenderJob job{};
    job.type = kJobBlendAlpha;
    const auto ahead = std::chrono::microseconds(state.range(0));
    std::vector<double> times;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (ahead.count() > 0) {
            WakeRenderWorkers();
            const auto until = std::chrono::steady_clock::now() + ahead;
            while (std::chrono::steady_clock::now() < until) {
            }
        }
        const auto start = std::chrono::steady_clock::now();
        RunRenderJobs(job, 0, 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1e6);
    }
    // The time is the mean; a few batches that the system held up weigh on it.
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_us"] = times[times.size() / 2];
        state.counters["p90_us"] = times[times.size() * 9 / 10];
    }
}

void FullScreenBlend(benchmark::State& state) {
    static Frame dst(1), src(2);
    RenderWorkerScope workers(static_cast<int>(state.range(0)));
    RenderJob job{};
    job.type = kJobBlendAlpha;
    job.width = kWidth;
    job.dstImage = &dst.image;
    job.srcImage = &src.image;
    for (auto _ : state) {
        RunRenderJobs(job, 0, kHeight);
        benchmark::ClobberMemory();
    }
}

void KernelAlone(benchmark::State& state) {
    static Frame dst(1), src(2);
    int32_t opacity = kOpacity;
    const BlendRowFn kernel = FindBlendRowKernel(kSourceAlpha, kBlendNormal, &opacity);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            kernel(dst.pixels + size_t{kWidth} * y, src.pixels + size_t{kWidth} * y, opacity, size_t{kWidth} * 4);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(EmptyBatch)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(EmptyBatchAfterIdle)->Arg(0)->Arg(100)->Arg(2000)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(FullScreenBlend)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(KernelAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    InitPixelOps(g_AllowExtPixelOpsSse, g_AllowExtPixelOpsSse2);
    FillProductTables();
    InitBlendTables();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
