// Cursors and icons made from a layer's picture.
#pragma once

#include <cstdint>

struct LayerImage;

// A cursor (or, with `icon`, an icon) of the layer image's w x h pixels with the hotspot, for the
// window; NULL after telling the user why it could not be made.
void* CreateCursorFromImage(void* window, const LayerImage* image, int32_t w, int32_t h, int32_t hotX, int32_t hotY,
                            bool icon);
