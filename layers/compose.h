// Layer composition into each window's root group.
#pragma once

#include <cstdint>

struct NamedNode;
struct WindowRecord;

int32_t ComposeWindowIfDirty(WindowRecord* record);
void ResetDirtyRects(NamedNode* first);
