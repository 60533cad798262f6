// The pixel-row routines written once over a vector type (Vec128 or Vec256). Each routine walks
// the row as its C version does: the vectors cover exactly the bytes that the C code handles as
// groups (several groups per vector), and the scalar helpers do the rest, so the bytes match.
// Include after the vector type, in the file of one vector code only.
#pragma once

#include <cstring>
#include <type_traits>
#include <utility>

#include "display/pixels/pixel_ops_paths.h"
#include "display/pixels/pixel_ops_scalar.h"

namespace {

using namespace pixel_scalar;

// Stores f(inputs...) over [0, n) of out a vector at a time; the last part goes through
// buffers so that nothing outside the rows is read or written. out may be one of the inputs. n
// is a whole number of pixels wherever f works on pixels.
template <class V, class F, size_t... I, class... In>
VK_INLINE void ForEachVector(uint8_t* out, size_t n, F f, std::index_sequence<I...>, const In*... in) {
    size_t i = 0;
    for (; i + V::kBytes <= n; i += V::kBytes) V::Store(out + i, f(V::Load(in + i)...));
    if (i == n) return;
    alignas(32) uint8_t buffers[sizeof...(In) + 1][V::kBytes] = {};
    (std::memcpy(buffers[I], in + i, n - i), ...);
    V::Store(buffers[sizeof...(In)], f(V::Load(buffers[I])...));
    std::memcpy(out + i, buffers[sizeof...(In)], n - i);
}

// d := f(s, d).
template <class V, class F>
VK_INLINE void EachVector(uint8_t* d, const uint8_t* s, size_t n, F f) {
    ForEachVector<V>(d, n, f, std::make_index_sequence<2>(), s, static_cast<const uint8_t*>(d));
}

// d := f(s, d, m).
template <class V, class F>
VK_INLINE void EachVector3(uint8_t* d, const uint8_t* s, const uint8_t* m, size_t n, F f) {
    ForEachVector<V>(d, n, f, std::make_index_sequence<3>(), s, static_cast<const uint8_t*>(d), m);
}

// out := f(a, b); out may be a or b.
template <class V, class F>
VK_INLINE void EachVectorOut(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t n, F f) {
    ForEachVector<V>(out, n, f, std::make_index_sequence<2>(), a, b);
}

// The alpha byte (byte 3) of every pixel set.
template <class V>
VK_INLINE typename V::R AlphaBytes() {
    return V::Set32(static_cast<int32_t>(0xFF000000u));
}

// d := f(s, d, more...) over a row of whole pixels, where a block of 16 pixels whose source
// pixels are all clear (alpha 0) or all opaque (alpha 255) takes `clear` or `opaque` instead of
// `mixed`: the shorter formula that the kernel's own comes to for such pixels. A null `clear`
// means the kernel leaves clear pixels as they are: their destination is neither read nor
// written; a `clear` or `opaque` that is `mixed` itself is not tested for. A picture's clear and
// opaque pixels come in long runs, so testing whole blocks costs little where they end, and a
// layer of soft pixels pays one or two tests per block.
template <class V, class Clear, class Opaque, class Mixed, class... In>
VK_INLINE void EachVectorByAlpha(uint8_t* d, const uint8_t* s, size_t n, Clear clear, Opaque opaque, Mixed mixed,
                                 const In*... more) {
    using R = typename V::R;
    // Vectors; their loops are unrolled at -O2 too, so that the block stays in registers.
    constexpr size_t kBlock = 64 / V::kBytes;
    constexpr bool kClearFormula = !std::is_same_v<Clear, Mixed>;
    constexpr bool kOpaqueFormula = !std::is_same_v<Opaque, Mixed>;
    const R alpha = AlphaBytes<V>();
    size_t i = 0;
    for (; i + kBlock * V::kBytes <= n; i += kBlock * V::kBytes) {
        R sv[kBlock];
        #pragma GCC unroll 4
        for (size_t k = 0; k < kBlock; ++k) sv[k] = V::Load(s + i + k * V::kBytes);
        auto each = [&](auto f) {
            #pragma GCC unroll 4
            for (size_t k = 0; k < kBlock; ++k) {
                uint8_t* dk = d + i + k * V::kBytes;
                V::Store(dk, f(sv[k], V::Load(dk), V::Load(more + i + k * V::kBytes)...));
            }
        };
        if constexpr (kClearFormula) {
            R any = sv[0];
            #pragma GCC unroll 4
            for (size_t k = 1; k < kBlock; ++k) any = V::Or(any, sv[k]);
            if (V::NoneOf(any, alpha)) {
                if constexpr (!std::is_null_pointer_v<Clear>) each(clear);
                continue;
            }
        }
        if constexpr (kOpaqueFormula) {
            R all = sv[0];
            #pragma GCC unroll 4
            for (size_t k = 1; k < kBlock; ++k) all = V::And(all, sv[k]);
            if (V::AllOf(all, alpha)) {
                each(opaque);
                continue;
            }
        }
        each(mixed);
    }
    ForEachVector<V>(d + i, n - i, mixed, std::make_index_sequence<2 + sizeof...(In)>(), s + i,
                     static_cast<const uint8_t*>(d + i), (more + i)...);
}

// Applies a word-wise function to both halves of a byte vector and narrows with saturation.
template <class V, class F>
VK_INLINE typename V::R ByWords(typename V::R s, typename V::R d, F f) {
    return V::Pack16(f(V::Lo8(s), V::Lo8(d)), f(V::Hi8(s), V::Hi8(d)));
}

// d + ((s - d) * w >> 8) for w2 = 2w, w in 0..256: the shifted difference times 2w has the
// wanted value in its high half, rounded down like the shift.
template <class V>
VK_INLINE typename V::R MixWords(typename V::R d, typename V::R s, typename V::R w2) {
    return V::Add16(d, V::Mulhi16(V::template Sll16<7>(V::Sub16(s, d)), w2));
}

// floor(x / 255) for x up to 255 * 255.
template <class V>
VK_INLINE typename V::R Div255Words(typename V::R x) {
    return V::template Srl16<8>(V::Add16(V::Add16(x, V::Set16(1)), V::template Srl16<8>(x)));
}

// (x >> 1) of each byte.
template <class V>
VK_INLINE typename V::R HalfBytes(typename V::R x) {
    return V::And(V::template Srl16<1>(x), V::Set8(0x7F));
}

template <class V, bool kExt>
VK_INLINE typename V::R ConstGroups(typename V::R s, typename V::R d, int a) {
    if (a == 128) return kExt ? V::Avg8(d, s) : V::Add8(HalfBytes<V>(d), HalfBytes<V>(s));
    const auto w2 = V::Set16(2 * a);
    return ByWords<V>(s, d, [&](auto sw, auto dw) { return MixWords<V>(dw, sw, w2); });
}

// Zeroes n bytes with whole-vector stores, the last one overlapping the one before: the C
// library's memset is a good deal slower under Wine, and composition clears a frame's rows.
template <class V>
VK_SIMD_ENTRY void ZeroBytesV(void* dst, size_t n) {
    uint8_t* d = Bytes(dst);
    if (n < static_cast<size_t>(V::kBytes)) {
        std::memset(d, 0, n);
        return;
    }
    const auto z = V::Zero();
    size_t i = 0;
    for (; i + 4 * V::kBytes <= n; i += 4 * V::kBytes) {
        V::Store(d + i, z);
        V::Store(d + i + V::kBytes, z);
        V::Store(d + i + 2 * V::kBytes, z);
        V::Store(d + i + 3 * V::kBytes, z);
    }
    for (; i + V::kBytes <= n; i += V::kBytes) V::Store(d + i, z);
    if (i < n) V::Store(d + n - V::kBytes, z);
}

template <class V, bool kExt>
VK_SIMD_ENTRY void BlendRowConstV(void* dst, const void* src, int32_t a, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    const RowWalk w = kExt ? WalkAlignedBytes(dst, n) : WalkFromStart(n);
    MixBytes(d, d, s, a, w.head);
    EachVector<V>(d + w.head, s + w.head, w.groups, [&](auto sv, auto dv) { return ConstGroups<V, kExt>(sv, dv, a); });
    const size_t t = w.head + w.groups;
    MixBytes(d + t, d + t, s + t, a, w.tail);
}

template <class V, bool kExt>
VK_SIMD_ENTRY void CrossFadeRowsV(void* out, const void* a, const void* b, int32_t k, size_t n) {
    uint8_t* o = Bytes(out);
    const uint8_t* x = Bytes(a);
    const uint8_t* y = Bytes(b);
    const size_t groups = n & ~size_t{7};
    EachVectorOut<V>(o, x, y, groups, [&](auto xv, auto yv) { return ConstGroups<V, kExt>(yv, xv, k); });
    MixBytes(o + groups, x + groups, y + groups, k, n - groups);
}

template <class V, bool kExt>
VK_INLINE typename V::R AlphaGroupWords(typename V::R s, typename V::R d) {
    const auto A = V::AlphaWords(s);
    if (kExt) {
        const auto fromS = V::template Srl16<8>(V::Mullo16(s, A));
        const auto fromD = V::template Srl16<8>(V::Mullo16(d, V::Sub16(V::Set16(255), A)));
        return V::Add16(fromS, fromD);
    }
    const auto half = V::template Sra16<1>(V::Sub16(s, d));
    return V::Add16(d, V::template Sra16<7>(V::Mullo16(A, half)));
}

// The integer-SSE groups of slots 5 and 6 take 255 / 256 of the destination where the weight is
// 0 (a clear pixel) and of the source where it is 255 (slot 5's opaque pixel): each byte one less,
// at least 0.
template <class V>
VK_INLINE typename V::R LessOne(typename V::R x) {
    return V::SubSat8(x, V::Set8(1));
}

// The plain groups of slot 5 under an opaque pixel, d + ((255 * ((s - d) >> 1)) >> 7) limited to
// 0..255, on bytes: twice (s - d) >> 1 is s - d less its low bit, and 255 / 128 of that takes one
// more off where s - d >= 2 (the one case where it adds one back, s = 0 over d = 255, is limited
// to 0 either way).
template <class V>
VK_INLINE typename V::R OpaquePlainBytes(typename V::R s, typename V::R d) {
    const auto one = V::Set8(1);
    const auto lowBit = V::And(V::Xor(s, d), one);
    const auto twoAbove = V::Min8(V::SubSat8(V::SubSat8(s, d), one), one);
    return V::SubSat8(V::SubSat8(s, lowBit), twoAbove);
}

template <class V, bool kExt>
VK_SIMD_ENTRY void BlendPixelsAlphaV(void* dst, const void* src, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    const RowWalk w = kExt ? WalkAlignedPixels(dst, n) : WalkFromStart(n);
    for (size_t i = 0; i + 4 <= w.head; i += 4) AlphaPixel(d + i, s + i);
    auto mixed = [](auto sv, auto dv) {
        return ByWords<V>(sv, dv, [](auto sw, auto dw) { return AlphaGroupWords<V, kExt>(sw, dw); });
    };
    if constexpr (kExt) {
        EachVectorByAlpha<V>(d + w.head, s + w.head, w.groups, [](auto, auto dv) { return LessOne<V>(dv); },
                             [](auto sv, auto) { return LessOne<V>(sv); }, mixed);
    } else {
        EachVectorByAlpha<V>(d + w.head, s + w.head, w.groups, nullptr,
                             [](auto sv, auto dv) { return OpaquePlainBytes<V>(sv, dv); }, mixed);
    }
    for (size_t i = w.head + w.groups; i + 4 <= n; i += 4) AlphaPixel(d + i, s + i);
}

template <class V, bool kExt>
VK_INLINE typename V::R AlphaOpacityGroupWords(typename V::R s, typename V::R d, typename V::R opacity) {
    const auto w0 = V::template Srl16<8>(V::Mullo16(V::AlphaWords(s), opacity));
    if (kExt) {
        const auto fromS = V::template Srl16<8>(V::Mullo16(s, w0));
        const auto fromD = V::template Srl16<8>(V::Mullo16(d, V::Sub16(V::Set16(255), w0)));
        return V::Add16(fromS, fromD);
    }
    const auto sum = V::Add16(V::Mullo16(d, V::Sub16(V::Set16(256), w0)), V::Mullo16(s, V::Add16(w0, V::Set16(1))));
    return V::template Srl16<8>(sum);
}

template <class V, bool kExt>
VK_SIMD_ENTRY void BlendPixelsAlphaOpacityV(void* dst, const void* src, int32_t opacity, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    const RowWalk w = kExt ? WalkAlignedPixels(dst, n) : WalkFromStart(n);
    auto single = kExt ? AlphaOpacityPixelExt : AlphaOpacityPixelPlain;
    for (size_t i = 0; i + 4 <= w.head; i += 4) single(d + i, s + i, opacity);
    const auto op = V::Set16(opacity);
    auto mixed = [&](auto sv, auto dv) {
        return ByWords<V>(sv, dv, [&](auto sw, auto dw) { return AlphaOpacityGroupWords<V, kExt>(sw, dw, op); });
    };
    if constexpr (kExt) {
        EachVectorByAlpha<V>(d + w.head, s + w.head, w.groups, [](auto, auto dv) { return LessOne<V>(dv); }, mixed,
                             mixed);
    } else {
        EachVectorByAlpha<V>(d + w.head, s + w.head, w.groups, nullptr, mixed, mixed);
    }
    for (size_t i = w.head + w.groups; i + 4 <= n; i += 4) single(d + i, s + i, opacity);
}

// Per-pixel weights (one 32-bit value each, 0..256) spread over the words of the pixel's bytes,
// matching the halves that Lo8 and Hi8 give.
template <class V>
VK_INLINE void WeightWords(typename V::R weights, typename V::R& lo, typename V::R& hi) {
    const auto both = V::Or(weights, V::template Sll32<16>(weights));
    lo = V::UnpackLo32(both, both);
    hi = V::UnpackHi32(both, both);
}

// The rule weight of each pixel by its mask pixel's B byte, 0 where the table says 1 or less.
template <class V>
VK_INLINE typename V::R RuleWeights(typename V::R mask) {
    const auto w = V::GatherByLowByte(RuleWeightTable, mask);
    return V::And(w, V::Gt32(w, V::Set32(1)));
}

template <class V>
VK_INLINE typename V::R KeepAlphaWords(typename V::R result, typename V::R d) {
    return V::Select(V::SetWords4(0, 0, 0, -1), d, result);
}

template <class V>
VK_INLINE typename V::R RuleWords(typename V::R s, typename V::R d, typename V::R w) {
    const auto r = V::Sub16(d, V::Mulhi16(V::template Sll16<7>(V::Sub16(d, s)), V::template Sll16<1>(w)));
    return KeepAlphaWords<V>(r, d);
}

template <class V>
VK_INLINE typename V::R RulePixelsVector(typename V::R s, typename V::R d, typename V::R m) {
    typename V::R wLo, wHi;
    WeightWords<V>(RuleWeights<V>(m), wLo, wHi);
    return V::Pack16(RuleWords<V>(V::Lo8(s), V::Lo8(d), wLo), RuleWords<V>(V::Hi8(s), V::Hi8(d), wHi));
}

// clamp(m * h + c) of each word's mask byte, as words; narrowing twice with saturation is the
// clamp to 0..255.
template <class V>
VK_INLINE typename V::R SoftRuleWeightWords(typename V::R m16, typename V::R h, typename V::R c) {
    return V::Pack32(V::Add32(V::MulLo32(V::Lo16(m16), h), c), V::Add32(V::MulLo32(V::Hi16(m16), h), c));
}

template <class V>
VK_INLINE typename V::R SoftRuleWords(typename V::R s, typename V::R d, typename V::R w) {
    const auto ww = V::Add16(w, V::Set16(1));
    return V::Sub16(V::Add16(d, V::template Srl16<8>(V::Mullo16(s, ww))), V::template Srl16<8>(V::Mullo16(d, ww)));
}

template <class V>
VK_INLINE typename V::R SoftRuleGroups(typename V::R s, typename V::R d, typename V::R m, typename V::R h,
                                       typename V::R c) {
    const auto w8 = V::Pack16(SoftRuleWeightWords<V>(V::Lo8(m), h, c), SoftRuleWeightWords<V>(V::Hi8(m), h, c));
    return V::Pack16(SoftRuleWords<V>(V::Lo8(s), V::Lo8(d), V::Lo8(w8)), SoftRuleWords<V>(V::Hi8(s), V::Hi8(d), V::Hi8(w8)));
}

template <class V, bool kExt>
VK_SIMD_ENTRY void RuleBlendRowV(void* dst, const void* src, const void* mask, int32_t phase, int32_t vague, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    const uint8_t* m = Bytes(mask);
    if (!kExt || vague == 256) {
        EachVector3<V>(d, s, m, n & ~size_t{3}, [](auto sv, auto dv, auto mv) { return RulePixelsVector<V>(sv, dv, mv); });
        return;
    }
    const int hv = vague >> 1;
    const auto h = V::Set32(hv);
    const auto c = V::Set32(phase * hv + phase - 128 * vague);
    const size_t groups = n & ~size_t{7};
    EachVector3<V>(d, s, m, groups, [&](auto sv, auto dv, auto mv) { return SoftRuleGroups<V>(sv, dv, mv, h, c); });
    RuleBytesExt(d + groups, s + groups, m + groups, n - groups);
}

template <class V>
VK_SIMD_ENTRY void AddSaturateRowV(void* dst, const void* src, size_t n) {
    EachVector<V>(Bytes(dst), Bytes(src), n, [](auto sv, auto dv) { return V::AddSat8(dv, sv); });
}

template <class V>
VK_SIMD_ENTRY void AddSaturateRowOpacityV(void* dst, const void* src, int32_t opacity, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    const size_t groups = n & ~size_t{7};
    const auto op = V::Set16(opacity);
    EachVector<V>(d, s, groups, [&](auto sv, auto dv) {
        return ByWords<V>(sv, dv, [&](auto sw, auto dw) { return V::Add16(dw, V::template Srl16<8>(V::Mullo16(sw, op))); });
    });
    for (size_t i = groups; i < n; ++i) d[i] = AddOpacitySingle(d[i], s[i], opacity);
}

template <class V>
VK_SIMD_ENTRY void SubtractSaturateRowV(void* dst, const void* src, size_t n) {
    EachVector<V>(Bytes(dst), Bytes(src), n, [](auto sv, auto dv) { return V::SubSat8(sv, dv); });
}

template <class V>
VK_SIMD_ENTRY void MultiplyRowV(void* dst, const void* src, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    const size_t pixels = n & ~size_t{3};
    EachVector<V>(d, s, pixels, [](auto sv, auto dv) {
        return ByWords<V>(sv, dv, [](auto sw, auto dw) {
            return V::template Srl16<8>(V::Mullo16(dw, V::Add16(sw, V::Set16(1))));
        });
    });
    for (size_t i = pixels; i < n; ++i) d[i] = static_cast<uint8_t>(Mul255(s[i], d[i]));
}

template <class V, bool kExt>
VK_SIMD_ENTRY void ScreenRowV(void* dst, const void* src, size_t n) {
    uint8_t* d = Bytes(dst);
    const uint8_t* s = Bytes(src);
    const size_t groups = n & ~size_t{7};
    EachVector<V>(d, s, groups, [](auto sv, auto dv) {
        return ByWords<V>(sv, dv, [](auto sw, auto dw) {
            const auto factor = kExt ? sw : V::Add16(sw, V::Set16(1));
            return V::Sub16(V::Add16(dw, sw), V::template Srl16<8>(V::Mullo16(dw, factor)));
        });
    });
    for (size_t i = groups; i < n; ++i) d[i] = static_cast<uint8_t>(Screen(s[i], d[i]));
}

template <class V>
VK_SIMD_ENTRY void ScreenRowOpacityV(void* dst, const void* src, int32_t opacity, size_t n) {
    const auto op = V::Set16(opacity);
    EachVector<V>(Bytes(dst), Bytes(src), n, [&](auto sv, auto dv) {
        return ByWords<V>(sv, dv, [&](auto sw, auto dw) {
            const auto rise = V::Sub16(sw, Div255Words<V>(V::Mullo16(sw, dw)));  // Screen(s, d) - d
            return V::Add16(dw, V::template Srl16<8>(V::Mullo16(rise, op)));
        });
    });
}

template <class V>
VK_SIMD_ENTRY void LightenRowV(void* dst, const void* src, size_t n) {
    EachVector<V>(Bytes(dst), Bytes(src), n, [](auto sv, auto dv) { return V::Max8(dv, sv); });
}

template <class V>
VK_SIMD_ENTRY void DarkenRowV(void* dst, const void* src, size_t n) {
    EachVector<V>(Bytes(dst), Bytes(src), n, [](auto sv, auto dv) { return V::Min8(dv, sv); });
}

template <class V>
VK_SIMD_ENTRY void LinearBurnRowV(void* dst, const void* src, size_t n) {
    EachVector<V>(Bytes(dst), Bytes(src), n, [](auto sv, auto dv) { return V::SubSat8(sv, V::Xor(dv, V::Set8(-1))); });
}

template <class V>
VK_SIMD_ENTRY void LinearLightRowV(void* dst, const void* src, size_t n) {
    EachVector<V>(Bytes(dst), Bytes(src), n, [](auto sv, auto dv) {
        return ByWords<V>(sv, dv, [](auto sw, auto dw) { return V::Sub16(V::Add16(dw, V::Add16(sw, sw)), V::Set16(256)); });
    });
}

template <class V, bool kExt>
VK_SIMD_ENTRY void HalveRows2x2V(void* dst, const void* src, int32_t srcWidth, int32_t count) {
    uint8_t* d = Bytes(dst);
    const uint8_t* top = Bytes(src);
    const uint8_t* bottom = top + static_cast<ptrdiff_t>(srcWidth) * 4;
    constexpr int kPixels = V::kBytes / 4;
    int32_t i = 0;
    for (; i + kPixels <= count; i += kPixels, d += V::kBytes, top += 2 * V::kBytes, bottom += 2 * V::kBytes) {
        const auto t0 = V::Load(top), t1 = V::Load(top + V::kBytes);
        const auto b0 = V::Load(bottom), b1 = V::Load(bottom + V::kBytes);
        const auto p00 = V::EvenPixels(t0, t1), p01 = V::OddPixels(t0, t1);
        const auto p10 = V::EvenPixels(b0, b1), p11 = V::OddPixels(b0, b1);
        if (kExt) {
            V::Store(d, V::Avg8(V::Avg8(p00, p10), V::Avg8(p01, p11)));
        } else {
            auto sum = [](auto a, auto b, auto c, auto e) {
                return V::template Srl16<2>(V::Add16(V::Add16(a, b), V::Add16(c, e)));
            };
            V::Store(d, V::Pack16(sum(V::Lo8(p00), V::Lo8(p01), V::Lo8(p10), V::Lo8(p11)),
                                  sum(V::Hi8(p00), V::Hi8(p01), V::Hi8(p10), V::Hi8(p11))));
        }
    }
    PixelOpsC(kExt ? PixelSet::kExt : PixelSet::kPlain).halveRows2x2(d, top, srcWidth, count - i);
}

}  // namespace
