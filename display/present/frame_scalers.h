// CPU scaling of a picture into a destination of another size: nearest neighbour, smooth
// (bilinear with sharpened weights) on the calling thread, and smooth on the render workers.
// Every destination pixel whose source position falls outside the source is zeroed; a
// destination of more than kScaleTableSize pixels on an axis, or of none, is refused untouched.
#pragma once

#include <cstdint>

// (x0, y0)-(x1, y1): the inclusive source rectangle in source pixels.
void ScaleImageNearest(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight);
// Source corners in hundredths of a source pixel, destination size in hundredths of a pixel.
void ScaleImageSmooth(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      int32_t srcWidth, int32_t srcHeight, int32_t dstWidth100, int32_t dstHeight100);
// As ScaleImageSmooth, its rows split over the render workers (rounding may differ by one step).
void ScaleImageSmoothThreaded(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                              int32_t srcWidth, int32_t srcHeight, int32_t dstWidth100, int32_t dstHeight100);

// Fills SharpenTable once.
void BuildSharpenTable();
