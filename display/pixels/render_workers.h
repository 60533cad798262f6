// Render workers: the picture work of a frame split by rows over one or two threads. The
// producing thread fills one job per worker, wakes the workers, draws the first worker's share
// itself and waits until all are done; batches come one at a time, from whoever holds
// PresentationLock (engine/base/threads.h).
#pragma once

#include <cstdint>

#include "engine/base/host.h"

struct LayerImage;

constexpr int kMaxRenderWorkers = 64;

enum RenderJobType : uint32_t {
    kJobScaleNearest = 11,
    kJobScaleSmooth = 21,
    kJobDownscaleBox = 41,
    kJobBlendOpaque = 101,     // source kind 0
    kJobBlendMask = 102,       // kind 2
    kJobBlendAlpha = 103,      // kind 1
    kJobBlendMaskAlpha = 104,  // kind 3
};

struct RenderJob {
    uint32_t worker;  // the worker's index, written once at creation
    uint32_t type;    // a RenderJobType; any other type does nothing
    int32_t firstRow, endRow;  // this worker's rows [firstRow, endRow)
    // Scaling (11, 21, 41): destination columns drawn, source area (pixels; hundredths of a
    // pixel for 21), source size, destination size (hundredths of a pixel for 21), pixels.
    int32_t firstCol, endCol;
    int32_t x0, y0, x1, y1;
    int32_t srcWidth, srcHeight;
    int32_t dstWidth, dstHeight;
    uint32_t* dst;
    const uint32_t* src;
    // Blending (101 to 104): pixels per row, the rectangle's corner in the source and the
    // destination, the images and the rule image with its pixels (102, 104).
    int32_t width;
    int32_t srcX, srcY, dstX, dstY;
    LayerImage* dstImage;
    const LayerImage* srcImage;
    const LayerImage* maskImage;
    const uint32_t* maskPixels;
    uint8_t ran;  // the body ran to its end on the worker
};

extern HostThread* g_WorkerThreads[kMaxRenderWorkers];
extern HostEvent* g_WorkerStartEvents[kMaxRenderWorkers];
extern HostEvent* g_WorkerAckEvents[kMaxRenderWorkers];
extern HostEvent* g_WorkerDoneEvents[kMaxRenderWorkers];
extern RenderJob g_RenderJobs[kMaxRenderWorkers];

// Start-up: the events of each of g_WorkerCount workers, then their threads; the first worker's
// share is the producer's, so it gets neither.
void CreateRenderWorkers();
// Shutdown: wakes every worker so that it ends, waits for them all and closes the events. Call
// it once the producing thread has stopped.
void ReleaseRenderWorkers();

// Thread procedure; arg points to its job record's `worker` field.
uint32_t RenderWorkerProc(void* arg);

// Runs one batch (the caller holds PresentationLock; checked builds stop when it does not):
// `job` over rows [firstRow, endRow), worker 0 taking the first
// (endRow - firstRow) / g_WorkerCount rows and worker 1 the rest. Returns when every row is
// done. Worker 0's rows, and those whose worker has ended (a quit raised elsewhere) or was never
// started, are done on the calling thread, so a batch neither hangs nor leaves rows undrawn.
void RunRenderJobs(const RenderJob& job, int32_t firstRow, int32_t endRow);

// Writes a scaling job's type, source area and size, destination size and pixels (11, 21, 41).
void SetScaleJob(RenderJob* job, uint32_t type, uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1,
                 int32_t y1, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight);
// The box downscale of the source rectangle (x0, y0)-(x1, y1) of a srcWidth x srcHeight picture
// onto dstWidth x dstHeight pixels, as one batch of job 41: blocks of f x f pixels, f = srcWidth /
// dstWidth, from (x0, y0), each cut to the picture (a block wholly outside gives 0). With f = 0
// nothing is drawn.
void RunDownscaleJobs(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight);

// The job bodies, reading g_RenderJobs[worker].
void RunRenderJobBody(uint32_t worker);
void ScaleRowsNearest(uint32_t worker);
void ScaleRowsSmooth(uint32_t worker);
void DownscaleRowsBox(uint32_t worker);
void BlendRowsOpaque(uint32_t worker);
void BlendRowsMask(uint32_t worker);
void BlendRowsAlpha(uint32_t worker);
void BlendRowsMaskAlpha(uint32_t worker);
