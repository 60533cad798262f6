#include "display/pixels/scale_rows.h"

#include <cstring>

#include "display/pixels/pixel_ops.h"
#include "display/pixels/scale_kernels.h"
#include "display/pixels/scale_tables.h"

namespace {

constexpr int32_t kHundredths = 100;
constexpr int64_t kFraction = 256;  // smooth positions are 24.8 fixed point
// Destination columns per pass down the rows: the strip's two mixed source rows stay in the
// first-level cache, and its buffers on the stack.
constexpr int32_t kStrip = 1024;
constexpr int64_t kNoRow = INT64_MIN;

void ClearColumns(uint32_t* row, int32_t from, int32_t to) {
    if (to > from) PixelOpTable.zeroBytes(row + from, static_cast<size_t>(to - from) * 4);
}

uint32_t* RowOf(uint32_t* pixels, int32_t width, int64_t y) { return pixels + y * width; }
const uint32_t* RowOf(const uint32_t* pixels, int32_t width, int64_t y) { return pixels + y * width; }

}  // namespace

void ScaleNearestRows(const NearestRows& r) {
    const int32_t firstCol = r.firstCol < 0 ? 0 : r.firstCol;
    const int32_t endCol = r.endCol > r.dstWidth ? r.dstWidth : r.endCol;
    for (int32_t j = r.firstRow; j < r.endRow; ++j) {
        uint32_t* row = RowOf(r.dst, r.dstWidth, j);
        // An enlarged row repeats the one above; that one is only ours to copy when drawn here.
        if (j > r.firstRow && ScaleRowIndexTable[j] == ScaleRowIndexTable[j - 1]) {
            std::memcpy(row, row - r.dstWidth, static_cast<size_t>(r.dstWidth) * 4);
            continue;
        }
        ClearColumns(row, 0, firstCol);
        ClearColumns(row, endCol, r.dstWidth);
        if (endCol > firstCol)
            ScaleKernelTable.nearestRow(row + firstCol, RowOf(r.src, r.srcWidth, int64_t{r.y0} + ScaleRowIndexTable[j]),
                                        r.x0, ScaleColumnIndexTable + firstCol, endCol - firstCol);
    }
}

SmoothGeometry MakeSmoothGeometry(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t dstWidth100,
                                  int32_t dstHeight100) {
    SmoothGeometry g{};
    g.xi0 = x0 / kHundredths;
    g.yi0 = y0 / kHundredths;
    g.fx0 = (int64_t{x0 % kHundredths} * kFraction) / kHundredths;
    g.fy0 = (int64_t{y0 % kHundredths} * kFraction) / kHundredths;
    g.dw = dstWidth100 / kHundredths;
    g.dh = dstHeight100 / kHundredths;
    g.spanX = int64_t{x1} - x0;
    g.spanY = int64_t{y1} - y0;
    g.denX = int64_t{dstWidth100} - kHundredths;
    g.denY = int64_t{dstHeight100} - kHundredths;
    if (g.denX == 0) g.denX = kHundredths;
    if (g.denY == 0) g.denY = kHundredths;
    return g;
}

int64_t SharpenedPosition(int64_t f0, int32_t i, int64_t span, int64_t den) {
    const int64_t p = (f0 + kFraction * i) * span / den;
    return (p & ~(kFraction - 1)) | SharpenTable[p & (kFraction - 1)];
}

// Each source row is mixed across once per strip and kept while the rows below still use it;
// a destination row at the position of the one above is a copy of it.
void ScaleSmoothRows(const SmoothRows& r) {
    const int32_t dw = r.g.dw;
    const int32_t firstCol = r.firstCol < 0 ? 0 : r.firstCol;
    const int32_t endCol = r.endCol > dw ? dw : r.endCol;
    for (int32_t j = r.firstRow; j < r.endRow; ++j) {
        uint32_t* row = RowOf(r.dst, dw, j);
        ClearColumns(row, 0, firstCol);
        ClearColumns(row, endCol > firstCol ? endCol : firstCol, dw);
    }
    const ScaleRowKernels& kernels = ScaleKernelTable;
    const auto mixRows = r.threaded ? kernels.smoothRowsThreaded : kernels.smoothRows;
    int32_t sx[kStrip];
    uint64_t lanes[kStrip];
    uint16_t mixed[2][4 * kStrip];
    for (int32_t c0 = firstCol; c0 < endCol; c0 += kStrip) {
        const int32_t n = endCol - c0 < kStrip ? endCol - c0 : kStrip;
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t c = ScaleColumnIndexTable[c0 + i];
            const uint64_t fx = r.threaded ? ScaleColumnWeightTable[c0 + i] & 0xFFFF : c & (kFraction - 1);
            sx[i] = r.g.xi0 + (static_cast<int32_t>(c) >> (r.threaded ? 2 : 8));
            lanes[i] = fx * kScaleWeightLanes;
        }
        int64_t held[2] = {kNoRow, kNoRow};
        // The slot holding source row sy mixed; a miss replaces the upper row, never `keep`.
        auto slotOf = [&](int64_t sy, int keep) {
            for (int s = 0; s < 2; ++s)
                if (held[s] == sy) return s;
            const int s = keep >= 0 ? 1 - keep : held[0] <= held[1] ? 0 : 1;
            kernels.smoothColumns(mixed[s], RowOf(r.src, r.srcWidth, sy), sx, lanes, n);
            held[s] = sy;
            return s;
        };
        int64_t above = kNoRow;
        for (int32_t j = r.firstRow; j < r.endRow; ++j) {
            uint32_t* out = RowOf(r.dst, dw, j) + c0;
            const int64_t p = SharpenedPosition(r.g.fy0, j, r.g.spanY, r.g.denY);
            if (p == above) {
                std::memcpy(out, out - dw, static_cast<size_t>(n) * 4);
                continue;
            }
            above = p;
            const int32_t fy = static_cast<int32_t>(p & (kFraction - 1));
            const int64_t sy = r.g.yi0 + (p >> 8);
            const int top = slotOf(sy, -1);
            // Weight 0 leaves the row below out.
            const int bottom = fy != 0 ? slotOf(sy + 1, top) : top;
            mixRows(out, mixed[top], mixed[bottom], fy, n);
        }
    }
}
