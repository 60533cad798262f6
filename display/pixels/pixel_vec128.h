// 128-bit integer vectors (SSE2) under the names the vector pixel code is written in. Include
// after `#pragma GCC target("sse2")` in the one file of each vector code; the type has internal
// linkage so that its instantiations never mix with another code's.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "display/pixels/pixel_simd_attrs.h"

namespace {

// Each member wraps one or a few SSE2 intrinsics; an R holds sixteen bytes, eight words or four
// 32-bit lanes as the caller reads it, and an F holds four floats.
struct Vec128 {
    using R = __m128i;
    using F = __m128;
    // ForEachVector and ZeroBytesV step by this; HalveRows2x2V reads two vectors per source row
    // and writes one, four output pixels per step.
    static constexpr int kBytes = 16;

    // The loads and stores are unaligned, so a row may start at any byte and the buffered last
    // part needs no alignment.
    static VK_INLINE R Load(const void* p) { return _mm_loadu_si128(static_cast<const R*>(p)); }
    static VK_INLINE void Store(void* p, R v) { _mm_storeu_si128(static_cast<R*>(p), v); }
    static VK_INLINE R Zero() { return _mm_setzero_si128(); }
    // Set8 casts to char, so 0xFF and -1 give the same all-ones byte.
    static VK_INLINE R Set8(int v) { return _mm_set1_epi8(static_cast<char>(v)); }
    static VK_INLINE R Set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static VK_INLINE R Set32(int v) { return _mm_set1_epi32(v); }
    // The four words repeat for the second pixel of the half; KeepAlphaWords passes 0, 0, 0, -1 so
    // that only word 3 of each pixel, its alpha after Lo8 or Hi8, takes the destination.
    static VK_INLINE R SetWords4(int w0, int w1, int w2, int w3) {
        return _mm_setr_epi16(static_cast<short>(w0), static_cast<short>(w1), static_cast<short>(w2),
                              static_cast<short>(w3), static_cast<short>(w0), static_cast<short>(w1),
                              static_cast<short>(w2), static_cast<short>(w3));
    }

    static VK_INLINE R And(R a, R b) { return _mm_and_si128(a, b); }
    static VK_INLINE R Or(R a, R b) { return _mm_or_si128(a, b); }
    static VK_INLINE R Xor(R a, R b) { return _mm_xor_si128(a, b); }
    static VK_INLINE R AndNot(R a, R b) { return _mm_andnot_si128(a, b); }  // ~a & b
    // Where a mask bit is set the bit comes from a, otherwise from b.
    static VK_INLINE R Select(R mask, R a, R b) { return Or(And(mask, a), AndNot(mask, b)); }
    // Whether v has none of the bits set, or all of them.
    static VK_INLINE bool NoneOf(R v, R bits) {
        // Bytes outside `bits` are masked to zero and always compare equal, so only the bytes in
        // `bits` decide; an OR of source vectors whose alpha bytes are all 0 gives true here.
        return _mm_movemask_epi8(_mm_cmpeq_epi8(And(v, bits), _mm_setzero_si128())) == 0xFFFF;
    }
    static VK_INLINE bool AllOf(R v, R bits) { return _mm_movemask_epi8(_mm_cmpeq_epi8(And(v, bits), bits)) == 0xFFFF; }

    // Unsigned saturation: 200 plus 100 gives 255, and SubSat8(10, 20) gives 0; SubSat8(a, b) is a
    // less b.
    static VK_INLINE R AddSat8(R a, R b) { return _mm_adds_epu8(a, b); }
    static VK_INLINE R SubSat8(R a, R b) { return _mm_subs_epu8(a, b); }
    static VK_INLINE R Add8(R a, R b) { return _mm_add_epi8(a, b); }
    static VK_INLINE R Max8(R a, R b) { return _mm_max_epu8(a, b); }
    static VK_INLINE R Min8(R a, R b) { return _mm_min_epu8(a, b); }
    // Rounds up: (a + b + 1) >> 1, so 3 and 4 give 4.
    static VK_INLINE R Avg8(R a, R b) { return _mm_avg_epu8(a, b); }

    // Zero-extends bytes 0..7 or 8..15 to words; Pack16 narrows with unsigned saturation, negative
    // words to 0 and words above 255 to 255, lo first, so Pack16 of the two halves keeps byte
    // order.
    static VK_INLINE R Lo8(R v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
    static VK_INLINE R Hi8(R v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
    static VK_INLINE R Pack16(R lo, R hi) { return _mm_packus_epi16(lo, hi); }

    static VK_INLINE R Add16(R a, R b) { return _mm_add_epi16(a, b); }
    static VK_INLINE R Sub16(R a, R b) { return _mm_sub_epi16(a, b); }
    static VK_INLINE R Mullo16(R a, R b) { return _mm_mullo_epi16(a, b); }
    // Signed high half of the 32-bit product; MulhiU16 is the unsigned one.
    static VK_INLINE R Mulhi16(R a, R b) { return _mm_mulhi_epi16(a, b); }
    static VK_INLINE R MulhiU16(R a, R b) { return _mm_mulhi_epu16(a, b); }
    // Srl16 fills with zeros and Sra16 with the sign, which the plain alpha mix needs for negative
    // differences.
    template <int k> static VK_INLINE R Srl16(R v) { return _mm_srli_epi16(v, k); }
    template <int k> static VK_INLINE R Sra16(R v) { return _mm_srai_epi16(v, k); }
    template <int k> static VK_INLINE R Sll16(R v) { return _mm_slli_epi16(v, k); }
    static VK_INLINE R Min16(R a, R b) { return _mm_min_epi16(a, b); }
    static VK_INLINE R Max16(R a, R b) { return _mm_max_epi16(a, b); }
    static VK_INLINE R Gt16(R a, R b) { return _mm_cmpgt_epi16(a, b); }
    static VK_INLINE R Eq16(R a, R b) { return _mm_cmpeq_epi16(a, b); }
    // Word 3 of each pixel's four words (its alpha) in all four.
    static VK_INLINE R AlphaWords(R v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }

    static VK_INLINE R Lo16(R v) { return _mm_unpacklo_epi16(v, _mm_setzero_si128()); }
    static VK_INLINE R Hi16(R v) { return _mm_unpackhi_epi16(v, _mm_setzero_si128()); }
    // Unpacking a word with itself puts it in the high half of the lane, and the arithmetic shift
    // by 16 sign-extends it; Lo16 and Hi16 zero-extend instead.
    static VK_INLINE R Lo16s(R v) { return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16); }
    static VK_INLINE R Hi16s(R v) { return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16); }
    // Signed saturation to -32768..32767; a second Pack16 then clamps to 0..255.
    static VK_INLINE R Pack32(R lo, R hi) { return _mm_packs_epi32(lo, hi); }
    static VK_INLINE R Add32(R a, R b) { return _mm_add_epi32(a, b); }
    static VK_INLINE R Sub32(R a, R b) { return _mm_sub_epi32(a, b); }
    static VK_INLINE R Gt32(R a, R b) { return _mm_cmpgt_epi32(a, b); }
    static VK_INLINE R Eq32(R a, R b) { return _mm_cmpeq_epi32(a, b); }
    // Signed words multiplied in pairs, each pair summed into 32 bits.
    static VK_INLINE R MulAdd16(R a, R b) { return _mm_madd_epi16(a, b); }
    template <int k> static VK_INLINE R Srl32(R v) { return _mm_srli_epi32(v, k); }
    template <int k> static VK_INLINE R Sra32(R v) { return _mm_srai_epi32(v, k); }
    template <int k> static VK_INLINE R Sll32(R v) { return _mm_slli_epi32(v, k); }
    // SSE2 multiplies only lanes 0 and 2 into 64-bit products; the 4-byte shift brings lanes 1 and
    // 3 there, shuffle 0x08 takes each product's low 32 bits into lanes 0 and 1, and the unpack
    // interleaves them back into order 0, 1, 2, 3.
    static VK_INLINE R MulLo32(R a, R b) {
        const R even = _mm_mul_epu32(a, b);
        const R odd = _mm_mul_epu32(_mm_srli_si128(a, 4), _mm_srli_si128(b, 4));
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
    }
    template <int imm> static VK_INLINE R Shuffle32(R v) { return _mm_shuffle_epi32(v, imm); }
    static VK_INLINE R UnpackLo16(R a, R b) { return _mm_unpacklo_epi16(a, b); }
    static VK_INLINE R UnpackHi16(R a, R b) { return _mm_unpackhi_epi16(a, b); }
    static VK_INLINE R UnpackLo32(R a, R b) { return _mm_unpacklo_epi32(a, b); }
    static VK_INLINE R UnpackHi32(R a, R b) { return _mm_unpackhi_epi32(a, b); }

    // One 32-bit entry of `table` per pixel, indexed by the pixel's low byte.
    static VK_INLINE R GatherByLowByte(const int32_t* table, R pixels) {
        // The aligned store needs a 16-byte aligned buffer; the & 255 keeps each index to 0..255,
        // the pixel's byte 0 on a little-endian processor.
        alignas(16) uint32_t p[4];
        _mm_store_si128(reinterpret_cast<R*>(p), pixels);
        return _mm_setr_epi32(table[p[0] & 255], table[p[1] & 255], table[p[2] & 255], table[p[3] & 255]);
    }

    // Pixels 0, 2, 4, 6 and 1, 3, 5, 7 of the eight in a then b.
    static VK_INLINE R EvenPixels(R a, R b) {
        // 0x88 takes lanes 0 and 2 of each operand and 0xDD lanes 1 and 3; the float shuffle only
        // moves bits, so the pixel bytes are unchanged.
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), 0x88));
    }
    static VK_INLINE R OddPixels(R a, R b) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), 0xDD));
    }

    static VK_INLINE F ToFloat(R v) { return _mm_cvtepi32_ps(v); }
    // Truncates toward zero: 2.7 gives 2 and -2.7 gives -2.
    static VK_INLINE R Truncate(F v) { return _mm_cvttps_epi32(v); }
    static VK_INLINE F FSet(float v) { return _mm_set1_ps(v); }
    static VK_INLINE F FAdd(F a, F b) { return _mm_add_ps(a, b); }
    static VK_INLINE F FSub(F a, F b) { return _mm_sub_ps(a, b); }
    static VK_INLINE F FMul(F a, F b) { return _mm_mul_ps(a, b); }
    static VK_INLINE F FDiv(F a, F b) { return _mm_div_ps(a, b); }
    static VK_INLINE F FMin(F a, F b) { return _mm_min_ps(a, b); }
    static VK_INLINE F FMax(F a, F b) { return _mm_max_ps(a, b); }
    static VK_INLINE F FSqrt(F a) { return _mm_sqrt_ps(a); }
    // Each lane where a < b becomes all ones, usable as a Select mask.
    static VK_INLINE R FLess(F a, F b) { return _mm_castps_si128(_mm_cmplt_ps(a, b)); }

    // Pack16 with the bytes in the order of the words (the wider type has to reorder them).
    static VK_INLINE R PackInOrder16(R lo, R hi) { return _mm_packus_epi16(lo, hi); }
    // row[index[k]] for each 32-bit lane k.
    static VK_INLINE R GatherPixels(const uint32_t* row, R index) {
        // Each lane is read as a signed index into row.
        int32_t at[4];
        _mm_storeu_si128(reinterpret_cast<R*>(at), index);
        return _mm_setr_epi32(static_cast<int32_t>(row[at[0]]), static_cast<int32_t>(row[at[1]]),
                              static_cast<int32_t>(row[at[2]]), static_cast<int32_t>(row[at[3]]));
    }
    // For each of the next two entries k of index, the pixel row[index[k]] and the one after it.
    static VK_INLINE R LoadPixelPairs(const uint32_t* row, const int32_t* index) {
        // Each 8-byte load takes row[index[k]] and row[index[k] + 1]; the first pair fills lanes 0
        // and 1, the second lanes 2 and 3.
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const R*>(row + index[0])),
                                  _mm_loadl_epi64(reinterpret_cast<const R*>(row + index[1])));
    }
};

}  // namespace
