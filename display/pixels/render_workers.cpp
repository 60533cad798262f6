#include "display/pixels/render_workers.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "display/pixels/blend.h"
#include "display/pixels/pixel_ops.h"
#include "display/pixels/scale_rows.h"
#include "engine/base/run_state.h"
#include "engine/base/threads.h"
#include "layers/layer_image.h"

HostThread* g_WorkerThreads[kMaxRenderWorkers];
HostEvent* g_WorkerStartEvents[kMaxRenderWorkers];
HostEvent* g_WorkerAckEvents[kMaxRenderWorkers];
HostEvent* g_WorkerDoneEvents[kMaxRenderWorkers];
RenderJob g_RenderJobs[kMaxRenderWorkers];

namespace {

constexpr uint32_t kForever = UINT32_MAX;
// The share the calling thread draws itself instead of waiting idle: it has no thread.
constexpr int kCallerShare = 0;

// A worker that has ended can never take a job again: the producer must not wait for it.
std::atomic<uint8_t> g_WorkerEnded[kMaxRenderWorkers];
// Set by ReleaseRenderWorkers, so that the workers end even if nobody raised the quit flag.
std::atomic<uint8_t> g_WorkersReleasing;
int g_WorkersCreated;

int BatchWorkers() {
    const int n = g_WorkerCount;
    return n < 1 ? 1 : n > kMaxRenderWorkers ? kMaxRenderWorkers : n;
}

// Everything of the job but `worker`: a worker that starts late reads its index from its record,
// so that field must never change after start-up, not even for an instant.
void CopyJobParameters(RenderJob& record, const RenderJob& job) {
    static_assert(std::is_trivially_copyable_v<RenderJob> && std::is_standard_layout_v<RenderJob>);
    static_assert(offsetof(RenderJob, worker) == 0 && offsetof(RenderJob, type) == sizeof(RenderJob::worker));
    constexpr size_t kFrom = offsetof(RenderJob, type);
    std::memcpy(reinterpret_cast<char*>(&record) + kFrom, reinterpret_cast<const char*>(&job) + kFrom,
                sizeof(RenderJob) - kFrom);
}

bool WorkerTakesJobs(int i) { return i < g_WorkersCreated && g_WorkerThreads[i] && !g_WorkerEnded[i].load(); }

}  // namespace

void CreateRenderWorkers() {
    const int n = g_WorkerCount > kMaxRenderWorkers ? kMaxRenderWorkers : g_WorkerCount;
    g_WorkersReleasing.store(0);
    g_RenderJobs[kCallerShare].worker = kCallerShare;
    for (int i = kCallerShare + 1; i < n; ++i) {
        g_WorkerStartEvents[i] = g_Host->MakeEvent(false, false);
        g_WorkerAckEvents[i] = g_Host->MakeEvent(false, false);
        g_WorkerDoneEvents[i] = g_Host->MakeEvent(false, true);
    }
    for (int i = kCallerShare + 1; i < n; ++i) {
        g_RenderJobs[i].worker = static_cast<uint32_t>(i);
        g_WorkerEnded[i].store(0);
        const bool events = g_WorkerStartEvents[i] && g_WorkerAckEvents[i] && g_WorkerDoneEvents[i];
        g_WorkerThreads[i] = events ? g_Host->StartThread(RenderWorkerProc, &g_RenderJobs[i].worker, i) : nullptr;
    }
    g_WorkersCreated = n;
}

void ReleaseRenderWorkers() {
    const int n = g_WorkersCreated;
    g_WorkersReleasing.store(1);
    for (int i = 0; i < n; ++i)
        if (g_WorkerThreads[i]) g_Host->SetEvent(g_WorkerStartEvents[i]);
    g_Host->JoinThreads(g_WorkerThreads, n);
    for (int i = 0; i < n; ++i) {
        g_WorkerThreads[i] = nullptr;
        for (HostEvent** e : {&g_WorkerStartEvents[i], &g_WorkerAckEvents[i], &g_WorkerDoneEvents[i]}) {
            if (*e) g_Host->CloseEvent(*e);
            *e = nullptr;
        }
        g_WorkerEnded[i].store(1);
    }
    g_WorkersCreated = 0;
}

uint32_t RenderWorkerProc(void* arg) {
    const uint32_t i = *static_cast<const uint32_t*>(arg);
    for (;;) {
        g_Host->WaitEvent(g_WorkerStartEvents[i], kForever);
        g_Host->WaitEvent(g_WorkerDoneEvents[i], 0);  // a zero wait takes the auto-reset signal
        g_Host->SetEvent(g_WorkerAckEvents[i]);
        if (g_QuitRequested.load() || g_WorkersReleasing.load()) {
            g_WorkerEnded[i].store(1);
            g_Host->SetEvent(g_WorkerDoneEvents[i]);
            return 0;
        }
        RunRenderJobBody(i);
        g_RenderJobs[i].ran = 1;
        g_Host->SetEvent(g_WorkerDoneEvents[i]);
    }
}

void RunRenderJobs(const RenderJob& job, int32_t firstRow, int32_t endRow) {
    // The job records and events have no lock of their own: batches come one at a time.
    if (kCheckThreadRule && !PresentationLockHeld()) g_ThreadRuleBroken("a render batch without PresentationLock");
    const int n = BatchWorkers();
    const int64_t span = static_cast<int64_t>(endRow) - firstRow;
    bool handedOver[kMaxRenderWorkers];
    for (int i = 0; i < n; ++i) {
        RenderJob& r = g_RenderJobs[i];
        CopyJobParameters(r, job);
        r.firstRow = static_cast<int32_t>(firstRow + span * i / n);
        r.endRow = static_cast<int32_t>(firstRow + span * (i + 1) / n);
        r.ran = 0;
        handedOver[i] = WorkerTakesJobs(i);
        if (handedOver[i]) g_Host->SetEvent(g_WorkerStartEvents[i]);
    }
    // Every start is set before the caller draws: the workers wake while it works.
    for (int i = 0; i < n; ++i)
        if (!handedOver[i]) RunRenderJobBody(static_cast<uint32_t>(i));
    // Every wake-up is acknowledged, also the one after which a worker ends.
    for (int i = 0; i < n; ++i)
        if (handedOver[i]) g_Host->WaitEvent(g_WorkerAckEvents[i], kForever);
    for (int i = 0; i < n; ++i) {
        if (!handedOver[i]) continue;
        g_Host->WaitEvent(g_WorkerDoneEvents[i], kForever);
        if (!g_RenderJobs[i].ran) RunRenderJobBody(static_cast<uint32_t>(i));
    }
}

void RunRenderJobBody(uint32_t worker) {
    switch (g_RenderJobs[worker].type) {
        case kJobScaleNearest: ScaleRowsNearest(worker); break;
        case kJobScaleSmooth: ScaleRowsSmooth(worker); break;
        case kJobDownscaleBox: DownscaleRowsBox(worker); break;
        case kJobBlendOpaque: BlendRowsOpaque(worker); break;
        case kJobBlendMask: BlendRowsMask(worker); break;
        case kJobBlendAlpha: BlendRowsAlpha(worker); break;
        case kJobBlendMaskAlpha: BlendRowsMaskAlpha(worker); break;
        default: break;
    }
}

namespace {

uint32_t* PixelAt(uint32_t* pixels, int32_t width, int64_t x, int64_t y) { return pixels + (y * width + x); }
const uint32_t* PixelAt(const uint32_t* pixels, int32_t width, int64_t x, int64_t y) { return pixels + (y * width + x); }

template <BlendSourceKind kKind>
void BlendRows(uint32_t worker) {
    const RenderJob& job = g_RenderJobs[worker];
    const LayerImage& src = *job.srcImage;
    LayerImage& dst = *job.dstImage;
    if (job.width <= 0) return;
    const size_t n = static_cast<size_t>(job.width) * 4;
    int32_t opacity = src.opacity;
    if constexpr (kKind == kSourceOpaque || kKind == kSourceAlpha) {
        const BlendRowFn kernel = FindBlendRowKernel(kKind, src.blendMode, &opacity);
        for (int32_t r = job.firstRow; r < job.endRow; ++r)
            kernel(PixelAt(dst.pixels, dst.width, job.dstX, int64_t{job.dstY} + r),
                   PixelAt(src.pixels, src.width, job.srcX, int64_t{job.srcY} + r), opacity, n);
    } else {
        const BlendMaskRowFn kernel = FindBlendMaskKernel(kKind, src.blendMode, opacity);
        for (int32_t r = job.firstRow; r < job.endRow; ++r)
            kernel(PixelAt(dst.pixels, dst.width, job.dstX, int64_t{job.dstY} + r),
                   PixelAt(src.pixels, src.width, job.srcX, int64_t{job.srcY} + r),
                   PixelAt(job.maskPixels, job.maskImage->width, job.srcX, int64_t{job.srcY} + r), src.rulePhase,
                   src.ruleVague, n);
    }
}

}  // namespace

void BlendRowsOpaque(uint32_t worker) { BlendRows<kSourceOpaque>(worker); }
void BlendRowsMask(uint32_t worker) { BlendRows<kSourceMask>(worker); }
void BlendRowsAlpha(uint32_t worker) { BlendRows<kSourceAlpha>(worker); }
void BlendRowsMaskAlpha(uint32_t worker) { BlendRows<kSourceMaskAlpha>(worker); }

void ScaleRowsNearest(uint32_t worker) {
    const RenderJob& job = g_RenderJobs[worker];
    ScaleNearestRows({job.dst, job.dstWidth, job.src, job.srcWidth, job.x0, job.y0, job.firstRow, job.endRow,
                      job.firstCol, job.endCol});
}

void ScaleRowsSmooth(uint32_t worker) {
    const RenderJob& job = g_RenderJobs[worker];
    ScaleSmoothRows({MakeSmoothGeometry(job.x0, job.y0, job.x1, job.y1, job.dstWidth, job.dstHeight), job.dst, job.src,
                     job.srcWidth, job.firstRow, job.endRow, job.firstCol, job.endCol, true});
}

namespace {

// [first, end) of the blocks of side f from `origin` on that lie wholly in [0, limit), cut to [0, count).
void WholeBlocks(int64_t origin, int32_t f, int32_t limit, int32_t count, int32_t* first, int32_t* end) {
    const int64_t a = origin >= 0 ? 0 : (-origin + f - 1) / f;
    const int64_t room = int64_t{limit} - origin - f;
    const int64_t b = room < 0 ? 0 : room / f + 1;
    *first = static_cast<int32_t>(a < count ? a : count);
    *end = static_cast<int32_t>(b < *first ? *first : b < count ? b : count);
}

// The average of the part of the block at (x, y) that lies in the picture; 0 when none does.
uint32_t BlockAverage(const RenderJob& job, int64_t x, int64_t y, int32_t f) {
    const int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    const int64_t x1 = x + f < job.srcWidth ? x + f : job.srcWidth;
    const int64_t y1 = y + f < job.srcHeight ? y + f : job.srcHeight;
    if (x1 <= x0 || y1 <= y0) return 0;
    uint64_t sums[4] = {};
    for (int64_t by = y0; by < y1; ++by) {
        const auto* p = reinterpret_cast<const uint8_t*>(PixelAt(job.src, job.srcWidth, x0, by));
        for (int64_t b = 0; b < (x1 - x0) * 4; ++b) sums[b & 3] += p[b];
    }
    const auto count = static_cast<uint64_t>((x1 - x0) * (y1 - y0));
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) out |= static_cast<uint32_t>(sums[c] / count) << (8 * c);
    return out;
}

}  // namespace

// Blocks are cut to the picture: an area that starts away from the corner, or is narrower than
// the picture, would otherwise read past its last column or row.
void DownscaleRowsBox(uint32_t worker) {
    const RenderJob& job = g_RenderJobs[worker];
    // A source narrower than the destination has no blocks: nothing is drawn.
    if (job.dstWidth <= 0 || job.srcWidth < job.dstWidth) return;
    const int32_t f = job.srcWidth / job.dstWidth;
    int32_t wholeFirst, wholeEnd;
    WholeBlocks(job.x0, f, job.srcWidth, job.dstWidth, &wholeFirst, &wholeEnd);
    for (int32_t j = job.firstRow; j < job.endRow; ++j) {
        uint32_t* row = PixelAt(job.dst, job.dstWidth, 0, j);
        const int64_t y = job.y0 + int64_t{f} * j;
        int32_t from = 0, to = 0;  // the columns drawn by whole rows of blocks
        if (y >= 0 && y + f <= job.srcHeight && (f == 1 || f == 2)) {
            from = wholeFirst;
            to = wholeEnd;
            const uint32_t* src = PixelAt(job.src, job.srcWidth, job.x0 + int64_t{f} * from, y);
            if (f == 2) PixelOpTable.halveRows2x2(row + from, src, job.srcWidth, to - from);
            else if (to > from) PixelOpTable.copyBytes(row + from, src, static_cast<size_t>(to - from) * 4);
        }
        for (int32_t i = 0; i < job.dstWidth; ++i) {
            if (i == from && to > from) i = to;
            if (i >= job.dstWidth) break;
            row[i] = BlockAverage(job, job.x0 + int64_t{f} * i, y, f);
        }
    }
}

void SetScaleJob(RenderJob* job, uint32_t type, uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1,
                 int32_t y1, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) {
    job->type = type;
    job->x0 = x0;
    job->y0 = y0;
    job->x1 = x1;
    job->y1 = y1;
    job->srcWidth = srcWidth;
    job->srcHeight = srcHeight;
    job->dstWidth = dstWidth;
    job->dstHeight = dstHeight;
    job->dst = dst;
    job->src = src;
}

void RunDownscaleJobs(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) {
    RenderJob job{};
    SetScaleJob(&job, kJobDownscaleBox, dst, src, x0, y0, x1, y1, srcWidth, srcHeight, dstWidth, dstHeight);
    RunRenderJobs(job, 0, dstHeight);
}
