// The blend forms written once over a vector type, for every mode's T. The per-pixel forms work
// on whole pixels and leave bytes after the last whole pixel alone, as the C forms do. Include
// after the vector type and the mode arithmetic, in the file of one vector code only.
#pragma once

#include "display/pixels/blend_forms.h"
#include "display/pixels/pixel_ops_scalar.h"

namespace {

// T words of the low and high halves of a byte vector.
template <class V, int M>
VK_INLINE void ModeHalves(typename V::R s, typename V::R d, typename V::R& lo, typename V::R& hi) {
    if constexpr (kBytewiseMode<M>) {
        const auto t = ModeBytes<V, M>(s, d);
        lo = V::Lo8(t);
        hi = V::Hi8(t);
    } else {
        lo = ModeWords<V, M>(V::Lo8(s), V::Lo8(d));
        hi = ModeWords<V, M>(V::Hi8(s), V::Hi8(d));
    }
}

// d + ((T - d) * w >> 8) on the halves, w2 = 2w per word; kKeepAlpha leaves the alpha words.
template <class V, int M, bool kKeepAlpha, class W>
VK_INLINE typename V::R MixToward(typename V::R s, typename V::R d, W weights) {
    typename V::R tLo, tHi, wLo, wHi;
    ModeHalves<V, M>(s, d, tLo, tHi);
    weights(wLo, wHi);
    auto part = [](auto t, auto dw, auto w2) {
        const auto r = MixWords<V>(dw, t, w2);
        if constexpr (kKeepAlpha) return KeepAlphaWords<V>(r, dw);
        else return r;
    };
    return V::Pack16(part(tLo, V::Lo8(d), wLo), part(tHi, V::Hi8(d), wHi));
}

template <class V, int M>
VK_SIMD_ENTRY void OpaqueFullV(void* dst, const void* src, int32_t, size_t n) {
    EachVector<V>(pixel_scalar::Bytes(dst), pixel_scalar::Bytes(src), n,
                  [](auto sv, auto dv) { return ModeVector<V, M>(sv, dv); });
}

template <class V, int M>
VK_SIMD_ENTRY void OpaquePartialV(void* dst, const void* src, int32_t opacity, size_t n) {
    const auto op2 = V::Set16(2 * opacity);
    EachVector<V>(pixel_scalar::Bytes(dst), pixel_scalar::Bytes(src), n, [&](auto sv, auto dv) {
        if constexpr (M == kBlendDifference) {
            // Toward zero: scale the size of the step, then give it back its sign.
            typename V::R tLo, tHi;
            ModeHalves<V, M>(sv, dv, tLo, tHi);
            auto part = [&](auto t, auto dw) {
                const auto x = V::Sub16(t, dw);
                const auto size = V::Max16(x, V::Sub16(V::Zero(), x));
                const auto step = V::Mulhi16(V::template Sll16<7>(size), op2);
                const auto sign = V::template Sra16<15>(x);
                return V::Add16(dw, V::Sub16(V::Xor(step, sign), sign));
            };
            return V::Pack16(part(tLo, V::Lo8(dv)), part(tHi, V::Hi8(dv)));
        } else {
            return MixToward<V, M, false>(sv, dv, [&](auto& lo, auto& hi) { lo = hi = op2; });
        }
    });
}

// The modes whose T is never below d. Under a clear source pixel the source-alpha form's weight
// is 1, which moves a byte only where T < d (down by one), so these leave clear pixels alone.
template <int M>
constexpr bool kNeverDarkens = M == kBlendAdd || M == kBlendScreen || M == kBlendLighten || M == kBlendColorDodge;

// T in the colour bytes, d's alpha byte: a source-alpha form under an opaque pixel (weight 256).
template <class V, int M>
VK_INLINE typename V::R ModeColours(typename V::R s, typename V::R d) {
    return V::Select(AlphaBytes<V>(), d, ModeVector<V, M>(s, d));
}

template <class V, int M>
VK_SIMD_ENTRY void AlphaFullV(void* dst, const void* src, int32_t, size_t n) {
    auto mixed = [](auto sv, auto dv) {
        return MixToward<V, M, true>(sv, dv, [&](auto& lo, auto& hi) {
            const auto one = V::Set16(1);
            lo = V::template Sll16<1>(V::Add16(V::AlphaWords(V::Lo8(sv)), one));
            hi = V::template Sll16<1>(V::Add16(V::AlphaWords(V::Hi8(sv)), one));
        });
    };
    auto opaque = [](auto sv, auto dv) { return ModeColours<V, M>(sv, dv); };
    uint8_t* d = pixel_scalar::Bytes(dst);
    const uint8_t* s = pixel_scalar::Bytes(src);
    if constexpr (kNeverDarkens<M>) EachVectorByAlpha<V>(d, s, n & ~size_t{3}, nullptr, opaque, mixed);
    else EachVectorByAlpha<V>(d, s, n & ~size_t{3}, mixed, opaque, mixed);
}

// Opacity 0..255: a clear pixel's weight (opacity * 1) >> 8 is 0, an opaque one's the opacity.
template <class V, int M>
VK_SIMD_ENTRY void AlphaPartialV(void* dst, const void* src, int32_t opacity, size_t n) {
    const auto op = V::Set16(opacity);
    auto mixed = [&](auto sv, auto dv) {
        return MixToward<V, M, true>(sv, dv, [&](auto& lo, auto& hi) {
            auto w2 = [&](auto sw) {
                const auto a1 = V::Add16(V::AlphaWords(sw), V::Set16(1));
                return V::template Sll16<1>(V::template Srl16<8>(V::Mullo16(op, a1)));
            };
            lo = w2(V::Lo8(sv));
            hi = w2(V::Hi8(sv));
        });
    };
    const auto op2 = V::Set16(2 * opacity);
    auto opaque = [&](auto sv, auto dv) {
        return MixToward<V, M, true>(sv, dv, [&](auto& lo, auto& hi) { lo = hi = op2; });
    };
    EachVectorByAlpha<V>(pixel_scalar::Bytes(dst), pixel_scalar::Bytes(src), n & ~size_t{3}, nullptr, opaque, mixed);
}

template <class V, int M>
VK_SIMD_ENTRY void MaskV(void* dst, const void* src, const void* mask, int32_t, int32_t, size_t n) {
    EachVector3<V>(pixel_scalar::Bytes(dst), pixel_scalar::Bytes(src), pixel_scalar::Bytes(mask), n & ~size_t{3},
                   [](auto sv, auto dv, auto mv) {
                       return MixToward<V, M, true>(sv, dv, [&](auto& lo, auto& hi) {
                           WeightWords<V>(RuleWeights<V>(mv), lo, hi);
                           lo = V::template Sll16<1>(lo);
                           hi = V::template Sll16<1>(hi);
                       });
                   });
}

// d + ((T - d) * k >> 16) with k = w * (A + 1) up to 65536: 32-bit lanes, one pixel per group of
// four, the pixel's k spread over them.
template <class V, int M>
VK_INLINE typename V::R MaskAlphaVector(typename V::R s, typename V::R d, typename V::R m) {
    const auto alpha = V::template Srl32<24>(s);
    const auto k = V::MulLo32(RuleWeights<V>(m), M == kBlendNormal ? alpha : V::Add32(alpha, V::Set32(1)));
    typename V::R tLo, tHi;
    ModeHalves<V, M>(s, d, tLo, tHi);
    auto part = [](auto t, auto dw, auto kFirst, auto kSecond) {
        const auto x = V::Sub16(t, dw);
        const auto first = V::template Sra32<16>(V::MulLo32(V::Lo16s(x), kFirst));
        const auto second = V::template Sra32<16>(V::MulLo32(V::Hi16s(x), kSecond));
        return KeepAlphaWords<V>(V::Add16(dw, V::Pack32(first, second)), dw);
    };
    return V::Pack16(part(tLo, V::Lo8(d), V::template Shuffle32<0x00>(k), V::template Shuffle32<0x55>(k)),
                     part(tHi, V::Hi8(d), V::template Shuffle32<0xAA>(k), V::template Shuffle32<0xFF>(k)));
}

// Normal weighs by the alpha itself (k = 0 under a clear pixel), so it leaves clear pixels alone.
template <class V, int M>
VK_SIMD_ENTRY void MaskAlphaV(void* dst, const void* src, const void* mask, int32_t, int32_t, size_t n) {
    uint8_t* d = pixel_scalar::Bytes(dst);
    const uint8_t* s = pixel_scalar::Bytes(src);
    const uint8_t* m = pixel_scalar::Bytes(mask);
    auto mixed = [](auto sv, auto dv, auto mv) { return MaskAlphaVector<V, M>(sv, dv, mv); };
    if constexpr (M == kBlendNormal) EachVectorByAlpha<V>(d, s, n & ~size_t{3}, nullptr, mixed, mixed, m);
    else EachVector3<V>(d, s, m, n & ~size_t{3}, mixed);
}

}  // namespace
