// workerprobe [BATCHES]: times render batches on the Win32 host's threads and events, as the
// engine runs them, and prints one JSON object per case, in microseconds per batch: the median of
// seven runs of BATCHES batches (default 2000, a tenth of that for the blends), or of single
// batches after the workers have slept (woken ahead of the batch or not); and the processor time
// of an idle second.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "display/pixels/blend.h"
#include "display/pixels/pixel_ops.h"
#include "display/pixels/product_tables.h"
#include "display/pixels/render_workers.h"
#include "engine/base/run_state.h"
#include "layers/layer_image.h"
#include "tests/support/render_worker_scope.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kRuns = 7;

double Microseconds() {
    LARGE_INTEGER now, perSecond;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&perSecond);
    return static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(perSecond.QuadPart);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double BackToBack(int workers, const RenderJob& job, int32_t rows, int batches) {
    RenderWorkerScope scope(workers);
    for (int i = 0; i < batches / 10 + 1; ++i) RunRenderJobs(job, 0, rows);  // the workers wake
    std::vector<double> runs;
    for (int r = 0; r < kRuns; ++r) {
        const double start = Microseconds();
        for (int i = 0; i < batches; ++i) RunRenderJobs(job, 0, rows);
        runs.push_back((Microseconds() - start) / batches);
    }
    return Median(runs);
}

// The first batch of a frame: the workers have slept since the last one; `woken`: they were
// woken 2 ms ahead of it while this thread stayed busy, as the frame step wakes them before its
// script pass.
double AfterIdle(int workers, const RenderJob& job, int batches, bool woken) {
    RenderWorkerScope scope(workers);
    std::vector<double> times;
    for (int i = 0; i < batches; ++i) {
        Sleep(2);
        if (woken) {
            // Woken at the start of a frame's script pass, which keeps this thread busy.
            WakeRenderWorkers();
            const double until = Microseconds() + 2000;
            while (Microseconds() < until) {
            }
        }
        const double start = Microseconds();
        RunRenderJobs(job, 0, 0);
        times.push_back(Microseconds() - start);
    }
    return Median(times);
}

uint64_t ProcessCpu100ns() {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto ticks = [](const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
    return ticks(kernel) + ticks(user);
}

// Processor time the process spends in a second between frames: the workers must sleep.
double IdleCpuMilliseconds(int workers, const RenderJob& job) {
    RenderWorkerScope scope(workers);
    RunRenderJobs(job, 0, 0);
    const uint64_t before = ProcessCpu100ns();
    Sleep(1000);
    return static_cast<double>(ProcessCpu100ns() - before) / 1e4;
}

LayerImage Frame(std::vector<uint32_t>& pixels, uint32_t seed) {
    pixels.resize(size_t{kWidth} * (kHeight + 1) + 1);
    for (uint32_t& p : pixels) p = seed = seed * 1664525u + 1013904223u;
    LayerImage image{};
    image.width = kWidth;
    image.height = kHeight;
    image.pixels = pixels.data();
    image.opacity = 128;
    image.rulePhase = 256;
    image.ruleVague = 256;
    image.blendMode = kBlendNormal;
    return image;
}

void Print(const char* what, int workers, double us) {
    std::printf("{\"case\": \"%s\", \"workers\": %d, \"us\": %.2f}\n", what, workers, us);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int batches = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    InitPixelOps(1, 1);
    FillProductTables();
    InitBlendTables();
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    std::printf("{\"processors\": %lu}\n", static_cast<unsigned long>(info.dwNumberOfProcessors));

    RenderJob empty{};
    empty.type = kJobBlendAlpha;
    for (int workers = 1; workers <= 3; ++workers) Print("empty batch", workers, BackToBack(workers, empty, 0, batches));
    Print("empty batch after 2 ms idle", 2, AfterIdle(2, empty, batches / 10, false));
    Print("empty batch after 2 ms idle, woken at its start", 2, AfterIdle(2, empty, batches / 10, true));
    std::printf("{\"case\": \"processor time in an idle second\", \"workers\": 3, \"ms\": %.2f}\n",
                IdleCpuMilliseconds(3, empty));

    std::vector<uint32_t> dstPixels, srcPixels;
    LayerImage dst = Frame(dstPixels, 1), src = Frame(srcPixels, 2);
    RenderJob blend{};
    blend.type = kJobBlendAlpha;
    blend.width = kWidth;
    blend.dstImage = &dst;
    blend.srcImage = &src;
    for (int workers = 1; workers <= 2; ++workers)
        Print("1920x1080 Normal blend, opacity 128", workers, BackToBack(workers, blend, kHeight, batches / 10));
    return 0;
}
