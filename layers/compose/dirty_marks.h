// The change marks of the layer tree: what composition must redo and what presentation shows.
// The marks that composition itself reads (PropagateDirtyToParents, AccumulateRecomposeArea,
// ResetDirtyRects, the empty recompose area) are declared with it.
#pragma once

#include <cstdint>

#include "layers/compose/composition.h"

struct LayerImage;
struct NamedNode;

// Marks the node and every ancestor with each one's own rectangle. Returns 0.
int32_t MarkLayerDirty(NamedNode* node);
// Marks the whole picture changed, so that the next frame composes and presents all of it.
void MarkWhollyChanged(LayerImage* image);
