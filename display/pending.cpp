// Functions of display parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "display/pixel_ops.h"
#include "display/render_workers.h"

void InitPixelOps() {}
void CreateRenderWorkers() {}
void ReleaseRenderWorkers() {}
