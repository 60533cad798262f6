// The window shape taken from a layer: every pixel that is not pure black belongs to the window.
#pragma once

#include <cstdint>

#include "display/window/window_input.h"

struct LayerImage;

// A region holds fewer rectangles than this; a shape that needs more is refused.
constexpr int32_t kMaxRegionRects = 2000;

// The maximal runs of non-black pixels (alpha ignored) of each row of a w x h picture, as
// one-row rectangles [x0, x1) x [y, y + 1) into `rects` (kMaxRegionRects entries). Returns their
// count, or -1 when the shape needs kMaxRegionRects or more.
int32_t CollectRegionRuns(const uint32_t* pixels, int32_t w, int32_t h, WindowRect* rects);

// Shapes the main window by the picture of `image`: 0, or -1 when the shape cannot be made.
int32_t SetWindowRegionFromLayer(const LayerImage* image);
