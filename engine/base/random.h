// The engine's random numbers: one MT19937 generator, seeded at start-up from the clock, and the
// runtime library's small generator that the scatter filter draws from.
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

// The Windows C runtime's rand: state * 214013 + 2531011, bits 16 to 30 of the new state. The
// engine keeps its own copy so that the native and the Windows builds draw the same sequence.
extern uint32_t g_RuntimeRandState;
void SeedRuntimeRand(uint32_t seed);
// 0 to 32767.
int32_t RuntimeRand();
