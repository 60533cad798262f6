// Render workers for a measurement: started with the given count, released with a quit, as at
// shutdown, when the scope ends.
#pragma once

#include <cstdint>

#include "display/pixels/render_workers.h"
#include "engine/base/run_state.h"
#include "engine/base/threads.h"

class RenderWorkerScope {
public:
    explicit RenderWorkerScope(int count) : saved_(g_WorkerCount) {
        g_WorkerCount = static_cast<uint8_t>(count);
        CreateRenderWorkers();
    }
    ~RenderWorkerScope() {
        g_QuitRequested.store(1);
        ReleaseRenderWorkers();
        g_QuitRequested.store(0);
        g_WorkerCount = saved_;
    }
    RenderWorkerScope(const RenderWorkerScope&) = delete;
    RenderWorkerScope& operator=(const RenderWorkerScope&) = delete;

private:
    PresentationLock presenting_;  // batches run under it, as the engine's do
    uint8_t saved_;
};
