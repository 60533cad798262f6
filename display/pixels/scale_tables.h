// Per-column and per-row positions of the current frame scaling, shared by the frame scalers,
// the resampler and the scaling render jobs; one scaling runs at a time.
#pragma once

#include <cstdint>

constexpr int kScaleTableSize = 16448;
extern uint32_t ScaleColumnIndexTable[kScaleTableSize];
extern uint32_t ScaleRowIndexTable[kScaleTableSize];
// Threaded smooth scaler: per destination column its 8-bit weight in four 16-bit lanes (the
// weight times kScaleWeightLanes).
extern uint64_t ScaleColumnWeightTable[kScaleTableSize];
constexpr uint64_t kScaleWeightLanes = 0x0001000100010001ull;
// Weight remap of the smooth scalers.
extern uint8_t SharpenTable[256];
