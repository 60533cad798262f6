// The change marks of the layer tree: what composition must redo and what presentation shows.
#pragma once

#include <cstdint>

struct NamedNode;

// recomposeArea when nothing was recomposed since the last reset.
constexpr int64_t kEmptyAreaLow = 999999999;
constexpr int64_t kEmptyAreaHigh = -999999999;

// Marks every ancestor changed by the rectangle of the child on the path up.
void PropagateDirtyToParents(NamedNode* node);
// Marks the node and every ancestor with each one's own rectangle. Returns 0.
int32_t MarkLayerDirty(NamedNode* node);
// Widens the node's recomposeArea by its dirtyRect, or to the whole image when it is wholeDirty.
void AccumulateRecomposeArea(NamedNode* node);

// Flattens a group's visible children into its picture over its dirty rectangle; nested is 1
// for a group inside another. 0, or -1 after a reported failure.
int32_t ComposeGroupLayer(NamedNode* node, uint8_t nested);
