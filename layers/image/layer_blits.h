// One layer's picture drawn into another's on the CPU, a layer's picture as Direct3D sprite tiles,
// and the screen capture into a layer.
#pragma once

#include <cstdint>

struct LayerImage;
struct NamedNode;

// Where the placed picture reaches past the target: the sum selects the clipping case (0..15).
enum BlitOverlapBits : uint32_t {
    kBlitPastBottom = 2,   // y + placed height > target height
    kBlitAboveTop = 1,     // y < 0
    kBlitLeftOfLeft = 4,   // x < 0
    kBlitPastRight = 8,    // x + placed width > target width
};
// The case of `placed` at (x, y) over `target`.
uint32_t BlitOverlapCase(const LayerImage* target, const LayerImage* placed, int64_t x, int64_t y);
// g_BlitRect := `placed` at (x, y) cut to `target` by the case's clamps: each bit clamps one edge
// to the target. A width or height of 0 or less draws nothing.
void SetBlitRectForBlit(const LayerImage* target, const LayerImage* placed, uint32_t overlapCase, int64_t x, int64_t y);

// The first layer's picture P drawn at (x, y) into the second layer's picture T, in place; each
// returns 0. Copy: P over T with P's opacity (opacity 0 leaves T as it is). Blend: P over T with
// both layers' opacities.
int32_t BlitLayerCopy(NamedNode* first, NamedNode* second, int64_t x, int64_t y);
int32_t BlitLayerBlend(NamedNode* first, NamedNode* second, int64_t x, int64_t y);
// The third layer's picture T := P mixed with the second picture Q (read at P's positions) by
// min(weight, 255) + 1 / 256 of Q, where P at (x, y) meets T and Q. A negative weight counts as 0.
int32_t CrossFadeLayers(NamedNode* first, NamedNode* second, NamedNode* third, int64_t x, int64_t y, int32_t weight);
// Masks of P at (x, y) against T: A makes equal pixels 0 and the others P's; B keeps equal pixels
// and makes the others 0.
int32_t BlitLayerVariantA(NamedNode* first, NamedNode* second, int64_t x, int64_t y);
int32_t BlitLayerVariantB(NamedNode* first, NamedNode* second, int64_t x, int64_t y);

// The first layer's picture becomes the tiles of the sprite layer `second` (existing textures
// are kept and reloaded). 0, or -1 when it could not be done (a source smaller than the sprite
// is refused).
int32_t PasteSprite(NamedNode* first, NamedNode* second);
