/*
 * Double-precision model of the two scaling effects, used as a reference for their pictures.
 * Sample picks the nearest texel with clamped coordinates. SharpBilinearPixel mixes the four
 * neighbouring texels using sharpened fractions. BicubicPixel sums a 4 x 4 block weighted by
 * BicubicWeights. Both return their channels through Pack, which rounds and clamps each one.
 */
#include "display/present/shader_model.h"

#include <algorithm>
#include <cmath>

namespace {

// Always in [0, 1): for -0.25 it gives 0.75.
double Frac(double x) { return x - std::floor(x); }

// Channel 0 is the lowest byte; channel 3 is the highest.
double Channel(uint32_t pixel, int c) { return static_cast<double>((pixel >> (8 * c)) & 0xFF); }

uint32_t Pack(const double (&channels)[4]) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        // 255.6 rounds to 256 and clamps to 255; -0.4 becomes 0.
        const double v = std::clamp(std::round(channels[c]), 0.0, 255.0);
        out |= static_cast<uint32_t>(v) << (8 * c);
    }
    return out;
}

}  // namespace

// With sharpN 2, f 0.7 gives 0.9, and f 0.8 gives 1.1, which is clamped to 1.
double SharpenedFraction(double f, double sharpN) { return std::clamp((f - 0.5) * sharpN + 0.5, 0.0, 1.0); }

std::array<double, 4> BicubicWeights(double f) {
    const double f2 = f * f, f3 = f2 * f;
    // At f 0 the weights are 0, 1, 0, 0 (texel 0 alone); at f 0.5 they are -0.125, 0.625, 0.625,
    // -0.125.
    return {-f3 + 2 * f2 - f, f3 - 2 * f2 + 1, -f3 + f2 + f, f3 - f2};
}

uint32_t ModelTexture::Sample(double u, double v) const {
    // u 1.0 on a 4-wide texture floors to 4 and is clamped to 3; negative u clamps to 0.
    const auto x = static_cast<int32_t>(std::clamp(std::floor(u * width), 0.0, static_cast<double>(width - 1)));
    const auto y = static_cast<int32_t>(std::clamp(std::floor(v * height), 0.0, static_cast<double>(height - 1)));
    return texels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

uint32_t SharpBilinearPixel(const ModelTexture& t, double u, double v, double sharpN) {
    // One texel step in texture coordinates, used to reach the right and lower neighbours.
    const double du = 1.0 / t.width, dv = 1.0 / t.height;
    const uint32_t c00 = t.Sample(u, v), c10 = t.Sample(u + du, v), c01 = t.Sample(u, v + dv),
                   c11 = t.Sample(u + du, v + dv);
    // The position within the texel, pushed towards 0 or 1 by sharpN before it weights the
    // neighbours.
    const double sx = SharpenedFraction(Frac(u * t.width), sharpN);
    const double sy = SharpenedFraction(Frac(v * t.height), sharpN);
    double out[4];
    for (int c = 0; c < 4; ++c) {
        const double top = Channel(c00, c) * (1 - sx) + Channel(c10, c) * sx;
        const double bottom = Channel(c01, c) * (1 - sx) + Channel(c11, c) * sx;
        out[c] = top * (1 - sy) + bottom * sy;
    }
    return Pack(out);
}

uint32_t BicubicPixel(const ModelTexture& t, double u, double v) {
    const double du = 1.0 / t.width, dv = 1.0 / t.height;
    // The fraction comes from the first coordinate set, one texel up and left of the pixel's.
    const std::array<double, 4> wx = BicubicWeights(Frac((u - du) * t.width));
    const std::array<double, 4> wy = BicubicWeights(Frac((v - dv) * t.height));
    double out[4] = {};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            // Offsets i - 1 and j - 1 run from -1 to 2, matching the four weight positions.
            const uint32_t texel = t.Sample(u + (i - 1) * du, v + (j - 1) * dv);
            for (int c = 0; c < 4; ++c) out[c] += wy[j] * wx[i] * Channel(texel, c);
        }
    return Pack(out);
}
