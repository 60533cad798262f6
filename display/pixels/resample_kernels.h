// The resampler's cubic convolution (4 x 4 taps) and Lanczos-2 (5 x 5 taps) over the rows of a
// destination, and the weights they share. The C code is the model: each tap whose pixel lies
// outside the picture, counted as one run of width * height pixels (so a tap left or right of a
// row reads the neighbouring row), is left out of the sums and of the weight total. The vector
// codes take the pixels whose taps all lie inside and give the model's bytes.
#pragma once

#include <cstdint>

// trunc(256 * k(t / 256)) for t = 0..512, k the cubic convolution kernel with a = -1.
extern int32_t CubicWeight[513];
// Per fraction f (1/256) the weights of the taps at -2..+2: trunc(256 * Lanczos2Kernel(|256 t - f| / 256)).
extern int32_t Lanczos2Weight[256][5];
// What the vector codes read, per fraction f, in 16-bit lanes: the cubic taps' |weight| * 128 as
// the pairs (-1, +2) and (0, +1), each four times; the Lanczos taps' weights as the pairs (-2, -1),
// (0, +1) and (+2, 0), each four times; and 1 / (the sum of the five Lanczos weights).
struct ResampleVectorTables {
    alignas(16) int16_t cubicOuter[256][8];
    alignas(16) int16_t cubicInner[256][8];
    alignas(16) int16_t lanczosFront[256][8];
    alignas(16) int16_t lanczosBack[256][8];
    alignas(16) int16_t lanczosLast[256][8];
    double lanczosInverse[256];
};
extern ResampleVectorTables g_ResampleVectorTables;
// Fills the weight tables; later calls do nothing.
void BuildResampleWeights();

// 1 for x = 0, else sin(pi x) / (pi x) with pi = 3.1415926535.
double Sinc(double x);
// Sinc(d) * Sinc(d / 2) while the integer part of |d| is at most 2 (so up to, not including, 3).
double Lanczos2Kernel(double d);

// The destination rows [firstRow, endRow) and columns [firstCol, endCol) of one resampling:
// rows[j] and cols[i] hold the source position of row j and column i in 24.8 fixed point from
// the picture's corner; every one of them lies inside the picture. Other pixels are not touched.
struct ResampleRows {
    uint32_t* dst;
    int32_t dstWidth;
    const uint32_t* src;
    int32_t srcWidth, srcHeight;
    const uint32_t* rows;
    const uint32_t* cols;
    int32_t firstRow, endRow, firstCol, endCol;
};

// The model, pixel by pixel.
void CubicRowsC(const ResampleRows& r);
void LanczosRowsC(const ResampleRows& r);
// One pixel of each, at source column sx and row sy with fractions fx and fy.
uint32_t CubicPixel(const uint32_t* src, int32_t srcWidth, int32_t srcHeight, int32_t sx, int32_t fx, int32_t sy,
                    int32_t fy);
uint32_t LanczosPixel(const uint32_t* src, int32_t srcWidth, int32_t srcHeight, int32_t sx, int32_t fx, int32_t sy,
                      int32_t fy);
