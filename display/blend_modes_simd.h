// T(s, d) of every blend mode computed in vectors, giving the bytes of the mode tables: the
// products, divisions and square roots are done so that they round exactly as the table
// formulas do (every mode is checked against its table over all 65536 pairs). Include after the
// vector type, in the file of one vector code only.
#pragma once

#include "display/blend.h"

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

// A mode computed on 32-bit lanes: f takes and gives one value per lane.
template <class V, class F>
VK_INLINE typename V::R ByDwords(typename V::R s, typename V::R d, F f) {
    return V::Pack32(f(V::Lo16(s), V::Lo16(d)), f(V::Hi16(s), V::Hi16(d)));
}

// Quotients of integers below 2^16 by divisors up to 510, in single precision: below 256 a
// quotient that is not whole is at least 1/510 from the next whole number, far more than the
// rounding error, so truncation gives the integer quotient; larger ones are limited to 255.
template <class V>
VK_INLINE typename V::R DivideLanes(typename V::R s, typename V::R d) {
    const auto q = V::FDiv(V::FMul(V::ToFloat(s), V::FSet(255)), V::FMax(V::ToFloat(d), V::FSet(1)));
    return V::Truncate(V::FMin(q, V::FSet(255)));
}

template <class V>
VK_INLINE typename V::R ColorDodgeLanes(typename V::R s, typename V::R d) {
    const auto q = V::FDiv(V::FMul(V::ToFloat(d), V::FSet(256)), V::FSub(V::FSet(256), V::ToFloat(s)));
    return V::Truncate(V::FMin(q, V::FSet(255)));
}

template <class V>
VK_INLINE typename V::R ColorBurnLanes(typename V::R s, typename V::R d) {
    const auto q = V::FDiv(V::FMul(V::FSub(V::FSet(255), V::ToFloat(d)), V::FSet(256)),
                           V::FAdd(V::ToFloat(s), V::FSet(1)));
    return V::Sub32(V::Set32(255), V::Truncate(V::FMin(q, V::FSet(255))));
}

template <class V>
VK_INLINE typename V::R VividLightLanes(typename V::R s, typename V::R d) {
    const auto sf = V::ToFloat(s), df = V::ToFloat(d);
    const auto twoS = V::FAdd(sf, sf);
    // Burn half: a negative quotient truncates to 0 or below, and below 0 counts as 0.
    const auto burn = V::FDiv(V::FMul(V::FSub(V::FAdd(df, twoS), V::FSet(255)), V::FSet(255)), V::FMax(twoS, V::FSet(1)));
    const auto burnT = V::Truncate(V::FMax(burn, V::FSet(0)));
    const auto dodge = V::FDiv(V::FMul(df, V::FSet(255)), V::FMax(V::FSub(V::FSet(510), twoS), V::FSet(1)));
    const auto dodgeT = V::Truncate(V::FMin(dodge, V::FSet(255)));
    auto r = V::Select(V::Gt32(V::Set32(128), s), burnT, dodgeT);
    r = V::Select(V::Gt32(s, V::Set32(254)), V::Set32(255), r);
    return V::And(r, V::Gt32(s, V::Zero()));
}

// The factor 16384 - sqrt(256 - d) truncates to 16384 - ceil(sqrt(256 - d)); the root of a whole
// number up to 256 is exact when whole and otherwise far from whole. The factor for bright
// sources over dark bytes (d <= 32) comes out of single precision as it does out of double,
// which the table check confirms for all 33 of them.
template <class V>
VK_INLINE typename V::R SoftLightLanes(typename V::R s, typename V::R d) {
    const auto df = V::ToFloat(d);
    const auto root = V::FSqrt(V::FSub(V::FSet(256), df));
    auto ceil = V::Truncate(root);
    ceil = V::Sub32(ceil, V::FLess(V::ToFloat(ceil), root));  // a true compare is -1
    const auto q1 = V::Sub32(V::Set32(16384), ceil);
    const auto q2 = V::Truncate(V::FSub(V::FSet(16384), V::FMul(root, V::FSub(V::FSet(768), V::FMul(df, V::FSet(8))))));
    const auto bright = V::Gt32(s, V::Set32(127));
    const auto dark = V::Gt32(V::Set32(33), d);
    const auto q = V::Select(V::And(bright, dark), q2, q1);
    const auto p = V::Truncate(V::FMul(V::ToFloat(V::Sub32(s, V::Set32(128))), V::ToFloat(q)));  // exact: below 2^22
    const auto step = V::Select(V::AndNot(dark, bright), V::template Sra32<16>(p), V::template Sra32<15>(p));
    return V::Add32(d, step);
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
        return ByDwords<V>(s, d, DivideLanes<V>);
    } else if constexpr (M == kBlendColorDodge) {
        return ByDwords<V>(s, d, ColorDodgeLanes<V>);
    } else if constexpr (M == kBlendColorBurn) {
        return ByDwords<V>(s, d, ColorBurnLanes<V>);
    } else if constexpr (M == kBlendVividLight) {
        return ByDwords<V>(s, d, VividLightLanes<V>);
    } else {
        static_assert(M == kBlendSoftLight);
        const auto v = ByDwords<V>(s, d, SoftLightLanes<V>);
        return V::Min16(V::Max16(v, V::Zero()), V::Set16(255));
    }
}

// T bytes of a whole vector.
template <class V, int M>
VK_INLINE typename V::R ModeVector(typename V::R s, typename V::R d) {
    if constexpr (kBytewiseMode<M>) return ModeBytes<V, M>(s, d);
    else return V::Pack16(ModeWords<V, M>(V::Lo8(s), V::Lo8(d)), ModeWords<V, M>(V::Hi8(s), V::Hi8(d)));
}

}  // namespace
