/*
 * Draws one layer's picture into another's on the CPU (copy, blend, cross-fade and two equality
 * masks), captures the main window's screen into a layer, and passes a layer's picture to
 * tile-texture creation for a sprite. Every drawing turns the placement (x, y) into a clipped
 * rectangle in three steps. BlitOverlapCase finds which target edges the placed picture passes.
 * SetBlitRectForBlit writes the cut rectangle into the shared g_BlitRect. DrawRows, or
 * CrossFadeLayers itself, copies that rectangle and walks its rows. A null node, or a picture
 * without pixels, makes a drawing return 0 and leaves the target unchanged.
 */
#include "layers/image/layer_blits.h"

#include <algorithm>
#include <cstdlib>

#include "display/pixels/pixel_ops.h"
#include "display/present/present.h"
#include "display/present/tile_textures.h"
#include "display/window/engine_window.h"
#include "engine/base/error_codes.h"
#include "engine/base/named_tree.h"
#include "layers/compose/composition.h"
#include "layers/image/image_load.h"
#include "layers/layer_image.h"
#include "layers/layer_tree.h"

namespace {

// An opacity of exactly 256 takes the plain alpha-over path, with no opacity scaling.
constexpr int32_t kFullOpacity = 256;
constexpr int32_t kMaxCrossFadeWeight = 255;

// A null node gives a null image, so the callers' Drawable checks also cover missing nodes.
LayerImage* ImageOf(NamedNode* node) { return node ? static_cast<LayerImage*>(node->payload) : nullptr; }

// One row of the drawing: the target row, the placed row and the width in pixels.
template <class RowWork>
void DrawRows(LayerImage* target, const LayerImage* placed, int64_t x, int64_t y, RowWork work) {
    // g_BlitRect is shared, so it is copied at once. Row addresses use size_t so that large
    // pictures do not overflow int32 arithmetic. The stride is each picture's own width.
    SetBlitRectForBlit(target, placed, BlitOverlapCase(target, placed, x, y), x, y);
    const BlitRect r = g_BlitRect;
    for (int32_t i = 0; i < r.height; ++i) {
        uint32_t* t = target->pixels + static_cast<size_t>(r.dstY + i) * target->width + r.dstX;
        const uint32_t* p = placed->pixels + static_cast<size_t>(r.srcY + i) * placed->width + r.srcX;
        work(t, p, r.width);
    }
}

// Both pictures with pixels: what every drawing needs.
bool Drawable(const LayerImage* target, const LayerImage* placed) {
    return target && placed && target->pixels && placed->pixels;
}

// When kEqualKeeps is false, pixels that differ take P's value and equal pixels become 0. When it
// is true, equal pixels keep their value and differing pixels become 0.
template <bool kEqualKeeps>
int32_t BlitMask(NamedNode* first, NamedNode* second, int64_t x, int64_t y) {
    LayerImage* p = ImageOf(first);
    LayerImage* t = ImageOf(second);
    if (!Drawable(t, p)) return 0;
    DrawRows(t, p, x, y, [](uint32_t* d, const uint32_t* s, int32_t n) {
        // Example for kEqualKeeps=false: d=s gives (true==false) and so 0; d≠s gives s.
        for (int32_t i = 0; i < n; ++i) d[i] = (d[i] == s[i]) == kEqualKeeps ? s[i] : 0u;
    });
    // Masked pixels become 0, which has alpha 0, so the target is marked as having alpha.
    t->hasAlpha = 1;
    return 0;
}

}  // namespace

uint32_t BlitOverlapCase(const LayerImage* target, const LayerImage* placed, int64_t x, int64_t y) {
    uint32_t bits = 0;
    if (x + placed->width > target->width) bits |= kBlitPastRight;
    if (y + placed->height > target->height) bits |= kBlitPastBottom;
    if (x < 0) bits |= kBlitLeftOfLeft;
    if (y < 0) bits |= kBlitAboveTop;
    return bits;
}

void SetBlitRectForBlit(const LayerImage* target, const LayerImage* placed, uint32_t overlapCase, int64_t x, int64_t y) {
    const int64_t dstX = (overlapCase & kBlitLeftOfLeft) ? 0 : x;
    const int64_t dstY = (overlapCase & kBlitAboveTop) ? 0 : y;
    const int64_t endX = (overlapCase & kBlitPastRight) ? target->width : x + placed->width;
    const int64_t endY = (overlapCase & kBlitPastBottom) ? target->height : y + placed->height;
    // Nothing to draw is kept as an empty rectangle at the corner, so no offset overflows.
    const bool empty = endX <= dstX || endY <= dstY;
    g_BlitRect.dstX = empty ? 0 : static_cast<int32_t>(dstX);
    g_BlitRect.dstY = empty ? 0 : static_cast<int32_t>(dstY);
    g_BlitRect.srcX = empty ? 0 : static_cast<int32_t>(dstX - x);
    g_BlitRect.srcY = empty ? 0 : static_cast<int32_t>(dstY - y);
    g_BlitRect.width = empty ? 0 : static_cast<int32_t>(endX - dstX);
    g_BlitRect.height = empty ? 0 : static_cast<int32_t>(endY - dstY);
}

int32_t BlitLayerCopy(NamedNode* first, NamedNode* second, int64_t x, int64_t y) {
    LayerImage* p = ImageOf(first);
    LayerImage* t = ImageOf(second);
    // With opacity 0 the function returns before drawing, so hasAlpha is also left untouched.
    if (!Drawable(t, p) || p->opacity == 0) return 0;
    const int32_t opacity = p->opacity;
    DrawRows(t, p, x, y, [opacity](uint32_t* d, const uint32_t* s, int32_t n) {
        const size_t bytes = static_cast<size_t>(n) * 4;
        if (opacity == kFullOpacity) PixelOpTable.alphaOver(d, s, bytes);
        else PixelOpTable.alphaOverSrcOpacity(d, s, opacity, bytes);
    });
    t->hasAlpha = 1;
    return 0;
}

int32_t BlitLayerBlend(NamedNode* first, NamedNode* second, int64_t x, int64_t y) {
    LayerImage* p = ImageOf(first);
    LayerImage* t = ImageOf(second);
    if (!Drawable(t, p)) return 0;
    const int32_t srcOpacity = p->opacity, dstOpacity = t->opacity;
    DrawRows(t, p, x, y, [srcOpacity, dstOpacity](uint32_t* d, const uint32_t* s, int32_t n) {
        const size_t bytes = static_cast<size_t>(n) * 4;
        // A full source opacity selects the operation that scales only by the target's opacity.
        if (srcOpacity == kFullOpacity) PixelOpTable.alphaOverDstOpacity(d, s, dstOpacity, bytes);
        else PixelOpTable.alphaOverBothOpacity(d, s, dstOpacity, srcOpacity, bytes);
    });
    t->hasAlpha = 1;
    return 0;
}

int32_t CrossFadeLayers(NamedNode* first, NamedNode* second, NamedNode* third, int64_t x, int64_t y, int32_t weight) {
    LayerImage* p = ImageOf(first);
    LayerImage* q = ImageOf(second);
    LayerImage* t = ImageOf(third);
    if (!Drawable(t, p) || !q || !q->pixels) return 0;
    SetBlitRectForBlit(t, p, BlitOverlapCase(t, p, x, y), x, y);
    BlitRect r = g_BlitRect;
    // Q is read where P is: only the part of P that Q covers is drawn.
    r.width = std::min(r.width, q->width - r.srcX);
    r.height = std::min(r.height, q->height - r.srcY);
    // k runs from 1 to 256: weight 0 or less gives 1, and weight 255 or more gives 256. Weight 127
    // gives 128, an even mix.
    const int32_t k = std::clamp(weight, 0, kMaxCrossFadeWeight) + 1;
    for (int32_t i = 0; i < r.height && r.width > 0; ++i) {
        uint32_t* out = t->pixels + static_cast<size_t>(r.dstY + i) * t->width + r.dstX;
        const uint32_t* a = p->pixels + static_cast<size_t>(r.srcY + i) * p->width + r.srcX;
        const uint32_t* b = q->pixels + static_cast<size_t>(r.srcY + i) * q->width + r.srcX;
        PixelOpTable.crossFadeRows(out, a, b, k, static_cast<size_t>(r.width) * 4);
    }
    t->hasAlpha = 1;
    return 0;
}

int32_t BlitLayerVariantA(NamedNode* first, NamedNode* second, int64_t x, int64_t y) {
    return BlitMask<false>(first, second, x, y);
}

int32_t BlitLayerVariantB(NamedNode* first, NamedNode* second, int64_t x, int64_t y) {
    return BlitMask<true>(first, second, x, y);
}

// Always returns 0. If tile rendering fails, or the new buffer cannot be allocated, the layer
// keeps its old picture and size.
int32_t CaptureScreenToLayer(NamedNode* node) {
    LayerImage* image = ImageOf(node);
    const WindowRecord* main = g_WindowRecords[0];
    if (!image || !main) return 0;
    // The lock is held from here to the return, across tile rendering and the read-back.
    PresentationLock lock;
    if (RenderLayerTilesForCapture(image) != 0) return 0;
    uint32_t* pixels = AllocPictureBuffer(nullptr, main->width, main->height, node->name, kErrFileOutOfMemory);
    if (!pixels) return 0;  // the old picture stays
    PixelOpTable.zeroBytes(pixels, PictureBufferBytes(main->width, main->height));
    std::free(image->pixels);
    image->pixels = pixels;
    image->width = main->width;
    image->height = main->height;
    // The layer is resized and marked dirty before the screen pixels are read into the zeroed
    // buffer.
    PropagateDirtyToParents(node);
    ReadBackScreenImage(pixels, main->width, main->height);
    return 0;
}

int32_t PasteSprite(NamedNode* first, NamedNode* second) {
    LayerImage* source = ImageOf(first);
    LayerImage* sprite = ImageOf(second);
    // A source of 100x10 may feed a 50x20 sprite, because both hold 1000 pixels. Only the pixel
    // counts are compared, not the shapes.
    if (!source || !sprite || !source->pixels) return -1;
    // The upload reads width x height pixels of the source.
    if (static_cast<int64_t>(source->width) * source->height < static_cast<int64_t>(sprite->width) * sprite->height)
        return -1;
    // CreateTileTextures reads this shared upload record, so it must be filled first. The sprite's
    // position, size and tiling limits all come from the sprite layer.
    g_TileUpload = {static_cast<float>(sprite->spriteX),
                    static_cast<float>(sprite->spriteY),
                    sprite->width,
                    sprite->height,
                    sprite->tileLevelMode,
                    sprite->tileMaxWidth,
                    sprite->tileMaxHeight,
                    source,
                    sprite};
    return CreateTileTextures(1);
}
