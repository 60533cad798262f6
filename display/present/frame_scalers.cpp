#include "display/present/frame_scalers.h"

#include "display/pixels/pixel_ops.h"
#include "display/pixels/render_workers.h"
#include "display/pixels/scale_tables.h"

uint32_t ScaleColumnIndexTable[kScaleTableSize];
uint32_t ScaleRowIndexTable[kScaleTableSize];
uint64_t ScaleColumnWeightTable[kScaleTableSize];
uint8_t SharpenTable[256];

namespace {

constexpr int32_t kHundredths = 100;
constexpr int64_t kFraction = 256;  // smooth positions are 24.8 fixed point
constexpr uint64_t kFourLanes = 0x0001000100010001ull;
bool g_SharpenBuilt;

bool DestinationFits(int32_t w, int32_t h) { return w > 0 && h > 0 && w <= kScaleTableSize && h <= kScaleTableSize; }

void ZeroRows(uint32_t* dst, int32_t width, int32_t from, int32_t to) {
    if (to > from)
        PixelOpTable.zeroBytes(dst + static_cast<int64_t>(from) * width, static_cast<size_t>(to - from) * width * 4);
}

// [first, end): the destination entries whose source position lies in [0, limit). Positions grow
// with the index, so the ones before first fall below 0 and the ones from end on reach the limit.
template <class Source>
void ClipRange(int32_t count, int64_t limit, Source source, int32_t* first, int32_t* end) {
    *first = 0;
    *end = count;
    for (int32_t j = 0; j < count; ++j) {
        const int64_t s = source(j);
        if (s < 0) *first = j + 1;
        if (s >= limit) {
            *end = j;
            break;
        }
    }
    if (*end < *first) *end = *first;
}

struct SmoothSetup {
    int32_t xi0, yi0;
    int64_t fx0, fy0;
    int32_t dw, dh;
    int64_t spanX, spanY, denX, denY;
};

SmoothSetup MakeSmoothSetup(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t dstWidth100,
                            int32_t dstHeight100) {
    SmoothSetup s{};
    s.xi0 = x0 / kHundredths;
    s.yi0 = y0 / kHundredths;
    s.fx0 = (int64_t{x0 % kHundredths} * kFraction) / kHundredths;
    s.fy0 = (int64_t{y0 % kHundredths} * kFraction) / kHundredths;
    s.dw = dstWidth100 / kHundredths;
    s.dh = dstHeight100 / kHundredths;
    s.spanX = int64_t{x1} - x0;
    s.spanY = int64_t{y1} - y0;
    s.denX = int64_t{dstWidth100} - kHundredths;
    s.denY = int64_t{dstHeight100} - kHundredths;
    if (s.denX == 0) s.denX = kHundredths;
    if (s.denY == 0) s.denY = kHundredths;
    return s;
}

int64_t Sharpened(int64_t p) { return (p & ~int64_t{255}) | SharpenTable[p & 255]; }

// The sharpened 24.8 position tables of both axes.
void FillSmoothTables(const SmoothSetup& s) {
    for (int32_t i = 0; i < s.dw; ++i)
        ScaleColumnIndexTable[i] = static_cast<uint32_t>(Sharpened((s.fx0 + kFraction * i) * s.spanX / s.denX));
    for (int32_t j = 0; j < s.dh; ++j)
        ScaleRowIndexTable[j] = static_cast<uint32_t>(Sharpened((s.fy0 + kFraction * j) * s.spanY / s.denY));
}

int64_t Whole(uint32_t position) { return static_cast<int32_t>(position) >> 8; }

}  // namespace

void BuildSharpenTable() {
    if (g_SharpenBuilt) return;
    for (int f = 0; f < 256; ++f) {
        const int v = static_cast<int>(1.25 * (f - 128) + 128);
        SharpenTable[f] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    g_SharpenBuilt = true;
}

namespace {

// Hands a clipped scale job to the workers over its rows.
void RunScaleJob(RenderJob* job, uint32_t type, uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1,
                 int32_t y1, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) {
    job->type = type;
    job->x0 = x0;
    job->y0 = y0;
    job->x1 = x1;
    job->y1 = y1;
    job->srcWidth = srcWidth;
    job->srcHeight = srcHeight;
    job->dstWidth = dstWidth;
    job->dstHeight = dstHeight;
    job->dst = dst;
    job->src = src;
    RunRenderJobs(*job, job->firstRow, job->endRow);
}

}  // namespace

void ScaleImageNearest(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) {
    if (!DestinationFits(dstWidth, dstHeight)) return;
    const int64_t stepX = ((int64_t{x1} - x0 + 1) << 16) / dstWidth;
    const int64_t stepY = ((int64_t{y1} - y0 + 1) << 16) / dstHeight;
    for (int32_t i = 0; i < dstWidth; ++i) ScaleColumnIndexTable[i] = static_cast<uint32_t>((i * stepX) >> 16);
    for (int32_t j = 0; j < dstHeight; ++j) ScaleRowIndexTable[j] = static_cast<uint32_t>((j * stepY) >> 16);

    RenderJob job{};
    ClipRange(dstHeight, srcHeight, [&](int32_t j) { return int64_t{y0} + ScaleRowIndexTable[j]; }, &job.firstRow,
              &job.endRow);
    ClipRange(dstWidth, srcWidth, [&](int32_t i) { return int64_t{x0} + ScaleColumnIndexTable[i]; }, &job.firstCol,
              &job.endCol);
    ZeroRows(dst, dstWidth, 0, job.firstRow);
    ZeroRows(dst, dstWidth, job.endRow, dstHeight);
    RunScaleJob(&job, kJobScaleNearest, dst, src, x0, y0, x1, y1, srcWidth, srcHeight, dstWidth, dstHeight);
}

void ScaleImageSmooth(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      int32_t srcWidth, int32_t srcHeight, int32_t dstWidth100, int32_t dstHeight100) {
    const SmoothSetup s = MakeSmoothSetup(x0, y0, x1, y1, dstWidth100, dstHeight100);
    if (!DestinationFits(s.dw, s.dh)) return;
    BuildSharpenTable();
    FillSmoothTables(s);
    int32_t firstRow, endRow, firstCol, endCol;
    ClipRange(s.dh, srcHeight, [&](int32_t j) { return s.yi0 + Whole(ScaleRowIndexTable[j]); }, &firstRow, &endRow);
    ClipRange(s.dw, srcWidth, [&](int32_t i) { return s.xi0 + Whole(ScaleColumnIndexTable[i]); }, &firstCol, &endCol);
    ZeroRows(dst, s.dw, 0, firstRow);
    ZeroRows(dst, s.dw, endRow, s.dh);
    for (int32_t j = firstRow; j < endRow; ++j) {
        uint32_t* row = dst + static_cast<int64_t>(j) * s.dw;
        if (firstCol > 0) PixelOpTable.zeroBytes(row, static_cast<size_t>(firstCol) * 4);
        if (endCol < s.dw) PixelOpTable.zeroBytes(row + endCol, static_cast<size_t>(s.dw - endCol) * 4);
        const uint32_t p = ScaleRowIndexTable[j];
        const int fy = static_cast<int>(p & 255);
        const int64_t sy = s.yi0 + Whole(p);
        const auto* top = reinterpret_cast<const uint8_t*>(src + sy * srcWidth);
        const auto* bottom = reinterpret_cast<const uint8_t*>(src + (sy + 1) * srcWidth);
        for (int32_t i = firstCol; i < endCol; ++i) {
            const uint32_t c = ScaleColumnIndexTable[i];
            const int fx = static_cast<int>(c & 255);
            const int64_t at = (s.xi0 + Whole(c)) * 4;
            auto* out = reinterpret_cast<uint8_t*>(row + i);
            for (int k = 0; k < 4; ++k) {
                const int upper = (top[at + k] * (256 - fx) + top[at + 4 + k] * fx) >> 8;
                const int lower = (bottom[at + k] * (256 - fx) + bottom[at + 4 + k] * fx) >> 8;
                out[k] = static_cast<uint8_t>((upper * (256 - fy) + lower * fy) >> 8);
            }
        }
    }
}

void ScaleImageSmoothThreaded(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                              int32_t srcWidth, int32_t srcHeight, int32_t dstWidth100, int32_t dstHeight100) {
    const SmoothSetup s = MakeSmoothSetup(x0, y0, x1, y1, dstWidth100, dstHeight100);
    if (!DestinationFits(s.dw, s.dh)) return;
    BuildSharpenTable();
    FillSmoothTables(s);
    // The workers take byte offsets and the weight in four 16-bit lanes.
    for (int32_t i = 0; i < s.dw; ++i) {
        const uint32_t c = ScaleColumnIndexTable[i];
        ScaleColumnWeightTable[i] = (c & 255) * kFourLanes;
        ScaleColumnIndexTable[i] = static_cast<uint32_t>(Whole(c) * 4);
    }
    RenderJob job{};
    ClipRange(s.dh, srcHeight, [&](int32_t j) { return s.yi0 + Whole(ScaleRowIndexTable[j]); }, &job.firstRow,
              &job.endRow);
    ClipRange(s.dw, srcWidth, [&](int32_t i) { return s.xi0 + static_cast<int32_t>(ScaleColumnIndexTable[i]) / 4; },
              &job.firstCol, &job.endCol);
    if (job.firstRow >= job.endRow || job.firstCol >= job.endCol) {
        ZeroRows(dst, s.dw, 0, s.dh);
        return;
    }
    ZeroRows(dst, s.dw, 0, job.firstRow);
    ZeroRows(dst, s.dw, job.endRow, s.dh);
    RunScaleJob(&job, kJobScaleSmooth, dst, src, x0, y0, x1, y1, srcWidth, srcHeight, dstWidth100, dstHeight100);
}
