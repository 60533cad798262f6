// The engine's random numbers: one MT19937 generator, seeded at start-up from the clock.
#pragma once

#include <cstdint>

constexpr int kMtWords = 624;

struct Mt19937State {
    uint32_t words[kMtWords];
    int32_t index;  // next word to use; 625 before the first seeding
};
extern Mt19937State g_Mt19937State;

void SeedMersenneTwister(uint32_t seed);
uint32_t RandomNext();

// An integer from a to b inclusive (the bounds in either order), from one RandomNext.
int64_t RandomInRange(int64_t a, int64_t b);
