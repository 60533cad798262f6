// The engine's Mersenne-Twister generator.
#pragma once

#include <cstdint>

void SeedMersenneTwister(uint32_t seed);
