// What the two scaling effects (resources/*.fxo, from tools/vkfx) compute for one screen pixel, in
// double precision: the reference their pictures are checked against, and the numbers behind them.
#pragma once

#include <array>
#include <cstdint>

// The interpolation weight of the sharpened bilinear effect at the fraction f between two texels:
// saturate((f - 0.5) * sharpN + 0.5).
double SharpenedFraction(double f, double sharpN);

// The cubic convolution weights (a = -1) of the texels at -1, 0, 1 and 2 from the fraction f;
// they add up to 1.
std::array<double, 4> BicubicWeights(double f);

// A Bgra32 texture sampled as the effects' sampler does: nearest texel, coordinates clamped.
struct ModelTexture {
    const uint32_t* texels;
    int32_t width, height;
    uint32_t Sample(double u, double v) const;
};

// One pixel as the render target stores it (each channel rounded and clamped to 0..255), from the
// pixel's texture position (u, v): tex[0] of SharpBilinearEffect, tex[5] of BicubicEffect.
uint32_t SharpBilinearPixel(const ModelTexture& texture, double u, double v, double sharpN);
uint32_t BicubicPixel(const ModelTexture& texture, double u, double v);
