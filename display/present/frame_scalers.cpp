/*
 * Scales a 32-bit picture on the CPU through per-axis lookup tables. For each destination column
 * and row, ScaleColumnIndexTable and ScaleRowIndexTable hold its source position: a whole offset
 * from the corner for nearest, a sharpened 24.8 position for smooth. ClipRange then finds the
 * destination rows and columns whose source lies inside the source, the rows outside are zeroed,
 * and the rest go to the render workers or to ScaleSmoothRows. The tables are file-level globals
 * rewritten by every call, so two scalings running at once would share them.
 */
#include "display/present/frame_scalers.h"

#include "display/pixels/pixel_ops.h"
#include "display/pixels/render_workers.h"
#include "display/pixels/scale_rows.h"
#include "display/pixels/scale_tables.h"

uint32_t ScaleColumnIndexTable[kScaleTableSize];
uint32_t ScaleRowIndexTable[kScaleTableSize];
uint64_t ScaleColumnWeightTable[kScaleTableSize];
uint8_t SharpenTable[256];

namespace {

// Set once SharpenTable has been filled, so later calls skip the rebuild.
bool g_SharpenBuilt;

// Both sides must be at least 1 and no larger than the tables, which hold one entry per
// destination column or row.
bool DestinationFits(int32_t w, int32_t h) { return w > 0 && h > 0 && w <= kScaleTableSize && h <= kScaleTableSize; }

// Pixels are 4 bytes, so the byte count is rows * width * 4; when to does not exceed from, nothing
// is written.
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
    // Example with count 5, limit 2 and positions -2, -1, 0, 1, 2: first becomes 2 after the two
    // negative positions, and the scan stops at j 4 with end 4, giving [2, 4).
    for (int32_t j = 0; j < count; ++j) {
        const int64_t s = source(j);
        if (s < 0) *first = j + 1;
        if (s >= limit) {
            *end = j;
            break;
        }
    }
    // When the limit is 0 or less, a negative position also stops the scan, e.g. position -1 with
    // limit 0 sets first 1 and end 0; this makes the range empty instead of reversed.
    if (*end < *first) *end = *first;
}

// The sharpened 24.8 position tables of both axes.
void FillSmoothTables(const SmoothGeometry& g) {
    for (int32_t i = 0; i < g.dw; ++i)
        ScaleColumnIndexTable[i] = static_cast<uint32_t>(SharpenedPosition(g.fx0, i, g.spanX, g.denX));
    for (int32_t j = 0; j < g.dh; ++j)
        ScaleRowIndexTable[j] = static_cast<uint32_t>(SharpenedPosition(g.fy0, j, g.spanY, g.denY));
}

// Drops the 8-bit fraction with an arithmetic shift of the signed value, so negative positions
// round down: -0.5 (-128) gives -1, not 0.
int64_t Whole(uint32_t position) { return static_cast<int32_t>(position) >> 8; }

}  // namespace

// Stretches each value away from 128 by 1.25 and clamps: 200 gives 218, 255 gives 286.75 clamped
// to 255, 0 gives -32 clamped to 0; the cast truncates toward zero before clamping.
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
    // SetScaleJob fills the job from the arguments; the workers then cover only the clipped rows
    // [firstRow, endRow).
    SetScaleJob(job, type, dst, src, x0, y0, x1, y1, srcWidth, srcHeight, dstWidth, dstHeight);
    RunRenderJobs(*job, job->firstRow, job->endRow);
}

}  // namespace

void ScaleImageNearest(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight) {
    if (!DestinationFits(dstWidth, dstHeight)) return;
    // Source pixels per destination pixel in 16.16 fixed point; e.g. x0 0, x1 319 and dstWidth 640
    // give (320 << 16) / 640 = 32768, one half, so column i reads source column i / 2.
    const int64_t stepX = ((int64_t{x1} - x0 + 1) << 16) / dstWidth;
    const int64_t stepY = ((int64_t{y1} - y0 + 1) << 16) / dstHeight;
    // The tables hold offsets from x0 and y0, not absolute source positions; the clipping below
    // adds the corner back.
    for (int32_t i = 0; i < dstWidth; ++i) ScaleColumnIndexTable[i] = static_cast<uint32_t>((i * stepX) >> 16);
    for (int32_t j = 0; j < dstHeight; ++j) ScaleRowIndexTable[j] = static_cast<uint32_t>((j * stepY) >> 16);

    RenderJob job{};
    ClipRange(dstHeight, srcHeight, [&](int32_t j) { return int64_t{y0} + ScaleRowIndexTable[j]; }, &job.firstRow,
              &job.endRow);
    ClipRange(dstWidth, srcWidth, [&](int32_t i) { return int64_t{x0} + ScaleColumnIndexTable[i]; }, &job.firstCol,
              &job.endCol);
    // Rows above firstRow and from endRow on fall outside the source, so they are cleared here and
    // no job writes them.
    ZeroRows(dst, dstWidth, 0, job.firstRow);
    ZeroRows(dst, dstWidth, job.endRow, dstHeight);
    RunScaleJob(&job, kJobScaleNearest, dst, src, x0, y0, x1, y1, srcWidth, srcHeight, dstWidth, dstHeight);
}

void ScaleImageSmooth(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      int32_t srcWidth, int32_t srcHeight, int32_t dstWidth100, int32_t dstHeight100) {
    // The geometry turns the hundredths into destination size and sharpened step values; a size
    // that rounds to zero is refused by the fit check.
    const SmoothGeometry g = MakeSmoothGeometry(x0, y0, x1, y1, dstWidth100, dstHeight100);
    if (!DestinationFits(g.dw, g.dh)) return;
    BuildSharpenTable();
    FillSmoothTables(g);
    // The four clip bounds start at 0 and are set by the two ClipRange calls before use.
    SmoothRows rows{g, dst, src, srcWidth, 0, 0, 0, 0, false};
    ClipRange(g.dh, srcHeight, [&](int32_t j) { return g.yi0 + Whole(ScaleRowIndexTable[j]); }, &rows.firstRow,
              &rows.endRow);
    ClipRange(g.dw, srcWidth, [&](int32_t i) { return g.xi0 + Whole(ScaleColumnIndexTable[i]); }, &rows.firstCol,
              &rows.endCol);
    ZeroRows(dst, g.dw, 0, rows.firstRow);
    ZeroRows(dst, g.dw, rows.endRow, g.dh);
    // Runs on the calling thread, using the tables just filled.
    ScaleSmoothRows(rows);
}

void ScaleImageSmoothThreaded(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                              int32_t srcWidth, int32_t srcHeight, int32_t dstWidth100, int32_t dstHeight100) {
    const SmoothGeometry g = MakeSmoothGeometry(x0, y0, x1, y1, dstWidth100, dstHeight100);
    if (!DestinationFits(g.dw, g.dh)) return;
    BuildSharpenTable();
    FillSmoothTables(g);
    // The workers take byte offsets and the weight in four 16-bit lanes.
    for (int32_t i = 0; i < g.dw; ++i) {
        const uint32_t c = ScaleColumnIndexTable[i];
        ScaleColumnWeightTable[i] = (c & 255) * kScaleWeightLanes;
        ScaleColumnIndexTable[i] = static_cast<uint32_t>(Whole(c) * 4);
    }
    RenderJob job{};
    ClipRange(g.dh, srcHeight, [&](int32_t j) { return g.yi0 + Whole(ScaleRowIndexTable[j]); }, &job.firstRow,
              &job.endRow);
    // The table now holds byte offsets, so dividing by 4 recovers the pixel; the int32 cast brings
    // back negative offsets that wrapped in the unsigned table.
    ClipRange(g.dw, srcWidth, [&](int32_t i) { return g.xi0 + static_cast<int32_t>(ScaleColumnIndexTable[i]) / 4; },
              &job.firstCol, &job.endCol);
    // With nothing of the source in view, the whole destination is cleared and no worker job is
    // started.
    if (job.firstRow >= job.endRow || job.firstCol >= job.endCol) {
        ZeroRows(dst, g.dw, 0, g.dh);
        return;
    }
    ZeroRows(dst, g.dw, 0, job.firstRow);
    ZeroRows(dst, g.dw, job.endRow, g.dh);
    // The hundredths are passed on unchanged; the workers are given the original corners and
    // sizes.
    RunScaleJob(&job, kJobScaleSmooth, dst, src, x0, y0, x1, y1, srcWidth, srcHeight, dstWidth100, dstHeight100);
}
