/*
 * Flattens a group layer's children into the group's own pixels, over the group's dirty rectangle
 * only. ComposeWindowIfDirty starts at a shown window's changed root group. ComposeGroupLayer
 * clamps the rectangle and begins at the topmost child that copies over all of it, or clears the
 * area when there is none. It recomposes child groups first and hands each visible, overlapping
 * child to RunRenderJobs as a plain, alpha or rule-masked blend. SetBlitRectForOverlap leaves its
 * rectangle in g_BlitRect, and FillRuleWeightTable fills RuleWeightTable. Both are shared state
 * that the job is built from right after, so they run just before each batch.
 */
#include "layers/compose/composition.h"

#include <cstring>

#include "display/pixels/blend.h"
#include "display/pixels/pixel_ops.h"
#include "display/pixels/render_workers.h"
#include "display/window/engine_window.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"
#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "layers/layer_image.h"

BlitRect g_BlitRect;

namespace {

// Weights are scaled by opacity >> 8, so 256 leaves them unchanged: for example 200 * 256 >> 8 =
// 200.
constexpr int32_t kFullOpacity = 256;
constexpr int32_t kRuleDone = 256;   // a phase at or above it shows the layer without a rule
constexpr int32_t kHardEdge = 256;   // the vague value of a rule without a soft edge
constexpr int32_t kMaskLevels = 256;
constexpr int32_t kPlainLayerLookup = 0;  // FindNodeByPath: a plain layer, not a group

LayerImage* ImageOf(NamedNode* node) { return node ? static_cast<LayerImage*>(node->payload) : nullptr; }

int64_t Clamp(int64_t v, int64_t low, int64_t high) { return v < low ? low : v > high ? high : v; }

bool HasRule(const LayerImage& l) { return l.rulePath && l.rulePath[0]; }

// Covers R with a full copy: everything beneath it is hidden.
bool IsCoveringCopy(const LayerImage& l, const int64_t* r) {
    if (l.visible != 1 || l.blendMode != kBlendNormal || l.opacity != kFullOpacity || l.hasAlpha != 0) return false;
    if (HasRule(l) && l.rulePhase != kRuleDone) return false;
    return l.x <= r[0] && l.y <= r[1] && l.x + l.width - 1 >= r[2] && l.y + l.height - 1 >= r[3];
}

void ClearArea(LayerImage& image, const int64_t* r) {
    // Zeroes r[2] - r[0] + 1 pixels of 4 bytes on each row from r[1] to r[3]. The caller has
    // clamped r into the image first.
    const size_t bytes = static_cast<size_t>(r[2] - r[0] + 1) * 4;
    for (int64_t y = r[1]; y <= r[3]; ++y) PixelOpTable.zeroBytes(image.pixels + (y * image.width + r[0]), bytes);
}

// The rule layer's picture; null when the path names no plain layer with pixels. False when the
// path does not normalise (the normaliser has reported it).
bool FindRuleMask(const LayerImage& l, NamedNode** maskNode) {
    *maskNode = nullptr;
    char path[kEnginePathSize];
    // A relative rule path is resolved against g_CurrentLayerDir.
    if (NormalizeEnginePath(path, l.rulePath, g_CurrentLayerDir, 0) != 0) return false;
    NamedNode* node = FindNodeByPath(g_LayerRoot, path, kPlainLayerLookup);
    const LayerImage* mask = ImageOf(node);
    // A rule layer without pixels would be read as a mask it does not have: no rule then.
    if (mask && mask->pixels) *maskNode = node;
    return true;
}

}  // namespace

// Example: a child at x -10 with width 50, and dirty left 0 and right 100, is cut on the left
// only. That gives dstX 0, srcX 10, and width -10 + 50 - 0 = 40.
void SetBlitRectForOverlap(const LayerImage* group, const LayerImage* child, uint32_t overlapClass) {
    const int64_t* r = group->dirtyRect;
    const int32_t x = static_cast<int32_t>(child->x), y = static_cast<int32_t>(child->y);
    const int32_t left = static_cast<int32_t>(r[0]), top = static_cast<int32_t>(r[1]);
    const int32_t right = static_cast<int32_t>(r[2]), bottom = static_cast<int32_t>(r[3]);
    BlitRect& b = g_BlitRect;
    if (overlapClass & kOverlapLeft) {
        b.dstX = left;
        b.srcX = left - x;
        b.width = (overlapClass & kOverlapRight) ? right - left + 1 : x + child->width - left;
    } else {
        b.dstX = x;
        b.srcX = 0;
        b.width = (overlapClass & kOverlapRight) ? right + 1 - x : child->width;
    }
    if (overlapClass & kOverlapAbove) {
        b.dstY = top;
        b.srcY = top - y;
        b.height = (overlapClass & kOverlapBelow) ? bottom - top + 1 : y + child->height - top;
    } else {
        b.dstY = y;
        b.srcY = 0;
        b.height = (overlapClass & kOverlapBelow) ? bottom + 1 - y : child->height;
    }
}

void FillRuleWeightTable(int32_t phase, int32_t vague, int32_t opacity) {
    // With a hard edge, mask levels from 256 - phase up get full weight. Phase 64 lights levels
    // 192 to 255, phase 0 lights none and phase 256 lights all.
    if (vague == kHardEdge) {
        for (int32_t i = 0; i < kMaskLevels; ++i) RuleWeightTable[i] = i >= kMaskLevels - phase ? kFullOpacity : 0;
    } else {
        // With a soft edge, the weights ramp with the mask level. For vague 2 and phase 128, c = 1
        // * 128 - 256 + 128 = 0, so level i gets i + 1, running from 1 to 256.
        const int64_t c = int64_t{vague >> 1} * phase - int64_t{128} * vague + phase;
        for (int32_t i = 0; i < kMaskLevels; ++i) {
            const int64_t v = ((int64_t{i} * vague) >> 1) + c;
            RuleWeightTable[i] = static_cast<int32_t>((v < 255 ? v : 255) + 1);
        }
    }
    // Opacity then scales every weight: at opacity 128, a weight of 256 becomes 128.
    for (int32_t& w : RuleWeightTable) w = static_cast<int32_t>((int64_t{w} * opacity) >> 8);
}

int32_t ComposeGroupLayer(NamedNode* node, uint8_t nested) {
    LayerImage* group = ImageOf(node);
    if (!group) return 0;
    // After this, the parent's loop reads a nested group with hasAlpha 0 and blends it as an
    // opaque picture. A window's root is left at 1.
    group->hasAlpha = static_cast<uint8_t>(1 - nested);
    if (!group->pixels || !group->hasDirtyRect || group->width <= 0 || group->height <= 0) return 0;

    int64_t* r = group->dirtyRect;
    // Clamping keeps ClearArea and the blits inside the group's pixels.
    r[0] = Clamp(r[0], 0, group->width - 1);
    r[2] = Clamp(r[2], 0, group->width - 1);
    r[1] = Clamp(r[1], 0, group->height - 1);
    r[3] = Clamp(r[3], 0, group->height - 1);
    // The clamped rectangle joins recomposeArea here, before the emptiness check.
    AccumulateRecomposeArea(node);
    // Marks are unions of real rectangles; an inverted one has nothing to draw.
    if (r[0] > r[2] || r[1] > r[3]) return 0;

    NamedNode* start = nullptr;
    // The walk goes downward from the last child. Children are drawn forward to the last, so the
    // last one is on top, and the first covering copy found hides everything before it.
    for (NamedNode* c = node->lastChild; c; c = c->prevSibling) {
        const LayerImage* l = ImageOf(c);
        if (l && IsCoveringCopy(*l, r)) {
            start = c;
            break;
        }
    }
    // Without a covering layer the area is cleared first: in the first layer's batch, each row
    // just before it is blended, or on its own when no layer draws (or a failure stops the walk).
    bool clearPending = !start;
    if (!start) start = node->firstChild;
    // The destructor runs on every return, including the -1 returns below, so a clear still
    // pending then is done on the way out.
    struct ClearIfPending {
        bool& pending;
        LayerImage& group;
        const int64_t* r;
        ~ClearIfPending() {
            if (pending) ClearArea(group, r);
        }
    } clearOnExit{clearPending, *group, r};

    for (NamedNode* c = start; c; c = c->nextSibling) {
        // A child group is recomposed before it is blended, so its parent reads its current
        // pixels.
        if (c->isGroup) ComposeGroupLayer(c, 1);
        LayerImage* l = ImageOf(c);
        // A layer whose rule is at phase 0 shows nothing yet.
        if (!l || !l->visible || l->opacity == 0 || (HasRule(*l) && l->rulePhase == 0)) continue;
        // There is no overlap when the layer lies wholly outside r. For example, x 0 with width 10
        // ends at 9, which is before a left edge of 10.
        if (l->x > r[2] || l->y > r[3] || l->x + l->width <= r[0] || l->y + l->height <= r[1]) continue;

        uint32_t overlap = 0;
        if (l->x < r[0]) overlap |= kOverlapLeft;
        if (l->y < r[1]) overlap |= kOverlapAbove;
        if (l->x + l->width - 1 > r[2]) overlap |= kOverlapRight;
        if (l->y + l->height - 1 > r[3]) overlap |= kOverlapBelow;
        SetBlitRectForOverlap(group, l, overlap);

        NamedNode* maskNode = nullptr;
        // A rule path that fails to normalise stops the group with -1.
        if (HasRule(*l) && !FindRuleMask(*l, &maskNode)) return -1;
        if (!l->pixels) continue;

        RenderJob job{};
        const LayerImage* mask = ImageOf(maskNode);
        // The mask is used only while the phase is below 256. From 256 on, the layer is blended as
        // if it had no rule.
        if (mask && l->rulePhase < kRuleDone) {
            // The rule picture must match the layer pixel for pixel, because the mask is read with
            // the layer's coordinates.
            if (mask->width != l->width || mask->height != l->height) {
                ReportError(kErrRuleMaskSize, 1, c->name, l->width, l->height, maskNode->name, mask->width,
                            mask->height);
                return -1;
            }
            FillRuleWeightTable(l->rulePhase, l->ruleVague, l->opacity);
            job.type = l->hasAlpha == 1 ? kJobBlendMaskAlpha : kJobBlendMask;
            job.maskImage = mask;
            job.maskPixels = mask->pixels;
        } else {
            job.type = l->hasAlpha == 1 ? kJobBlendAlpha : kJobBlendOpaque;
        }
        job.width = g_BlitRect.width;
        job.srcX = g_BlitRect.srcX;
        job.srcY = g_BlitRect.srcY;
        job.dstX = g_BlitRect.dstX;
        job.dstY = g_BlitRect.dstY;
        job.dstImage = group;
        job.srcImage = l;
        // The first drawn layer takes over the pending clear. Its batch spans every row of the
        // dirty rectangle, with clearX, clearY and clearWidth giving the area and blendRows the
        // layer's own row count.
        if (clearPending) {
            clearPending = false;
            job.clearX = static_cast<int32_t>(r[0]);
            job.clearY = static_cast<int32_t>(r[1]);
            job.clearWidth = static_cast<int32_t>(r[2] - r[0] + 1);
            job.blendRows = g_BlitRect.height;
            RunRenderJobs(job, 0, static_cast<int32_t>(r[3] - r[1] + 1));
            continue;
        }
        RunRenderJobs(job, 0, g_BlitRect.height);
    }
    return 0;
}

int32_t ComposeWindowIfDirty(WindowRecord* record) {
    // With no window there is nothing to compose, and the result is just the quit flag.
    if (!record) return g_QuitRequested.load();
    LayerImage* root = ImageOf(record->rootLayer);
    if (record->shown && root && root->visible) {
        // shownOnce is set whenever the shown window's root is visible, whether or not it changed.
        record->shownOnce = 1;
        if (root->dirty && ComposeGroupLayer(record->rootLayer, 0) != 0) return -1;
    }
    return static_cast<int8_t>(g_QuitRequested.load());
}
