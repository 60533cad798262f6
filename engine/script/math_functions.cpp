/*
 * Holds the computations behind the mathematics and projection commands, apart from argument
 * decoding. MathFunctionValue maps a function id to the matching standard library call, and
 * ComputeProjection derives a position and two scale percentages from the element arrays it is
 * given.
 */
#include "engine/script/math_commands.h"

#include <cmath>

double MathFunctionValue(uint32_t id, double x, double y) {
    switch (id) {
    case kArgMathSin: return std::sin(x);
    case kArgMathCos: return std::cos(x);
    case kArgMathTan: return std::tan(x);
    case kArgMathAsin: return std::asin(x);
    case kArgMathAcos: return std::acos(x);
    case kArgMathSinh: return std::sinh(x);
    case kArgMathCosh: return std::cosh(x);
    case kArgMathTanh: return std::tanh(x);
    case kArgMathAtan: return std::atan(x);
    // x goes to the first parameter of std::atan2 and y to the second.
    case kArgMathAtan2: return std::atan2(x, y);
    case kArgMathSqrt: return std::sqrt(x);
    case kArgMathExp: return std::exp(x);
    case kArgMathLog: return std::log(x);
    case kArgMathLog10: return std::log10(x);
    case kArgMathPow: return std::pow(x, y);
    // Absolute value, random, CRC and any unknown id yield 0.0.
    default: return 0.0;
    }
}

void ComputeProjection(const int64_t* I, const double* F, double out[4]) {
    // A nonzero I[7] skips the layer scaling; for example F[13]=200, F[18]=50 and F[16]=150 give
    // out[0]=125.
    if (I[7] != 0) {
        out[0] = F[13] - F[18] * F[16] / 100;
        out[1] = F[14] - F[19] * F[17] / 100;
        out[2] = F[16];
        out[3] = F[17];
        return;
    }
    double kx = F[20] / 100, ky = F[21] / 100;
    // A scale is 100 when z equals F[5]+F[27] and doubles for every 100 that z falls below that;
    // F[5]=F[27]=0 and z=-100 give 200.
    auto scale = [&](double z) { return 100 * std::pow(2.0, (F[5] - z + F[27]) / 100); };
    double s1 = scale(F[8]), s2 = scale(F[15]), s3 = scale(F[24]);
    // I[5] / 2 is integer division done before the conversion, so 641 contributes 320.
    double x = static_cast<double>(I[5] / 2) + F[11] * kx + (F[6] - F[9] - kx * F[3]) * s1 / 100;
    double y = static_cast<double>(I[6] / 2) + F[12] * ky + (F[7] - F[10] - ky * F[4]) * s1 / 100;
    double t = s2;
    // Here the F[9] and F[10] terms subtracted above are added back, and a second layer is placed
    // at s2, or at s3 with offsets F[22..26] when I[4] is nonzero.
    if (I[1] != I[2]) {
        x += F[9] * s1 / 100;
        y += F[10] * s1 / 100;
        if (I[4] == 0) {
            x += (F[13] * kx - F[18]) * s2 / 100;
            y += (F[14] * ky - F[19]) * s2 / 100;
        } else {
            t = s3;
            x += ((F[13] + F[22]) * kx - F[18] - F[25]) * s3 / 100;
            y += ((F[14] + F[23]) * ky - F[19] - F[26]) * s3 / 100;
        }
    }
    // t rescales the percentages: F[16]=100 with t=200 gives out[2]=200 and adds nothing to x.
    out[0] = x + (100 - F[16]) * F[18] * t / 10000;
    out[1] = y + (100 - F[17]) * F[19] * t / 10000;
    out[2] = F[16] * t / 100;
    out[3] = F[17] * t / 100;
}
