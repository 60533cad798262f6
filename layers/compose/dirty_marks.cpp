/*
 * Keeps the change marks that tell composition what to redo. MarkLayerDirty and
 * PropagateDirtyToParents raise an ancestor's dirty flag and grow its dirtyRect. ComposeGroupLayer
 * reads that rectangle, and AccumulateRecomposeArea folds it into recomposeArea, widened to the
 * whole image after MarkWhollyChanged. ResetDirtyRects returns a tree to unmarked with an empty
 * recompose area. A dirtyCount of 0 makes the next mark replace the rectangle instead of uniting
 * with it.
 */
#include "layers/compose/dirty_marks.h"

#include <algorithm>

#include "engine/base/named_tree.h"
#include "layers/compose/composition.h"
#include "layers/layer_image.h"

namespace {

LayerImage* ImageOf(NamedNode* node) { return static_cast<LayerImage*>(node->payload); }

// Positions are kept in 64 bits but placed by their low 32 bits.
int64_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

void Unite(int64_t* rect, int64_t l, int64_t t, int64_t r, int64_t b) {
    rect[0] = std::min(rect[0], l);
    rect[1] = std::min(rect[1], t);
    rect[2] = std::max(rect[2], r);
    rect[3] = std::max(rect[3], b);
}

}  // namespace

// Each step puts the child's rectangle, in its parent's coordinates, into that parent's mark. A
// child lying wholly outside its parent marks nothing: x -20 with width 10 ends at -11, which is
// below 0.
void PropagateDirtyToParents(NamedNode* node) {
    for (NamedNode* child = node; child && child->parent; child = child->parent) {
        LayerImage* c = ImageOf(child);
        LayerImage* p = ImageOf(child->parent);
        if (!c || !p) continue;
        const int64_t l = Low32(c->x), t = Low32(c->y);
        const int64_t r = l + c->width - 1, b = t + c->height - 1;
        if (!(l < p->width && t < p->height && r >= 0 && b >= 0)) continue;
        p->dirty = 1;
        // dirtyCount grows only on the first mark; later marks just widen the rectangle.
        if (p->dirtyCount == 0 || !p->hasDirtyRect) {
            p->dirtyRect[0] = l;
            p->dirtyRect[1] = t;
            p->dirtyRect[2] = r;
            p->dirtyRect[3] = b;
            p->hasDirtyRect = 1;
            p->dirtyCount++;
        } else {
            Unite(p->dirtyRect, l, t, r, b);
        }
    }
}

int32_t MarkLayerDirty(NamedNode* node) {
    for (NamedNode* n = node; n; n = n->parent) {
        LayerImage* image = ImageOf(n);
        if (!image) continue;
        const int64_t x = Low32(image->x), y = Low32(image->y);
        const int64_t r = x + image->width - 1, b = y + image->height - 1;
        image->dirty = 1;
        // Example: a node at x 50 with width 20 is first marked from 0 to 69.
        if (image->dirtyCount == 0) {
            // From the origin: the far corner includes the node's own position.
            image->dirtyRect[0] = 0;
            image->dirtyRect[1] = 0;
            image->dirtyRect[2] = r;
            image->dirtyRect[3] = b;
        } else {
            Unite(image->dirtyRect, x, y, r, b);
        }
        image->hasDirtyRect = 1;
        image->dirtyCount++;
    }
    return 0;
}

void AccumulateRecomposeArea(NamedNode* node) {
    LayerImage* image = ImageOf(node);
    Unite(image->recomposeArea, image->dirtyRect[0], image->dirtyRect[1], image->dirtyRect[2], image->dirtyRect[3]);
    // A whole-picture mark overrides the accumulated area and is consumed here.
    if (image->wholeDirty) {
        image->wholeDirty = 0;
        image->recomposeArea[0] = 0;
        image->recomposeArea[1] = 0;
        image->recomposeArea[2] = image->width - 1;
        image->recomposeArea[3] = image->height - 1;
    }
}

void ResetDirtyRects(NamedNode* first) {
    for (NamedNode* n = first; n; n = n->nextSibling) {
        if (LayerImage* image = ImageOf(n)) {
            image->dirtyCount = 0;
            image->dirty = 0;
            image->hasDirtyRect = 0;
            // These sentinels make the first Unite take the new rectangle as it is: min(999999999,
            // l) = l and max(-999999999, r) = r.
            image->recomposeArea[0] = kEmptyAreaLow;
            image->recomposeArea[1] = kEmptyAreaLow;
            image->recomposeArea[2] = kEmptyAreaHigh;
            image->recomposeArea[3] = kEmptyAreaHigh;
        }
        if (n->isGroup) ResetDirtyRects(n->firstChild);
    }
}

// wholeDirty makes the next AccumulateRecomposeArea widen the recompose area to the full image.
void MarkWhollyChanged(LayerImage* image) {
    if (!image) return;
    image->dirtyRect[0] = 0;
    image->dirtyRect[1] = 0;
    image->dirtyRect[2] = image->width - 1;
    image->dirtyRect[3] = image->height - 1;
    image->dirty = 1;
    image->hasDirtyRect = 1;
    image->wholeDirty = 1;
}
