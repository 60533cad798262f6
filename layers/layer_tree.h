// The layer tree and its layer images.
#pragma once

#include <cstdint>

struct LayerImage;

// Makes the group layer `path` under g_LayerRoot with a cleared picture of the given size.
LayerImage* CreateGroupLayer(const char* path, int32_t width, int32_t height, int64_t priority);
// The bare image of the layer tree's nameless root: zero but for its size, no pixels.
LayerImage* CreateRootLayerImage(int32_t width, int32_t height);
