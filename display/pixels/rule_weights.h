// Weight (0..256 after opacity; 1 or less leaves a pixel alone) of the current rule transition
// per mask value. The compositor rebuilds it for each child with an active rule before that
// child's render jobs start; the rule kernels read it.
#pragma once

#include <cstdint>

extern int32_t RuleWeightTable[256];
