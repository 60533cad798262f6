// 256-bit integer vectors (AVX2) under the names the vector pixel code is written in. Include
// after `#pragma GCC target("avx2")` in the one file of each vector code; the type has internal
// linkage so that its instantiations never mix with another code's. Like the 128-bit type, every
// operation that widens or narrows works inside each 128-bit half, so a widening and the matching
// narrowing give the bytes back in their order.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "display/pixels/pixel_simd_attrs.h"

namespace {

// Stateless wrappers over AVX2 intrinsics. R holds integer lanes and F holds eight floats. Each
// method compiles to one or a few instructions, so vector pixel code can be written once against
// these names.
struct Vec256 {
    using R = __m256i;
    using F = __m256;
    // 32 bytes per vector, which is eight 4-byte pixels.
    static constexpr int kBytes = 32;

    static VK_INLINE R Load(const void* p) { return _mm256_loadu_si256(static_cast<const R*>(p)); }
    static VK_INLINE void Store(void* p, R v) { _mm256_storeu_si256(static_cast<R*>(p), v); }
    static VK_INLINE R Zero() { return _mm256_setzero_si256(); }
    // Only the low 8 bits of v count, so Set8(0x1FF) puts 0xFF in every byte.
    static VK_INLINE R Set8(int v) { return _mm256_set1_epi8(static_cast<char>(v)); }
    static VK_INLINE R Set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static VK_INLINE R Set32(int v) { return _mm256_set1_epi32(v); }
    // Repeats the four words once per 8-byte group. Pixels widened to 16-bit words get one weight
    // per channel, and each w is cut to its low 16 bits.
    static VK_INLINE R SetWords4(int w0, int w1, int w2, int w3) {
        const short a = static_cast<short>(w0), b = static_cast<short>(w1), c = static_cast<short>(w2),
                    d = static_cast<short>(w3);
        return _mm256_setr_epi16(a, b, c, d, a, b, c, d, a, b, c, d, a, b, c, d);
    }

    static VK_INLINE R And(R a, R b) { return _mm256_and_si256(a, b); }
    static VK_INLINE R Or(R a, R b) { return _mm256_or_si256(a, b); }
    static VK_INLINE R Xor(R a, R b) { return _mm256_xor_si256(a, b); }
    static VK_INLINE R AndNot(R a, R b) { return _mm256_andnot_si256(a, b); }  // ~a & b
    // blendv takes its second operand where a mask byte's top bit is set, so b and a are swapped.
    // The result is a where mask is set and b elsewhere. Masks from Gt16 or Eq16 set whole lanes,
    // so whole words are chosen.
    static VK_INLINE R Select(R mask, R a, R b) { return _mm256_blendv_epi8(b, a, mask); }
    // True when v & bits is all zero. AllOf is true when every bit of bits is also set in v.
    static VK_INLINE bool NoneOf(R v, R bits) { return _mm256_testz_si256(v, bits) != 0; }
    static VK_INLINE bool AllOf(R v, R bits) { return _mm256_testc_si256(v, bits) != 0; }

    static VK_INLINE R AddSat8(R a, R b) { return _mm256_adds_epu8(a, b); }
    static VK_INLINE R SubSat8(R a, R b) { return _mm256_subs_epu8(a, b); }
    static VK_INLINE R Add8(R a, R b) { return _mm256_add_epi8(a, b); }
    static VK_INLINE R Max8(R a, R b) { return _mm256_max_epu8(a, b); }
    static VK_INLINE R Min8(R a, R b) { return _mm256_min_epu8(a, b); }
    // Rounds up: (a + b + 1) >> 1, so 1 and 2 average to 2.
    static VK_INLINE R Avg8(R a, R b) { return _mm256_avg_epu8(a, b); }

    // Zero-extends bytes 0-7 of each 128-bit half to words, so the bytes taken are 0-7 and 16-23.
    // Hi8 takes the other eight of each half. Pack16(Lo8(v), Hi8(v)) returns v, because packus
    // saturates words to 0..255 and keeps each half's order.
    static VK_INLINE R Lo8(R v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
    static VK_INLINE R Hi8(R v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
    static VK_INLINE R Pack16(R lo, R hi) { return _mm256_packus_epi16(lo, hi); }

    static VK_INLINE R Add16(R a, R b) { return _mm256_add_epi16(a, b); }
    static VK_INLINE R Sub16(R a, R b) { return _mm256_sub_epi16(a, b); }
    static VK_INLINE R Mullo16(R a, R b) { return _mm256_mullo_epi16(a, b); }
    static VK_INLINE R Mulhi16(R a, R b) { return _mm256_mulhi_epi16(a, b); }
    // Unsigned high half of the product. 0xFFFF times 2 gives 0x0001 here, but Mulhi16 reads
    // 0xFFFF as -1 and gives 0xFFFF.
    static VK_INLINE R MulhiU16(R a, R b) { return _mm256_mulhi_epu16(a, b); }
    template <int k> static VK_INLINE R Srl16(R v) { return _mm256_srli_epi16(v, k); }
    template <int k> static VK_INLINE R Sra16(R v) { return _mm256_srai_epi16(v, k); }
    template <int k> static VK_INLINE R Sll16(R v) { return _mm256_slli_epi16(v, k); }
    static VK_INLINE R Min16(R a, R b) { return _mm256_min_epi16(a, b); }
    static VK_INLINE R Max16(R a, R b) { return _mm256_max_epi16(a, b); }
    static VK_INLINE R Gt16(R a, R b) { return _mm256_cmpgt_epi16(a, b); }
    static VK_INLINE R Eq16(R a, R b) { return _mm256_cmpeq_epi16(a, b); }
    // Shuffle control 0xFF copies word 3 of each four-word group into all four words. A pixel
    // widened to words then carries its fourth byte in every lane.
    static VK_INLINE R AlphaWords(R v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF); }

    static VK_INLINE R Lo16(R v) { return _mm256_unpacklo_epi16(v, _mm256_setzero_si256()); }
    static VK_INLINE R Hi16(R v) { return _mm256_unpackhi_epi16(v, _mm256_setzero_si256()); }
    // Unpacking v with itself puts each word in both halves of a dword. The arithmetic shift then
    // sign-extends it, so 0xFFFE becomes -2.
    static VK_INLINE R Lo16s(R v) { return _mm256_srai_epi32(_mm256_unpacklo_epi16(v, v), 16); }
    static VK_INLINE R Hi16s(R v) { return _mm256_srai_epi32(_mm256_unpackhi_epi16(v, v), 16); }
    // Saturates signed dwords to the int16 range inside each 128-bit half, so 40000 becomes 32767.
    static VK_INLINE R Pack32(R lo, R hi) { return _mm256_packs_epi32(lo, hi); }
    static VK_INLINE R Add32(R a, R b) { return _mm256_add_epi32(a, b); }
    static VK_INLINE R Sub32(R a, R b) { return _mm256_sub_epi32(a, b); }
    static VK_INLINE R Gt32(R a, R b) { return _mm256_cmpgt_epi32(a, b); }
    static VK_INLINE R Eq32(R a, R b) { return _mm256_cmpeq_epi32(a, b); }
    // Signed words multiplied in pairs, each pair summed into 32 bits.
    static VK_INLINE R MulAdd16(R a, R b) { return _mm256_madd_epi16(a, b); }
    template <int k> static VK_INLINE R Srl32(R v) { return _mm256_srli_epi32(v, k); }
    template <int k> static VK_INLINE R Sra32(R v) { return _mm256_srai_epi32(v, k); }
    template <int k> static VK_INLINE R Sll32(R v) { return _mm256_slli_epi32(v, k); }
    static VK_INLINE R MulLo32(R a, R b) { return _mm256_mullo_epi32(a, b); }
    template <int imm> static VK_INLINE R Shuffle32(R v) { return _mm256_shuffle_epi32(v, imm); }
    static VK_INLINE R UnpackLo16(R a, R b) { return _mm256_unpacklo_epi16(a, b); }
    static VK_INLINE R UnpackHi16(R a, R b) { return _mm256_unpackhi_epi16(a, b); }
    static VK_INLINE R UnpackLo32(R a, R b) { return _mm256_unpacklo_epi32(a, b); }
    static VK_INLINE R UnpackHi32(R a, R b) { return _mm256_unpackhi_epi32(a, b); }

    // Bytes of a 16-byte table (the same in both halves) by the low 4 bits of each index byte;
    // an index byte with its top bit set gives 0.
    static VK_INLINE R Shuffle8(R table, R index) { return _mm256_shuffle_epi8(table, index); }
    // Copies the same 16 bytes into both halves, which is the table layout that Shuffle8 expects.
    static VK_INLINE R Broadcast16Bytes(const void* p) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(p)));
    }

    // Only the low byte of each dword is used as the index, with scale 4 over int32 entries, so
    // the table needs 256 entries.
    static VK_INLINE R GatherByLowByte(const int32_t* table, R pixels) {
        return _mm256_i32gather_epi32(table, _mm256_and_si256(pixels, _mm256_set1_epi32(255)), 4);
    }

    // Shuffle 0x88 gives a0 a2 b0 b2 in the low half and a4 a6 b4 b6 in the high half. Permute
    // 0xD8 orders the 64-bit blocks as 0, 2, 1, 3, which yields a0 a2 a4 a6 b0 b2 b4 b6.
    static VK_INLINE R EvenPixels(R a, R b) {
        const __m256 e = _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0x88);
        return _mm256_permute4x64_epi64(_mm256_castps_si256(e), 0xD8);
    }
    // Same as EvenPixels with control 0xDD, which yields a1 a3 a5 a7 b1 b3 b5 b7.
    static VK_INLINE R OddPixels(R a, R b) {
        const __m256 o = _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0xDD);
        return _mm256_permute4x64_epi64(_mm256_castps_si256(o), 0xD8);
    }

    static VK_INLINE F ToFloat(R v) { return _mm256_cvtepi32_ps(v); }
    // Conversion truncates toward zero, so -1.7 gives -1.
    static VK_INLINE R Truncate(F v) { return _mm256_cvttps_epi32(v); }
    static VK_INLINE F FSet(float v) { return _mm256_set1_ps(v); }
    static VK_INLINE F FAdd(F a, F b) { return _mm256_add_ps(a, b); }
    static VK_INLINE F FSub(F a, F b) { return _mm256_sub_ps(a, b); }
    static VK_INLINE F FMul(F a, F b) { return _mm256_mul_ps(a, b); }
    static VK_INLINE F FDiv(F a, F b) { return _mm256_div_ps(a, b); }
    static VK_INLINE F FMin(F a, F b) { return _mm256_min_ps(a, b); }
    static VK_INLINE F FMax(F a, F b) { return _mm256_max_ps(a, b); }
    static VK_INLINE F FSqrt(F a) { return _mm256_sqrt_ps(a); }
    // An ordered compare, so a NaN in either operand gives a false lane of zeros. A true lane is
    // all ones.
    static VK_INLINE R FLess(F a, F b) { return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_LT_OQ)); }

    // packus alone interleaves halves as lo-low, hi-low, lo-high, hi-high. Permute 0xD8 restores
    // all of lo's 16 bytes followed by all of hi's.
    static VK_INLINE R PackInOrder16(R lo, R hi) {
        return _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
    }
    // Loads one by one: the gather instructions are slower than that on some processors.
    static VK_INLINE R GatherPixels(const uint32_t* row, R index) {
        // Each dword lane of index is read as a pixel offset into row.
        int32_t at[8];
        _mm256_storeu_si256(reinterpret_cast<R*>(at), index);
        return _mm256_setr_epi32(static_cast<int32_t>(row[at[0]]), static_cast<int32_t>(row[at[1]]),
                                 static_cast<int32_t>(row[at[2]]), static_cast<int32_t>(row[at[3]]),
                                 static_cast<int32_t>(row[at[4]]), static_cast<int32_t>(row[at[5]]),
                                 static_cast<int32_t>(row[at[6]]), static_cast<int32_t>(row[at[7]]));
    }
    // For each of the next four entries k of index, the pixel row[index[k]] and the one after it.
    static VK_INLINE R LoadPixelPairs(const uint32_t* row, const int32_t* index) {
        // One 8-byte load gives row[at] and row[at + 1]. Entries 0 and 1 fill the low half and
        // entries 2 and 3 the high half.
        auto pair = [row](int32_t at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + at)); };
        return _mm256_setr_m128i(_mm_unpacklo_epi64(pair(index[0]), pair(index[1])),
                                 _mm_unpacklo_epi64(pair(index[2]), pair(index[3])));
    }
};

}  // namespace
