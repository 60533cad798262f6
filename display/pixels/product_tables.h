// Products of an 8-bit weight and a signed colour difference, shared by the blend kernels.
#pragma once

#include <cstdint>

// [a][x + 255] for a = 0..256, x = -255..256: a * x / 256 and a * x / 255, truncated toward
// zero, in 16-bit two's complement.
extern uint16_t ProductTable256[257][512];
extern uint16_t ProductTable255[257][512];
void FillProductTables();
