// The mathematics command and the projection command: their computations apart from the
// argument tables, so that they can be checked on their own.
#pragma once

#include <cstdint>

// Argument ids that choose the function of the mathematics command, in the order they are tried.
constexpr uint32_t kMathFunctionIds[] = {4, 7, 10, 5, 8, 6, 9, 13, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21};
enum MathFunctionId : uint32_t {
    kMathSin = 4, kMathAsin = 5, kMathSinh = 6, kMathCos = 7, kMathAcos = 8, kMathCosh = 9,
    kMathTan = 10, kMathAtan = 11, kMathAtan2 = 12, kMathTanh = 13, kMathSqrt = 14, kMathAbs = 15,
    kMathExp = 16, kMathLog = 17, kMathLog10 = 18, kMathPow = 19, kMathRandom = 20, kMathCrc = 21,
};

// The real-valued functions (every id but absolute value, random and CRC): f(x) or f(x, y).
double MathFunctionValue(uint32_t id, double x, double y);

// Elements read by the projection: I[0..7] and F[0..27].
constexpr int kProjectionIntInputs = 8;
constexpr int kProjectionFloatInputs = 28;
constexpr int kProjectionFirstOutput = 31;  // results go to F[31..34]

// Projected x, y and the two scale percentages, in that order.
void ComputeProjection(const int64_t* I, const double* F, double out[4]);
