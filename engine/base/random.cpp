#include "engine/base/random.h"

Mt19937State g_Mt19937State = {{}, kMtWords + 1};
uint32_t g_RuntimeRandState = 1;  // the runtime's state before any srand

void SeedMersenneTwister(uint32_t seed) {
    uint32_t* w = g_Mt19937State.words;
    w[0] = seed;
    for (uint32_t i = 1; i < kMtWords; ++i) w[i] = 1812433253u * (w[i - 1] ^ (w[i - 1] >> 30)) + i;
    g_Mt19937State.index = kMtWords;
}

namespace {

constexpr int kMiddle = 397;
constexpr uint32_t kMatrix = 0x9908B0DFu;
constexpr uint32_t kUpper = 0x80000000u;
constexpr uint32_t kLower = 0x7FFFFFFFu;

void Regenerate() {
    uint32_t* w = g_Mt19937State.words;
    for (int i = 0; i < kMtWords; ++i) {
        uint32_t y = (w[i] & kUpper) | (w[(i + 1) % kMtWords] & kLower);
        w[i] = w[(i + kMiddle) % kMtWords] ^ (y >> 1) ^ ((y & 1) ? kMatrix : 0);
    }
    g_Mt19937State.index = 0;
}

}  // namespace

uint32_t RandomNext() {
    // Unseeded, the generator takes the reference default seed rather than twisting all-zero
    // words, which would give nothing but zeros.
    if (g_Mt19937State.index > kMtWords) SeedMersenneTwister(5489);
    if (g_Mt19937State.index >= kMtWords) Regenerate();
    uint32_t y = g_Mt19937State.words[g_Mt19937State.index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

int64_t RandomInRange(int64_t a, int64_t b) {
    if (b < a) {
        int64_t t = a;
        a = b;
        b = t;
    }
    // In unsigned arithmetic the width cannot overflow; it wraps to 0 only for the whole 64-bit
    // range, where every draw is already inside the range.
    uint64_t width = static_cast<uint64_t>(b) - static_cast<uint64_t>(a) + 1;
    uint64_t r = RandomNext();
    uint64_t offset = width == 0 ? r : r % width;
    return static_cast<int64_t>(static_cast<uint64_t>(a) + offset);
}

void SeedRuntimeRand(uint32_t seed) { g_RuntimeRandState = seed; }

int32_t RuntimeRand() {
    g_RuntimeRandState = g_RuntimeRandState * 214013u + 2531011u;
    return static_cast<int32_t>((g_RuntimeRandState >> 16) & 0x7FFFu);
}
