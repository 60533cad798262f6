// Functions and tables of display parts that are not built yet. Each stays empty until its part
// lands; the part that implements one removes it from here.
#include "display/scale_tables.h"

// The frame scalers own these; the render workers read them.
uint32_t ScaleColumnIndexTable[kScaleTableSize];
uint32_t ScaleRowIndexTable[kScaleTableSize];
uint64_t ScaleColumnWeightTable[kScaleTableSize];
uint8_t SharpenTable[256];
