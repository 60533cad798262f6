// The render worker threads that share composition and scaling jobs.
#pragma once

// Start-up: the workers' events and threads, one per g_WorkerCount.
void CreateRenderWorkers();
// Shutdown: wakes every worker so that it sees the quit flag, waits for all of them and
// closes their threads and events.
void ReleaseRenderWorkers();
