// Processor-dependent pixel-row routines, chosen once at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

void InitPixelOps();
void* AllocZeroed(size_t size);
