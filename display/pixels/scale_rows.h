// The row loops of the frame scalers over the chosen row kernels (ScaleKernelTable), shared by the
// scalers on the calling thread and the scaling render jobs. They read the scale tables.
#pragma once

#include <cstdint>

// Destination rows [firstRow, endRow) of a nearest scaling: columns [firstCol, endCol) from
// source row y0 + ScaleRowIndexTable[j] and column x0 + ScaleColumnIndexTable[i], the others zero.
struct NearestRows {
    uint32_t* dst;
    int32_t dstWidth;
    const uint32_t* src;
    int32_t srcWidth;
    int32_t x0, y0;
    int32_t firstRow, endRow, firstCol, endCol;
};
void ScaleNearestRows(const NearestRows& r);

// A smooth scaling's integer corner in source pixels, the fractions of its corner in 256ths,
// its destination size in pixels, and the spans and denominators of its positions.
struct SmoothGeometry {
    int32_t xi0, yi0;
    int64_t fx0, fy0;
    int32_t dw, dh;
    int64_t spanX, spanY, denX, denY;
};
// Source corners in hundredths of a source pixel, destination size in hundredths of a pixel.
SmoothGeometry MakeSmoothGeometry(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t dstWidth100,
                                  int32_t dstHeight100);
// The sharpened 24.8 position of destination entry i: ((f0 + 256 i) * span) / den with its low
// byte through SharpenTable.
int64_t SharpenedPosition(int64_t f0, int32_t i, int64_t span, int64_t den);

// Destination rows [firstRow, endRow) of a smooth scaling: row j at the sharpened position of j
// relative to source row yi0, columns [firstCol, endCol) from the column tables relative to
// source column xi0, the others zero. `threaded`: the tables hold byte offsets and weight lanes,
// and the rows mix with the threaded rounding.
struct SmoothRows {
    SmoothGeometry g;
    uint32_t* dst;
    const uint32_t* src;
    int32_t srcWidth;
    int32_t firstRow, endRow, firstCol, endCol;
    bool threaded;
};
void ScaleSmoothRows(const SmoothRows& r);
