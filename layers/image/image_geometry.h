// Geometry of layer pictures for the image-processing command: resampling to a new size, turning,
// trimming transparent borders and changing the canvas. Each reads the source layer's picture and
// writes the target layer when useTarget is set, else the source itself; a new picture replaces
// the target's (the old one stays when its buffer cannot be had) and the target is marked changed.
// Every new buffer starts cleared, so pixels a filter leaves alone are transparent black.
#pragma once

#include <cstdint>

struct NamedNode;

// ResampleLayer's methods: nearest 10, smooth 21, cubic 31, bilinear 2 x 2 41, point 4 x 2 42,
// point 2 x 2 43, box 44, Lanczos-2 51; any other draws nothing.
enum ResampleMethod : uint8_t {
    kResampleNearest = 10,
    kResampleSmooth = 21,
    kResampleCubic = 31,
    kResampleBilinear = 41,
    kResamplePoint4x2 = 42,
    kResamplePoint2x2 = 43,
    kResampleBox = 44,
    kResampleLanczos2 = 51,
};
// RotateLayerImage's methods: 11 clears the columns a row does not reach, 12 leaves them.
enum RotateMethod : uint8_t {
    kRotateClearing = 11,
    kRotateSpanOnly = 12,
};
// TrimLayer's side bits.
enum TrimSide : uint8_t {
    kTrimRight = 1,
    kTrimLeft = 2,
    kTrimBottom = 4,
    kTrimTop = 8,
};

// Scales the source area (x0, y0)-(x1, y1) to width x height, all in hundredths of a pixel.
// 0, or -1 when the destination buffer cannot be had (reported).
int32_t ResampleLayer(NamedNode* source, NamedNode* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      int32_t width, int32_t height, uint8_t useTarget, uint8_t method);
// Turns the picture by `angle` degrees (a negative angle draws nothing); the size stays.
int32_t RotateLayerImage(NamedNode* source, NamedNode* target, int32_t angle, uint8_t useTarget, uint8_t method);
// Cuts the transparent border on the sides of sideMask (TrimSide bits); a picture with nothing
// opaque becomes one transparent pixel when any side is trimmed.
int32_t TrimLayer(NamedNode* source, NamedNode* target, uint8_t useTarget, uint8_t sideMask);
// Adds (or, negative, removes) margins; new canvas is transparent grey. A size below 1 shows a
// message box and gives -1.
int32_t ResizeCanvas(NamedNode* source, NamedNode* target, uint8_t useTarget, int32_t left, int32_t right,
                     int32_t top, int32_t bottom);

// The filters behind ResampleLayer: the source area in pixels (inclusive) of a srcWidth x
// srcHeight picture onto dstWidth x dstHeight pixels at dst.
using ResampleFilter = void (*)(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight);
void ResampleVariantB(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight);  // cubic
void ResampleBilinear(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight);
void ResampleVariantA(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight);  // 4 x 2 points
void ResampleIntegerSse(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight);  // 2 x 2 points
void ResampleLanczos2(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      int32_t srcWidth, int32_t srcHeight, int32_t dstWidth, int32_t dstHeight);

// Copies the part of the source rectangle (x0, y0)-(x1, y1) that lies in the srcWidth x
// srcHeight picture to dst (rows of dstWidth pixels), source pixel (x, y) landing at (x - x0, y - y0).
void CopyIntoCanvas(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    int32_t srcWidth, int32_t srcHeight, int32_t dstWidth);
// Copies the rectangle (left, top)-(right, bottom), which lies in the picture, to dst as rows of
// right - left + 1 pixels.
void CopyRectRows(uint32_t* dst, const uint32_t* src, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  int32_t srcWidth);
