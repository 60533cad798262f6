// Layer composition: flattening each window's layer tree into its root group.
#pragma once

#include <cstdint>

struct NamedNode;
struct WindowRecord;

int32_t ComposeWindowIfDirty(WindowRecord* record);
void ResetDirtyRects(NamedNode* first);
// Marks the node's current rectangle changed in every ancestor.
void PropagateDirtyToParents(NamedNode* node);

// Weight (0..256 after opacity; 1 or less leaves a pixel alone) of the current rule transition
// per mask value, rebuilt for each child with an active rule before its render jobs start.
extern int32_t RuleWeightTable[256];
