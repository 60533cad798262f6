// The layer tree and its layer images.
#pragma once

#include <cstdint>

struct LayerImage;
struct NamedNode;

// Makes the group layer `path` under g_LayerRoot with a cleared picture of the given size.
LayerImage* CreateGroupLayer(const char* path, int32_t width, int32_t height, int64_t priority);
// The bare image of the layer tree's nameless root: zero but for its size, no pixels.
LayerImage* CreateRootLayerImage(int32_t width, int32_t height);

// A new image with the defaults as the node's payload (reference count 1): 0, or 1 after
// reporting the allocation failure.
int32_t CreateLayerImage(NamedNode* node);
// The node's new image, NULL when the node is NULL or the image could not be made.
LayerImage* GetOrCreateLayerImage(NamedNode* node);
// The node holds `image` too (one reference more). Returns 0.
int32_t ShareLayerImage(NamedNode* node, LayerImage* image);
LayerImage* AttachLayerImage(NamedNode* node, LayerImage* image);
// A node without payload for the normalised `path` (no trailing "/"), inserted under its parent
// group after the siblings of equal priority; NULL after a reported failure.
NamedNode* CreateLayerNode(NamedNode* root, const char* path, uint8_t group, int64_t priority);
// Exchanges the places of two layers: priorities and names always; mode 1 also the position,
// mode 2 the position and the display settings. Both are plain layers: a name's hash carries its
// node's kind.
int32_t SwapLayers(NamedNode* a, NamedNode* b, int32_t mode);
// 1, or 0 when either node is NULL.
int32_t SwapLayerPriorities(NamedNode* a, NamedNode* b);
// Removes one node (not its children) and drops its reference to the image.
void FreeLayer(NamedNode* node);
// Deletes the node's subtree, deepest nodes first, leaving the node itself.
void DeleteLayerChildren(NamedNode* node);
void DeleteLayerTree(NamedNode* node);

// Frees the GIF frame list of an image and its frames.
void FreeGifFrames(LayerImage* image);
// The layer's own tiles drawn through Direct3D and read back into its picture, which takes the
// main window's drawing size. Without a device nothing changes; a buffer that cannot be had is
// reported and keeps the old picture. Returns 0.
int32_t CaptureScreenToLayer(NamedNode* node);
