// The resampler's kernels in portable C: the model that the vector codes match byte for byte.
#include "display/pixels/resample_kernels.h"

#include <cmath>

// Cubic weights in 1/256 by tap distance t (0..512, two pixels), truncated: t = 0 gives 256, t =
// 256 and t = 512 give 0, t = 384 gives 256 * Cubic(1.5) = -32, so taps between one and two pixels
// away weigh <= 0.
int32_t CubicWeight[513];
// Indexed by the sample's fraction f (0..255), then by tap offset -2..+2 stored at 0..4.
int32_t Lanczos2Weight[256][5];
ResampleVectorTables g_ResampleVectorTables;

namespace {

constexpr double kPi = 3.1415926535;
constexpr int32_t kOne = 256;  // weights and fractions count in 1/256

// Set only after every table is filled, so later calls of BuildResampleWeights return at once.
bool g_WeightsBuilt;

// Piecewise cubic on 0..2 that is 1 at 0 and 0 at 1 and 2.
double Cubic(double x) { return x <= 1 ? x * x * x - 2 * x * x + 1 : -x * x * x + 5 * x * x - 8 * x + 4; }

int32_t Clamp255(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Whether the tap at (x, y) lies in the picture counted as one run of pixels.
bool TapInside(int64_t x, int64_t y, int32_t w, int32_t h) {
    // The picture is taken as one run of w * h pixels, so a tap past a row's right end still
    // counts when it wraps onto the next row: with w = 4, h = 2, (4, 0) gives 4 < 8 and is inside.
    const int64_t at = y * w + x;
    return at >= 0 && at < int64_t{w} * h;
}

uint32_t Divide(const int32_t sum[4], int32_t total) {
    // All taps outside, or weights summing to 0, then give sums of 0 and a 0 pixel instead of a
    // division by zero.
    if (total == 0) total = 1;
    uint32_t out = 0;
    // Truncating division, so a negative channel sum ends as 0 and one past 255 as 255.
    for (int c = 0; c < 4; ++c) out |= static_cast<uint32_t>(Clamp255(sum[c] / total)) << (8 * c);
    return out;
}

void Accumulate(int32_t sum[4], uint32_t pixel, int32_t w) {
    for (int c = 0; c < 4; ++c) sum[c] += w * static_cast<int32_t>((pixel >> (8 * c)) & 255);
}

template <uint32_t (*kPixel)(const uint32_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>
void Rows(const ResampleRows& r) {
    for (int32_t j = r.firstRow; j < r.endRow; ++j) {
        // rows[j] packs the source row above the 8 fraction bits: 0x1280 gives sy = 18, fy = 128.
        const int32_t sy = static_cast<int32_t>(r.rows[j] >> 8), fy = static_cast<int32_t>(r.rows[j] & 255);
        uint32_t* out = r.dst + static_cast<int64_t>(j) * r.dstWidth;
        for (int32_t i = r.firstCol; i < r.endCol; ++i)
            out[i] = kPixel(r.src, r.srcWidth, r.srcHeight, static_cast<int32_t>(r.cols[i] >> 8),
                            static_cast<int32_t>(r.cols[i] & 255), sy, fy);
    }
}

}  // namespace

double Sinc(double x) {
    if (x == 0) return 1.0;
    return std::sin(kPi * x) / (kPi * x);
}

double Lanczos2Kernel(double d) {
    // The cast truncates, so distances up to just under 3 pass; the table's largest, 767/256 for f
    // = 255 and t = -2, is computed.
    if (static_cast<int64_t>(std::fabs(d)) > 2) return 0;
    return Sinc(d) * Sinc(d * 0.5);
}

void BuildResampleWeights() {
    if (g_WeightsBuilt) return;
    for (int32_t t = 0; t <= 2 * kOne; ++t) CubicWeight[t] = static_cast<int32_t>(kOne * Cubic(t / double{kOne}));
    for (int32_t f = 0; f < kOne; ++f)
        for (int32_t t = -2; t <= 2; ++t)
            Lanczos2Weight[f][t + 2] =
                static_cast<int32_t>(kOne * Lanczos2Kernel(std::abs(kOne * t - f) / double{kOne}));
    ResampleVectorTables& v = g_ResampleVectorTables;
    for (int32_t f = 0; f < kOne; ++f) {
        const int32_t* c = CubicWeight;
        const int32_t* l = Lanczos2Weight[f];
        auto pairs = [](int16_t* out, int32_t a, int32_t b) {
            for (int k = 0; k < 8; k += 2) {
                out[k] = static_cast<int16_t>(a);
                out[k + 1] = static_cast<int16_t>(b);
            }
        };
        // |weight| * 128 reaches 32768 for the weight 256: the lanes are read unsigned.
        auto scaled = [](int32_t w) { return (w < 0 ? -w : w) * 128; };
        // Outer taps -1 and +2 lie 256 + f and 512 - f away, inner ones f and 256 - f, as dx in
        // CubicPixel.
        pairs(v.cubicOuter[f], scaled(c[kOne + f]), scaled(c[2 * kOne - f]));
        pairs(v.cubicInner[f], scaled(c[f]), scaled(c[kOne - f]));
        pairs(v.lanczosFront[f], l[0], l[1]);
        pairs(v.lanczosBack[f], l[2], l[3]);
        pairs(v.lanczosLast[f], l[4], 0);
        v.lanczosInverse[f] = 1.0 / (l[0] + l[1] + l[2] + l[3] + l[4]);
    }
    g_WeightsBuilt = true;
}

uint32_t CubicPixel(const uint32_t* src, int32_t srcWidth, int32_t srcHeight, int32_t sx, int32_t fx, int32_t sy,
                    int32_t fy) {
    // Distances of the taps at -1, 0, +1 and +2 from the sample point.
    const int32_t dy[4] = {kOne + fy, fy, kOne - fy, 2 * kOne - fy};
    const int32_t dx[4] = {kOne + fx, fx, kOne - fx, 2 * kOne - fx};
    int32_t sum[4] = {}, total = 0;
    for (int a = 0; a < 4; ++a) {
        const int64_t y = int64_t{sy} + a - 1;
        for (int b = 0; b < 4; ++b) {
            const int64_t x = int64_t{sx} + b - 1;
            if (!TapInside(x, y, srcWidth, srcHeight)) continue;
            // With fx = fy = 0 only tap (0, 0) weighs anything (256 * 256 / 256 = 256), so the
            // source pixel comes back unchanged.
            const int32_t w = CubicWeight[dy[a]] * CubicWeight[dx[b]] / kOne;
            total += w;
            Accumulate(sum, src[y * srcWidth + x], w);
        }
    }
    return Divide(sum, total);
}

uint32_t LanczosPixel(const uint32_t* src, int32_t srcWidth, int32_t srcHeight, int32_t sx, int32_t fx, int32_t sy,
                      int32_t fy) {
    int32_t sum[4] = {}, total = 0;
    for (int a = 0; a < 5; ++a) {
        const int64_t y = int64_t{sy} + a - 2;
        for (int b = 0; b < 5; ++b) {
            const int64_t x = int64_t{sx} + b - 2;
            if (!TapInside(x, y, srcWidth, srcHeight)) continue;
            // Kept at the scale of the full product, not divided by 256; dividing by the total
            // removes that scale.
            const int32_t w = Lanczos2Weight[fx][b] * Lanczos2Weight[fy][a];
            total += w;
            Accumulate(sum, src[y * srcWidth + x], w);
        }
    }
    return Divide(sum, total);
}

// Both run Rows over destination rows [firstRow, endRow) and columns [firstCol, endCol), writing
// at a stride of dstWidth.
void CubicRowsC(const ResampleRows& r) { Rows<CubicPixel>(r); }
void LanczosRowsC(const ResampleRows& r) { Rows<LanczosPixel>(r); }
