// Functions and tables of layer parts that are not built yet. Each stays empty until its part
// lands; the part that implements one removes it from here.
#include "layers/composition.h"

int32_t RuleWeightTable[256];
