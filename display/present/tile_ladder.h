// How a layer's picture is cut into texture tiles: power-of-two sides from the ladder, limited by
// the device, the settings and the layer, and each tile's pixels with transparent padding.
#pragma once

#include <cstdint>

constexpr int32_t kTileSidesMax = 32;        // tileWidths and tileHeights; 32 sides are refused
constexpr int32_t kTileTextureCount = 256;   // tileTextures

struct TilePlan {
    uint8_t across, down;
    uint32_t widths[kTileSidesMax], heights[kTileSidesMax];
};

// The tile columns of `width` and rows of `height`; a cap of 0 (or less) limits nothing. 0, or -1
// after the message when 32 columns or 32 rows would be needed, or more tiles than a layer holds.
int32_t PlanTiles(int32_t width, int32_t height, int32_t deviceMaxWidth, int32_t deviceMaxHeight,
                  uint32_t settingsMaxWidth, uint32_t settingsMaxHeight, uint32_t layerMaxWidth,
                  uint32_t layerMaxHeight, TilePlan* plan);

// The tw x th pixels of the tile at (x, y) of a width x height Bgra32 picture into `tile` (rows of
// tw pixels); what lies outside the picture is transparent grey.
void FillTile(uint32_t* tile, const uint32_t* picture, int32_t width, int32_t height, int32_t x, int32_t y,
              uint32_t tw, uint32_t th);
