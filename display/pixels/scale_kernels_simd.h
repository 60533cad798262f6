// The scaler row kernels written once over a vector type (Vec128 or Vec256); the columns after
// the last whole vector go through the C kernels, so every code gives the C bytes. Include after
// the vector type, in the file of one vector code only.
#pragma once

#include "display/pixels/scale_kernels.h"

namespace {

template <class V>
VK_SIMD_ENTRY void NearestRowV(uint32_t* dst, const uint32_t* row, int32_t x0, const uint32_t* cols, int32_t count) {
    constexpr int32_t kPixels = V::kBytes / 4;
    const auto origin = V::Set32(x0);
    int32_t i = 0;
    for (; i + kPixels <= count; i += kPixels)
        V::Store(dst + i, V::GatherPixels(row, V::Add32(origin, V::Load(cols + i))));
    ScaleKernelsC().nearestRow(dst + i, row, x0, cols + i, count - i);
}

// P0 * (256 - fx) + P1 * fx as P0 * 256 + (P1 - P0) * fx: the same words modulo 2^16.
template <class V>
VK_SIMD_ENTRY void SmoothColumnsV(uint16_t* out, const uint32_t* row, const int32_t* sx, const uint64_t* lanes,
                                  int32_t count) {
    constexpr int32_t kPixels = V::kBytes / 8;  // a vector of words holds this many pixels
    int32_t i = 0;
    for (; i + kPixels <= count; i += kPixels) {
        // Each 128-bit half: P0 and P1 of two columns, reordered to both P0 then both P1.
        const auto pairs = V::template Shuffle32<0xD8>(V::LoadPixelPairs(row, sx + i));
        const auto p0 = V::Lo8(pairs), p1 = V::Hi8(pairs);
        const auto mixed = V::Add16(V::template Sll16<8>(p0), V::Mullo16(V::Sub16(p1, p0), V::Load(lanes + i)));
        V::Store(out + 4 * i, mixed);
    }
    ScaleKernelsC().smoothColumns(out + 4 * i, row, sx + i, lanes + i, count - i);
}

template <class V, bool kThreaded>
VK_SIMD_ENTRY void SmoothRowsV(uint32_t* dst, const uint16_t* top, const uint16_t* bottom, int32_t fy,
                               int32_t count) {
    constexpr int32_t kPixels = V::kBytes / 4;  // pixels per vector of bytes: two vectors of words
    constexpr int32_t kWords = V::kBytes / 2;
    const auto wTop = V::Set16(256 - fy), wBottom = V::Set16(fy);
    auto mix = [&](const uint16_t* t, const uint16_t* b) {
        if constexpr (kThreaded) {
            return V::Add16(V::MulhiU16(V::Load(t), wTop), V::MulhiU16(V::Load(b), wBottom));
        } else {
            const auto sum = V::Add16(V::Mullo16(V::template Srl16<8>(V::Load(t)), wTop),
                                      V::Mullo16(V::template Srl16<8>(V::Load(b)), wBottom));
            return V::template Srl16<8>(sum);
        }
    };
    int32_t i = 0;
    for (; i + kPixels <= count; i += kPixels) {
        const uint16_t* t = top + 4 * i;
        const uint16_t* b = bottom + 4 * i;
        V::Store(dst + i, V::PackInOrder16(mix(t, b), mix(t + kWords, b + kWords)));
    }
    const ScaleRowKernels& c = ScaleKernelsC();
    (kThreaded ? c.smoothRowsThreaded : c.smoothRows)(dst + i, top + 4 * i, bottom + 4 * i, fy, count - i);
}

}  // namespace
