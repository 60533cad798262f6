// The blend forms in portable C: one lookup of the mode's table per byte.
#include <utility>

#include "display/pixels/blend_forms.h"
#include "display/pixels/pixel_ops_scalar.h"

using pixel_scalar::Bytes;

namespace {

// Reads the mode's precomputed table, so BlendModeTables must be filled before any kernel here
// runs.
template <int M>
int T(int s, int d) {
    return BlendModeTables[M][s][d];
}

// Every byte, alpha included, becomes T(s, d); n need not be a multiple of 4.
template <int M>
void OpaqueFull(void* dst, const void* src, int32_t, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(T<M>(s[i], d[i]));
}

template <int M>
void OpaquePartial(void* dst, const void* src, int32_t opacity, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    for (size_t i = 0; i < n; ++i) {
        // x runs from -255 to 255. With opacity 128 and x = -1, the shift gives a step of -1 while
        // the division gives 0.
        const int x = T<M>(s[i], d[i]) - d[i];
        // Difference moves toward zero so that a small step never overshoots the other way.
        const int step = M == kBlendDifference ? x * opacity / 256 : (x * opacity) >> 8;
        d[i] = static_cast<uint8_t>(d[i] + step);
    }
}

// Moves the three colour bytes of one pixel by (T - d) * w / 2^shift and leaves byte 3, the alpha,
// as it is.
template <int M>
void BlendColours(uint8_t* d, const uint8_t* s, int w, int shift) {
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + (((T<M>(s[c], d[c]) - d[c]) * w) >> shift));
}

// The weight A + 1 runs from 1 to 256: A = 255 takes T fully, and A = 0 still moves d down by one
// where T < d, since (-1 * 1) >> 8 is -1.
template <int M>
void AlphaFull(void* dst, const void* src, int32_t, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    for (size_t i = 0; i + 4 <= n; i += 4) BlendColours<M>(d + i, s + i, s[i + 3] + 1, 8);
}

// With opacity 255 and A = 255 the weight is (255 * 256) >> 8 = 255.
template <int M>
void AlphaPartial(void* dst, const void* src, int32_t opacity, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    for (size_t i = 0; i + 4 <= n; i += 4) BlendColours<M>(d + i, s + i, (opacity * (s[i + 3] + 1)) >> 8, 8);
}

// Only the first mask byte of each pixel is read. Weights 0 and 1 leave the pixel untouched.
template <int M>
void Mask(void* dst, const void* src, const void* mask, int32_t, int32_t, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    const uint8_t* m = Bytes(mask);
    for (size_t i = 0; i + 4 <= n; i += 4) {
        const int w = RuleWeightTable[m[i]];
        if (w > 1) BlendColours<M>(d + i, s + i, w, 8);
    }
}

// Non-Normal modes reach full weight at w = 256 and A = 255: 256 * 256 >> 16 is 1.
template <int M>
void MaskAlpha(void* dst, const void* src, const void* mask, int32_t, int32_t, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    const uint8_t* m = Bytes(mask);
    for (size_t i = 0; i + 4 <= n; i += 4) {
        const int w = RuleWeightTable[m[i]];
        // Normal weighs by the alpha itself, so an opaque pixel under a full mask stays a shade off.
        if (w > 1) BlendColours<M>(d + i, s + i, w * (s[i + 3] + (M == kBlendNormal ? 0 : 1)), 16);
    }
}

// Expands one kernel per mode in enum order, so entry M of each array is mode M's kernel.
template <size_t... M>
BlendFormKernels MakeForms(std::index_sequence<M...>) {
    return {{OpaqueFull<M>...}, {OpaquePartial<M>...}, {AlphaFull<M>...},
            {AlphaPartial<M>...}, {Mask<M>...},          {MaskAlpha<M>...}};
}

const BlendFormKernels kFormsC = MakeForms(std::make_index_sequence<kBlendModeCount>());

}  // namespace

// Unlike the vector sets, the C set always exists and is returned by reference.
const BlendFormKernels& BlendFormsC() { return kFormsC; }
