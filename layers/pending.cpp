// Functions and state of parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "engine/base/trace.h"
#include "layers/image/image_geometry.h"

// Resampling, rotation, trimming and canvas resize.
int32_t ResampleLayer(NamedNode*, NamedNode*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t, uint8_t) {
    VK_PENDING();
    return 0;
}
int32_t RotateLayerImage(NamedNode*, NamedNode*, int32_t, uint8_t, uint8_t) { VK_PENDING(); return 0; }
int32_t TrimLayer(NamedNode*, NamedNode*, uint8_t, uint8_t) { VK_PENDING(); return 0; }
int32_t ResizeCanvas(NamedNode*, NamedNode*, uint8_t, int32_t, int32_t, int32_t, int32_t) { VK_PENDING(); return 0; }
