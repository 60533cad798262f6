// The resampler's cubic and Lanczos-2 kernels written once over a vector type (Vec128 or Vec256):
// each 128-bit lane draws one destination pixel, its four channels in 32-bit words. They take the
// pixels whose taps all lie in the picture, and hand the others to the C model, so every code
// gives the model's bytes. Include after the vector type, in the file of one vector code only.
//
// Cubic: the 16 weights trunc(Y * X / 256) are |Y| * |X| >> 8 (one unsigned high multiply of
// |Y| * 2 and |X| * 128) with a sign that depends on the tap only (the outer taps weigh <= 0, the
// inner ones >= 0), so the taps are paired by sign and their products summed apart. The quotient
// of two integers below 2^24 is exact in single precision.
// Lanczos-2: the weights are products Wx * Wy, so each source row is mixed across once per strip
// of columns and kept while the rows below use it; the column mix H (up to 17 bits) is kept as
// H >> 8 and H & 255 in 16-bit words for the vertical mix. Its sums reach 2^25, so the division
// is a double multiply by 1 / total with half a step added, which truncates exactly.
#pragma once

#include <immintrin.h>

#include <cstring>

#include "display/pixels/resample_kernels.h"

namespace {

// The lane operations of one vector width in bytes (a template in full, so that only the width
// a file's vector code uses is compiled there).
template <int kBytes, class = void>
struct PixelLanes;

template <class Unused>
struct PixelLanes<16, Unused> {
    using R = __m128i;
    static constexpr int kLanes = 1;

    static VK_INLINE R Load(const void* const* p) { return _mm_loadu_si128(static_cast<const R*>(p[0])); }
    static VK_INLINE R LoadPixel(const uint32_t* const* p) {
        return _mm_cvtsi32_si128(static_cast<int32_t>(*p[0]));
    }
    // The words of four pixels P0..P3 as the pairs (P0, P3) and (P1, P2), channel by channel.
    static VK_INLINE void OuterInner(R q, R* outer, R* inner) {
        const R z = _mm_setzero_si128(), lo = _mm_unpacklo_epi8(q, z), hi = _mm_unpackhi_epi8(q, z);
        *outer = _mm_unpacklo_epi16(lo, _mm_srli_si128(hi, 8));
        *inner = _mm_unpacklo_epi16(_mm_srli_si128(lo, 8), hi);
    }
    // The pairs (P0, P1) and (P2, P3).
    static VK_INLINE void FrontBack(R q, R* front, R* back) {
        const R z = _mm_setzero_si128(), lo = _mm_unpacklo_epi8(q, z), hi = _mm_unpackhi_epi8(q, z);
        *front = _mm_unpacklo_epi16(lo, _mm_srli_si128(lo, 8));
        *back = _mm_unpacklo_epi16(hi, _mm_srli_si128(hi, 8));
    }
    // P0's channels, each beside a zero word.
    static VK_INLINE R Spread(R q) {
        const R z = _mm_setzero_si128();
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(q, z), z);
    }
    // Two vectors of four 32-bit channels per pixel as bytes, saturated: a's pixels, then b's.
    static VK_INLINE void StorePixels(uint32_t* dst, R a, R b) {
        const R w = _mm_packs_epi32(a, b);
        _mm_storel_epi64(reinterpret_cast<R*>(dst), _mm_packus_epi16(w, w));
    }
    static VK_INLINE R DivideSingle(R s, R t) {
        return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(s), _mm_cvtepi32_ps(t)));
    }
    // trunc((s + 0.5) * inverse), the inverse per lane.
    static VK_INLINE R DivideDouble(R s, const double* inverse) {
        const __m128d half = _mm_set1_pd(0.5), r = _mm_set1_pd(inverse[0]);
        const R lo = _mm_cvttpd_epi32(_mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(s), half), r));
        const R hi = _mm_cvttpd_epi32(_mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(_mm_srli_si128(s, 8)), half), r));
        return _mm_unpacklo_epi64(lo, hi);
    }
};

template <class Unused>
struct PixelLanes<32, Unused> {
    using R = __m256i;
    static constexpr int kLanes = 2;

    static VK_INLINE R Join(__m128i lo, __m128i hi) { return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1); }
    static VK_INLINE R Load(const void* const* p) {
        return Join(_mm_loadu_si128(static_cast<const __m128i*>(p[0])), _mm_loadu_si128(static_cast<const __m128i*>(p[1])));
    }
    static VK_INLINE R LoadPixel(const uint32_t* const* p) {
        return Join(_mm_cvtsi32_si128(static_cast<int32_t>(*p[0])), _mm_cvtsi32_si128(static_cast<int32_t>(*p[1])));
    }
    // Byte shuffles that put each chosen byte beside a zero byte (index -1).
    static VK_INLINE R Words(R q, char b0, char b1, char b2, char b3, char b4, char b5, char b6, char b7) {
        const __m128i m = _mm_setr_epi8(b0, -1, b1, -1, b2, -1, b3, -1, b4, -1, b5, -1, b6, -1, b7, -1);
        return _mm256_shuffle_epi8(q, _mm256_broadcastsi128_si256(m));
    }
    static VK_INLINE void OuterInner(R q, R* outer, R* inner) {
        *outer = Words(q, 0, 12, 1, 13, 2, 14, 3, 15);
        *inner = Words(q, 4, 8, 5, 9, 6, 10, 7, 11);
    }
    static VK_INLINE void FrontBack(R q, R* front, R* back) {
        *front = Words(q, 0, 4, 1, 5, 2, 6, 3, 7);
        *back = Words(q, 8, 12, 9, 13, 10, 14, 11, 15);
    }
    static VK_INLINE R Spread(R q) { return Words(q, 0, -1, 1, -1, 2, -1, 3, -1); }
    static VK_INLINE void StorePixels(uint32_t* dst, R a, R b) {
        // Lane 0 holds a's and b's first pixels, lane 1 their second ones.
        const R w = _mm256_packs_epi32(a, b);
        const R bytes = _mm256_packus_epi16(w, w);
        const R ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(ordered));
    }
    static VK_INLINE R DivideSingle(R s, R t) {
        return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(s), _mm256_cvtepi32_ps(t)));
    }
    static VK_INLINE R DivideDouble(R s, const double* inverse) {
        const __m256d half = _mm256_set1_pd(0.5);
        auto lane = [&](__m128i v, double r) {
            return _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_add_pd(_mm256_cvtepi32_pd(v), half), _mm256_set1_pd(r)));
        };
        return Join(lane(_mm256_castsi256_si128(s), inverse[0]), lane(_mm256_extracti128_si256(s, 1), inverse[1]));
    }
};

template <class V>
using LanesOf = PixelLanes<V::kBytes>;

int64_t PixelCount(const ResampleRows& r) { return int64_t{r.srcWidth} * r.srcHeight; }

// [*first, *end): the run from the first column of [from, to) for which `inside` holds. Source
// columns move one way along a row, so when both ends are inside every column between is too.
template <class Inside>
void InsideRun(int32_t from, int32_t to, Inside inside, int32_t* first, int32_t* end) {
    if (from < to && inside(from) && inside(to - 1)) {
        *first = from;
        *end = to;
        return;
    }
    int32_t i = from;
    while (i < to && !inside(i)) ++i;
    *first = i;
    while (i < to && inside(i)) ++i;
    *end = i;
}

// The model's pixels of row j in [from, to).
template <uint32_t (*kPixel)(const uint32_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>
void ModelPixels(const ResampleRows& r, int32_t j, int32_t from, int32_t to) {
    uint32_t* out = r.dst + int64_t{j} * r.dstWidth;
    const int32_t sy = static_cast<int32_t>(r.rows[j] >> 8), fy = static_cast<int32_t>(r.rows[j] & 255);
    for (int32_t i = from; i < to; ++i)
        out[i] = kPixel(r.src, r.srcWidth, r.srcHeight, static_cast<int32_t>(r.cols[i] >> 8),
                        static_cast<int32_t>(r.cols[i] & 255), sy, fy);
}

// ---- Cubic ----

template <class V>
VK_INLINE typename V::R CubicLanes(const ResampleRows& r, const typename V::R* rowWeights, int64_t rowBase, int32_t i) {
    using L = LanesOf<V>;
    using R = typename V::R;
    const ResampleVectorTables& t = g_ResampleVectorTables;
    const void* outerWeights[L::kLanes];
    const void* innerWeights[L::kLanes];
    const uint32_t* at[L::kLanes];
    for (int k = 0; k < L::kLanes; ++k) {
        const uint32_t c = r.cols[i + k];
        outerWeights[k] = t.cubicOuter[c & 255];
        innerWeights[k] = t.cubicInner[c & 255];
        at[k] = r.src + rowBase + (c >> 8) - 1;
    }
    const R xOuter = L::Load(outerWeights), xInner = L::Load(innerWeights);
    R plus = V::Zero(), minus = V::Zero(), weights = V::Zero();
    for (int a = 0; a < 4; ++a) {
        const void* rows[L::kLanes];
        for (int k = 0; k < L::kLanes; ++k) rows[k] = at[k] + int64_t{a} * r.srcWidth;
        R outer, inner;
        L::OuterInner(L::Load(rows), &outer, &inner);
        const R wOuter = V::MulhiU16(rowWeights[a], xOuter), wInner = V::MulhiU16(rowWeights[a], xInner);
        // Rows -1 and +2 weigh <= 0 like the outer columns: their products change sign.
        const bool innerRow = a == 1 || a == 2;
        plus = V::Add32(plus, V::MulAdd16(innerRow ? inner : outer, innerRow ? wInner : wOuter));
        minus = V::Add32(minus, V::MulAdd16(innerRow ? outer : inner, innerRow ? wOuter : wInner));
        weights = V::Add16(weights, V::Sub16(innerRow ? wInner : wOuter, innerRow ? wOuter : wInner));
    }
    R total = V::MulAdd16(weights, V::Set16(1));
    total = V::Sub32(total, V::Eq32(total, V::Zero()));  // a zero total counts as 1
    return L::DivideSingle(V::Sub32(plus, minus), total);
}

template <class V>
VK_SIMD_ENTRY void CubicRowsV(const ResampleRows& r) {
    using L = LanesOf<V>;
    constexpr int32_t kStep = 2 * L::kLanes;
    const int64_t n = PixelCount(r);
    for (int32_t j = r.firstRow; j < r.endRow; ++j) {
        const int32_t sy = static_cast<int32_t>(r.rows[j] >> 8), fy = static_cast<int32_t>(r.rows[j] & 255);
        const int64_t top = (int64_t{sy} - 1) * r.srcWidth, bottom = (int64_t{sy} + 2) * r.srcWidth;
        // Every tap of these columns lies in the picture.
        int32_t first, end;
        InsideRun(r.firstCol, r.endCol,
                  [&](int32_t i) {
                      const int64_t sx = r.cols[i] >> 8;
                      return top + sx - 1 >= 0 && bottom + sx + 2 < n;
                  },
                  &first, &end);
        const int32_t dy[4] = {256 + fy, fy, 256 - fy, 512 - fy};
        typename V::R rowWeights[4];
        for (int a = 0; a < 4; ++a) {
            const int32_t w = CubicWeight[dy[a]];
            rowWeights[a] = V::Set16((w < 0 ? -w : w) * 2);
        }
        uint32_t* out = r.dst + int64_t{j} * r.dstWidth;
        int32_t i = first;
        for (; i + kStep <= end; i += kStep)
            L::StorePixels(out + i, CubicLanes<V>(r, rowWeights, top, i), CubicLanes<V>(r, rowWeights, top, i + L::kLanes));
        ModelPixels<CubicPixel>(r, j, r.firstCol, first);
        ModelPixels<CubicPixel>(r, j, i, r.endCol);
    }
}

// ---- Lanczos-2 ----

constexpr int32_t kLanczosStrip = 256;
constexpr int kLanczosRows = 5;

// Source row mixes across one strip of columns: per column its hi and lo words.
struct LanczosStrip {
    int16_t words[kLanczosRows][kLanczosStrip][8];
    int64_t row[kLanczosRows];
};

// Columns [from, to) of source row y mixed across into `words` (index i - c0).
template <class V>
VK_INLINE void LanczosColumns(const ResampleRows& r, int64_t y, int32_t c0, int32_t from, int32_t to,
                              int16_t (*words)[8]) {
    using L = LanesOf<V>;
    using R = typename V::R;
    const ResampleVectorTables& t = g_ResampleVectorTables;
    const uint32_t* row = r.src + y * r.srcWidth;
    int32_t i = from;
    for (; i + L::kLanes <= to; i += L::kLanes) {
        const void *front[L::kLanes], *back[L::kLanes], *last[L::kLanes], *at[L::kLanes];
        const uint32_t* after[L::kLanes];
        for (int k = 0; k < L::kLanes; ++k) {
            const uint32_t c = r.cols[i + k];
            front[k] = t.lanczosFront[c & 255];
            back[k] = t.lanczosBack[c & 255];
            last[k] = t.lanczosLast[c & 255];
            at[k] = row + (c >> 8) - 2;
            after[k] = row + (c >> 8) + 2;
        }
        R f, b;
        L::FrontBack(L::Load(at), &f, &b);
        const R sum = V::Add32(V::Add32(V::MulAdd16(f, L::Load(front)), V::MulAdd16(b, L::Load(back))),
                               V::MulAdd16(L::Spread(L::LoadPixel(after)), L::Load(last)));
        V::Store(words[i - c0], V::Pack32(V::template Sra32<8>(sum), V::And(sum, V::Set32(255))));
    }
    for (; i < to; ++i) {
        const uint32_t c = r.cols[i];
        const auto* p = reinterpret_cast<const uint8_t*>(row + (c >> 8) - 2);
        for (int ch = 0; ch < 4; ++ch) {
            int32_t sum = 0;
            for (int k = 0; k < 5; ++k) sum += Lanczos2Weight[c & 255][k] * p[4 * k + ch];
            words[i - c0][ch] = static_cast<int16_t>(sum >> 8);
            words[i - c0][4 + ch] = static_cast<int16_t>(sum & 255);
        }
    }
}

template <class V>
VK_INLINE typename V::R LanczosLanes(const ResampleRows& r, const LanczosStrip& strip, const int* slots,
                                     const typename V::R* pairWeights, double rowInverse, int32_t c0, int32_t i) {
    using L = LanesOf<V>;
    using R = typename V::R;
    R mixed[kLanczosRows];
    for (int k = 0; k < kLanczosRows; ++k) mixed[k] = V::Load(strip.words[slots[k]][i - c0]);
    R high = V::Zero(), low = V::Zero();
    for (int k = 0; k < kLanczosRows; k += 2) {
        const R next = k + 1 < kLanczosRows ? mixed[k + 1] : V::Zero();
        high = V::Add32(high, V::MulAdd16(V::UnpackLo16(mixed[k], next), pairWeights[k / 2]));
        low = V::Add32(low, V::MulAdd16(V::UnpackHi16(mixed[k], next), pairWeights[k / 2]));
    }
    double inverse[L::kLanes];
    for (int k = 0; k < L::kLanes; ++k) inverse[k] = g_ResampleVectorTables.lanczosInverse[r.cols[i + k] & 255] * rowInverse;
    return L::DivideDouble(V::Add32(V::template Sll32<8>(high), low), inverse);
}

template <class V>
VK_SIMD_ENTRY void LanczosRowsV(const ResampleRows& r) {
    using L = LanesOf<V>;
    using R = typename V::R;
    constexpr int32_t kStep = 2 * L::kLanes;
    const int64_t n = PixelCount(r);
    static LanczosStrip strip;  // one resampling runs at a time
    for (int32_t c0 = r.firstCol; c0 < r.endCol; c0 += kLanczosStrip) {
        const int32_t c1 = r.endCol - c0 < kLanczosStrip ? r.endCol : c0 + kLanczosStrip;
        for (int64_t& held : strip.row) held = INT64_MIN;
        for (int32_t j = r.firstRow; j < r.endRow; ++j) {
            const int32_t sy = static_cast<int32_t>(r.rows[j] >> 8), fy = static_cast<int32_t>(r.rows[j] & 255);
            const int64_t top = (int64_t{sy} - 2) * r.srcWidth, bottom = (int64_t{sy} + 2) * r.srcWidth;
            int32_t first, end;
            InsideRun(c0, c1,
                      [&](int32_t i) {
                          const int64_t sx = r.cols[i] >> 8;
                          return top + sx - 2 >= 0 && bottom + sx + 2 < n;
                      },
                      &first, &end);
            int slots[kLanczosRows];
            for (int k = 0; k < kLanczosRows && first < end; ++k) {
                const int64_t y = int64_t{sy} + k - 2;
                const int slot = static_cast<int>(((y % kLanczosRows) + kLanczosRows) % kLanczosRows);
                slots[k] = slot;
                if (strip.row[slot] == y) continue;
                // The columns whose five pixels of this row lie in the picture: all that any
                // destination row with every tap inside reads of it.
                int32_t from, to;
                InsideRun(c0, c1,
                          [&](int32_t i) {
                              const int64_t at = y * r.srcWidth + (r.cols[i] >> 8);
                              return at - 2 >= 0 && at + 2 < n;
                          },
                          &from, &to);
                LanczosColumns<V>(r, y, c0, from, to, strip.words[slot]);
                strip.row[slot] = y;
            }
            const int32_t* wy = Lanczos2Weight[fy];
            const R pairWeights[3] = {V::Set32((wy[1] << 16) | (wy[0] & 0xFFFF)),
                                      V::Set32((wy[3] << 16) | (wy[2] & 0xFFFF)), V::Set32(wy[4] & 0xFFFF)};
            const double rowInverse = g_ResampleVectorTables.lanczosInverse[fy];
            uint32_t* out = r.dst + int64_t{j} * r.dstWidth;
            int32_t i = first;
            for (; i + kStep <= end; i += kStep)
                L::StorePixels(out + i, LanczosLanes<V>(r, strip, slots, pairWeights, rowInverse, c0, i),
                               LanczosLanes<V>(r, strip, slots, pairWeights, rowInverse, c0, i + L::kLanes));
            ModelPixels<LanczosPixel>(r, j, c0, first);
            ModelPixels<LanczosPixel>(r, j, i, c1);
        }
    }
}

}  // namespace
