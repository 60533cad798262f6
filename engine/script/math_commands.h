// The mathematics command and the projection command: their computations apart from the
// argument tables, so that they can be checked on their own.
#pragma once

#include <cstdint>

#include "engine/script/command_ids.h"

// Argument ids that choose the function of the mathematics command, in the order they are tried.
constexpr uint32_t kMathFunctionIds[] = {
    kArgMathSin,  kArgMathCos,   kArgMathTan,  kArgMathAsin, kArgMathAcos,  kArgMathSinh,
    kArgMathCosh, kArgMathTanh,  kArgMathAtan, kArgMathAtan2, kArgMathSqrt, kArgMathAbs,
    kArgMathExp,  kArgMathLog,   kArgMathLog10, kArgMathPow, kArgMathRandom, kArgMathCrc32,
};

// The real-valued functions (every id but absolute value, random and CRC): f(x) or f(x, y).
double MathFunctionValue(uint32_t id, double x, double y);

// Elements read by the projection: I[0..7] and F[0..27].
constexpr int kProjectionIntInputs = 8;
constexpr int kProjectionFloatInputs = 28;
constexpr int kProjectionFirstOutput = 31;  // results go to F[31..34]

// Projected x, y and the two scale percentages, in that order.
void ComputeProjection(const int64_t* I, const double* F, double out[4]);
