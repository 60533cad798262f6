// Layer composition: flattening each window's layer tree into its root group.
#pragma once

#include <cstdint>

#include "display/pixels/rule_weights.h"

struct NamedNode;
struct WindowRecord;

int32_t ComposeWindowIfDirty(WindowRecord* record);
void ResetDirtyRects(NamedNode* first);
// Marks the node's current rectangle changed in every ancestor.
void PropagateDirtyToParents(NamedNode* node);
