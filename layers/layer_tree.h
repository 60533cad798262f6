// The layer tree and its layer images.
#pragma once

#include <cstdint>

struct LayerImage;
struct NamedNode;

// Makes the group layer `path` under g_LayerRoot with a cleared picture of the given size.
LayerImage* CreateGroupLayer(const char* path, int32_t width, int32_t height, int64_t priority);
// The bare image of the layer tree's nameless root: zero but for its size, no pixels.
LayerImage* CreateRootLayerImage(int32_t width, int32_t height);
// A new image with the defaults of a fresh layer as the node's payload (replacing any), or
// NULL when the node is NULL or the image cannot be made.
LayerImage* GetOrCreateLayerImage(NamedNode* node);
// Removes one layer node; its image goes with its last node.
void FreeLayer(NamedNode* node);
