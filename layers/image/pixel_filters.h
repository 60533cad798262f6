// The colour and geometric filters of the image command over an area of a layer's picture.
#pragma once

#include <cstdint>

struct NamedNode;

// The filters by operation code.
enum PixelFilterOp : int32_t {
    kFilterBrightness = 1,
    kFilterBlur = 2,
    kFilterCopyWithProperties = 3,
    kFilterCopy = 4,
    kFilterScatter = 5,
    kFilterMirror = 6,
    kFilterColourBalance = 7,
    kFilterThreshold = 13,
    kFilterMosaic = 14,
    kFilterFill = 15,
    kFilterNegate = 18,
    kFilterSaturation = 20,
    kFilterFlip = 28,
    kFilterSepia = 29,
};

// The fill's variants: an opaque colour 0xRRGGBB, the alpha byte alone, a whole 0xAARRGGBB pixel.
enum FillVariant : int32_t { kFillOpaqueColour = 1, kFillAlpha = 2, kFillPixel = 3 };

// The 24 orderings of a 2x2 block (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right): row k
// names, for the new top-left, top-right, bottom-left and bottom-right pixel, the old pixel whose
// colour it takes.
extern const uint8_t ScatterPermutationTable[24][4];

// Applies `op` with `value` (and the fill's `variant`) to the area (left, top)-(right, bottom),
// inclusive, of the first layer's picture, which the area must lie in. Without a second layer the
// result replaces the first layer's picture, cropped to the area (threshold and fill change the
// area in place instead); with one, the first picture is left as it is and the second layer gets
// the result (for threshold and fill the whole picture with the area changed). 0, or -1 after a
// reported failure (an empty area, no memory), which leaves every picture as it was. A first layer
// without pixels is left alone.
int32_t ApplyPixelFilter(int32_t op, NamedNode* first, NamedNode* second, int32_t left, int32_t top, int32_t right,
                         int32_t bottom, int32_t value, int32_t variant);
