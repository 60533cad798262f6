// Layer composition: flattening each window's layer tree into its root group.
#pragma once

#include <cstdint>

#include "display/pixels/rule_weights.h"

struct LayerImage;
struct NamedNode;
struct WindowRecord;

// The rectangle of the current blit: its corner in the child image, its corner in the group
// image, and its size. Written between render batches only.
struct BlitRect {
    int32_t srcX, srcY;
    int32_t dstX, dstY;
    int32_t width, height;
};
extern BlitRect g_BlitRect;

// Where a child reaches beyond the group's dirty rectangle.
enum OverlapBits : uint32_t {
    kOverlapAbove = 1,
    kOverlapBelow = 2,
    kOverlapLeft = 4,
    kOverlapRight = 8,
};

// The empty recompose area.
constexpr int64_t kEmptyAreaLow = 999999999;
constexpr int64_t kEmptyAreaHigh = -999999999;

// Composes the window's root group when the window is shown and changed. -1 after a failed
// composition, else the quit flag.
int32_t ComposeWindowIfDirty(WindowRecord* record);
// Recomposes the dirty rectangle of a group from its children; `nested` is 0 for a window's
// root group. 0, or -1 after an error.
int32_t ComposeGroupLayer(NamedNode* node, uint8_t nested);
// g_BlitRect := the child's rectangle cut to the group's dirty rectangle, by overlap class.
void SetBlitRectForOverlap(const LayerImage* group, const LayerImage* child, uint32_t overlapClass);
// Fills RuleWeightTable for a rule transition at `phase` with edge `vague` and layer opacity.
void FillRuleWeightTable(int32_t phase, int32_t vague, int32_t opacity);

void AccumulateRecomposeArea(NamedNode* node);
void ResetDirtyRects(NamedNode* first);
// Marks the node's current rectangle changed in every ancestor.
void PropagateDirtyToParents(NamedNode* node);
