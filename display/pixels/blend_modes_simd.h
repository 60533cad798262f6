// T(s, d) of every blend mode computed in vectors, giving the bytes of the mode tables: the
// products, divisions and square roots are done so that they round exactly as the table
// formulas do (every mode is checked against its table over all 65536 pairs). Include after the
// vector type, in the file of one vector code only.
#pragma once

#include "display/pixels/blend.h"
#include "display/pixels/blend_forms.h"

namespace {

// The modes that work on bytes as they are.
template <int M>
constexpr bool kBytewiseMode = M == kBlendNormal || M == kBlendAdd || M == kBlendSubtract || M == kBlendLighten ||
                               M == kBlendDarken || M == kBlendDifference || M == kBlendLinearBurn;

template <class V, int M>
VK_INLINE typename V::R ModeBytes(typename V::R s, typename V::R d) {
    if constexpr (M == kBlendNormal) return s;
    else if constexpr (M == kBlendAdd) return V::AddSat8(s, d);
    else if constexpr (M == kBlendSubtract) return V::SubSat8(s, d);
    else if constexpr (M == kBlendLighten) return V::Max8(s, d);
    else if constexpr (M == kBlendDarken) return V::Min8(s, d);
    else if constexpr (M == kBlendDifference) return V::Or(V::SubSat8(s, d), V::SubSat8(d, s));
    else return V::SubSat8(s, V::Xor(d, V::Set8(-1)));  // LinearBurn: s - (255 - d), at least 0
}

// Ov(a, b): a the blend byte, b the base byte. Both branches are computed; the one that does
// not apply may wrap and is thrown away.
template <class V>
VK_INLINE typename V::R OverlayWords(typename V::R a, typename V::R b) {
    const auto low = Div255Words<V>(V::Mullo16(a, V::Add16(b, b)));
    const auto high = V::Add16(V::Sub16(V::Add16(b, b), V::Set16(257)),
                               Div255Words<V>(V::Mullo16(a, V::Sub16(V::Set16(512), V::Add16(b, b)))));
    return V::Select(V::Gt16(V::Set16(128), b), low, V::Select(V::Eq16(b, V::Set16(128)), a, high));
}

// min(255, max(0, trunc(top * scale / bottom))) for words top (signed) and bottom (1..510), in
// single precision: below 256 a quotient of such integers that is not whole is at least 1/510
// from the next whole number, far more than the rounding error, so truncation gives the integer
// quotient; larger ones are limited to 255.
template <class V>
VK_INLINE typename V::R QuotientWords(typename V::R top, typename V::R bottom, float scale) {
    auto lanes = [scale](auto t, auto b) {
        const auto q = V::FDiv(V::FMul(V::ToFloat(t), V::FSet(scale)), V::ToFloat(b));
        return V::Truncate(V::FMin(V::FMax(q, V::FSet(0)), V::FSet(255)));
    };
    return V::Pack32(lanes(V::Lo16s(top), V::Lo16(bottom)), lanes(V::Hi16s(top), V::Hi16(bottom)));
}

// Both halves share one division: the burn half's quotient is at most 255 and the dodge half's
// at least 0, and a negative burn quotient counts as 0.
template <class V>
VK_INLINE typename V::R VividLightWords(typename V::R s, typename V::R d) {
    const auto twoS = V::Add16(s, s);
    const auto burn = V::Gt16(V::Set16(128), s);
    const auto top = V::Select(burn, V::Sub16(V::Add16(d, twoS), V::Set16(255)), d);
    const auto bottom = V::Select(burn, twoS, V::Sub16(V::Set16(510), twoS));
    const auto q = QuotientWords<V>(top, V::Max16(bottom, V::Set16(1)), 255.0f);
    const auto r = V::Select(V::Gt16(s, V::Set16(254)), V::Set16(255), q);
    return V::AndNot(V::Eq16(s, V::Zero()), r);
}

// SoftLight's factor q for bright sources over dark bytes (s >= 128, d <= 32), as words, right
// for d <= 32 (anything elsewhere). AVX2 looks the 33 values up with byte shuffles; SSE2 has no
// variable shuffle and computes them in single precision, which gives the double-precision
// values for all 33 (the table check confirms it).
template <class V>
VK_INLINE typename V::R SoftLightDarkFactor(typename V::R d) {
    if constexpr (V::kBytes == 32) {
        const auto index = V::Or(d, V::Set16(0x8000));  // the high byte of each word looks up 0
        auto half = [&](const uint8_t* bytes) {
            const auto first = V::Shuffle8(V::Broadcast16Bytes(bytes), index);
            const auto second = V::Shuffle8(V::Broadcast16Bytes(bytes + 16), index);
            return V::Select(V::Gt16(d, V::Set16(15)), second, first);
        };
        const auto q = V::Or(half(SoftLightDarkFactorLow), V::template Sll16<8>(half(SoftLightDarkFactorHigh)));
        return V::Select(V::Eq16(d, V::Set16(32)), V::Set16(SoftLightDarkFactorLow[32] | SoftLightDarkFactorHigh[32] << 8), q);
    } else {
        auto lanes = [](auto dd) {
            const auto df = V::ToFloat(dd);
            const auto root = V::FSqrt(V::FSub(V::FSet(256), df));
            return V::Truncate(V::FSub(V::FSet(16384), V::FMul(root, V::FSub(V::FSet(768), V::FMul(df, V::FSet(8))))));
        };
        return V::Pack32(lanes(V::Lo16(d)), lanes(V::Hi16(d)));
    }
}

// SoftLight without its square roots where they cannot matter. With x = s - 128 and the factor
// q = 16384 - c, c = ceil(sqrt(256 - d)) between 1 and 16, the term x * c / 32768 (or / 65536)
// is a small fraction of one sign: for s < 128, (x * q) >> 15 is x >> 1; for bright sources
// over bytes above 32, (x * q) >> 16 is x >> 2, one less where x is a positive multiple of 4.
// Only bright sources over dark bytes need their factor.
template <class V>
VK_INLINE typename V::R SoftLightWords(typename V::R s, typename V::R d) {
    const auto x = V::Sub16(s, V::Set16(128));
    const auto darkSource = V::Add16(d, V::template Sra16<1>(x));
    const auto wholeQuarter = V::And(V::Eq16(V::And(x, V::Set16(3)), V::Zero()), V::Gt16(x, V::Zero()));
    const auto overLight = V::Add16(V::Add16(d, V::template Sra16<2>(x)), wholeQuarter);  // true is -1
    const auto xBright = V::Max16(x, V::Zero());
    const auto q = SoftLightDarkFactor<V>(d);
    const auto step = V::Or(V::template Sll16<1>(V::MulhiU16(xBright, q)), V::template Srl16<15>(V::Mullo16(xBright, q)));
    const auto overDark = V::Add16(d, step);
    const auto bright = V::Select(V::Gt16(V::Set16(33), d), overDark, overLight);
    const auto r = V::Select(V::Gt16(V::Set16(128), s), darkSource, bright);
    return V::Min16(V::Max16(r, V::Zero()), V::Set16(255));
}

// T words (0..255) from source and destination words.
template <class V, int M>
VK_INLINE typename V::R ModeWords(typename V::R s, typename V::R d) {
    if constexpr (kBytewiseMode<M>) {
        return V::Lo8(ModeBytes<V, M>(V::Pack16(s, s), V::Pack16(d, d)));
    } else if constexpr (M == kBlendMultiply) {
        return Div255Words<V>(V::Mullo16(s, d));
    } else if constexpr (M == kBlendScreen) {
        return V::Sub16(V::Add16(s, d), Div255Words<V>(V::Mullo16(s, d)));
    } else if constexpr (M == kBlendExclusion) {
        const auto p = Div255Words<V>(V::Mullo16(s, d));
        return V::Sub16(V::Add16(s, d), V::Add16(p, p));
    } else if constexpr (M == kBlendOverlay) {
        return OverlayWords<V>(s, d);
    } else if constexpr (M == kBlendHardLight) {
        return OverlayWords<V>(d, s);
    } else if constexpr (M == kBlendLinearLight) {
        const auto v = V::Sub16(V::Add16(d, V::Add16(s, s)), V::Set16(256));
        return V::Min16(V::Max16(v, V::Zero()), V::Set16(255));
    } else if constexpr (M == kBlendPinLight) {
        const auto twoS = V::Add16(s, s);
        return V::Select(V::Gt16(V::Set16(128), s), V::Min16(d, twoS), V::Max16(d, V::Sub16(twoS, V::Set16(255))));
    } else if constexpr (M == kBlendDivide) {
        return QuotientWords<V>(s, V::Max16(d, V::Set16(1)), 255.0f);  // d = 0: 255 * s, limited
    } else if constexpr (M == kBlendColorDodge) {
        return QuotientWords<V>(d, V::Sub16(V::Set16(256), s), 256.0f);
    } else if constexpr (M == kBlendColorBurn) {
        return V::Sub16(V::Set16(255), QuotientWords<V>(V::Sub16(V::Set16(255), d), V::Add16(s, V::Set16(1)), 256.0f));
    } else if constexpr (M == kBlendVividLight) {
        return VividLightWords<V>(s, d);
    } else {
        static_assert(M == kBlendSoftLight);
        return SoftLightWords<V>(s, d);
    }
}

// T bytes of a whole vector.
template <class V, int M>
VK_INLINE typename V::R ModeVector(typename V::R s, typename V::R d) {
    if constexpr (kBytewiseMode<M>) return ModeBytes<V, M>(s, d);
    else return V::Pack16(ModeWords<V, M>(V::Lo8(s), V::Lo8(d)), ModeWords<V, M>(V::Hi8(s), V::Hi8(d)));
}

}  // namespace
