/*
 * Cuts a layer's picture into texture tiles. Sides cuts one axis greedily, each time taking the
 * smallest ladder side that holds what remains, lowered by the device, settings and layer caps.
 * PlanTiles runs it for the width and then the height, checks the tile count against a layer's
 * texture slots, and shows a device message box on overflow. FillTile copies one tile's pixels out
 * of the picture and pads the rest.
 */
#include "display/present/tile_ladder.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "display/present/direct3d.h"
#include "layers/image/image_load.h"

namespace {

constexpr uint32_t kLadder[] = {16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};

// The smallest ladder side that holds `rest`, the largest for more.
uint32_t LadderSide(int32_t rest) {
    for (uint32_t side : kLadder)
        if (static_cast<uint32_t>(rest) <= side) return side;
    // More than 8192 pixels remaining takes 8192; later passes cover what is left.
    return kLadder[std::size(kLadder) - 1];
}

void Limit(uint32_t* side, int64_t cap) {
    // A cap of 0 or less is ignored; a smaller cap can leave a side that is not a power of two.
    if (cap > 0 && static_cast<uint64_t>(cap) < *side) *side = static_cast<uint32_t>(cap);
}

// The sides along one axis: their count, or -1 when it reaches 32 (`rest` then holds what was
// left to cover).
int32_t Sides(int32_t length, int32_t deviceMax, uint32_t settingsMax, uint32_t layerMax, uint32_t* sides,
              int32_t* rest) {
    int32_t count = 0;
    *rest = length;
    // A length of 300 with no caps gives one side of 512; with a cap of 256 it gives 256 and then
    // 64.
    while (*rest > 0) {
        uint32_t side = LadderSide(*rest);
        Limit(&side, deviceMax);
        Limit(&side, settingsMax);
        Limit(&side, layerMax);
        sides[count] = side;
        *rest -= static_cast<int32_t>(std::min<uint32_t>(side, static_cast<uint32_t>(*rest)));
        // A 32nd side makes the result -1, even when it finished the axis.
        if (++count == kTileSidesMax) return -1;
    }
    return count;
}

void Box(const char* text, const char* caption) { ShowDeviceBox(text, caption); }

}  // namespace

int32_t PlanTiles(int32_t width, int32_t height, int32_t deviceMaxWidth, int32_t deviceMaxHeight,
                  uint32_t settingsMaxWidth, uint32_t settingsMaxHeight, uint32_t layerMaxWidth,
                  uint32_t layerMaxHeight, TilePlan* plan) {
    *plan = {};
    int32_t rest = 0;
    const int32_t across = Sides(width, deviceMaxWidth, settingsMaxWidth, layerMaxWidth, plan->widths, &rest);
    if (across < 0) {
        Box("TXNUM Overflow Error.", nullptr);
        return -1;
    }
    const int32_t down = Sides(height, deviceMaxHeight, settingsMaxHeight, layerMaxHeight, plan->heights, &rest);
    if (down < 0) {
        char text[96];
        // The message reports the height pass's remainder at the point it stopped.
        std::snprintf(text, sizeof text, "TYNUM Overflow Error. SX = %d, SY = %d, mRest = %d", width, height, rest);
        Box(text, "");
        return -1;
    }
    // A layer holds 256 tile textures: 31 x 31 sides would write past them.
    if (across * down > kTileTextureCount) {
        Box("TXNUM Overflow Error.", nullptr);
        return -1;
    }
    // Both counts are at most 31 here, so they fit in a byte.
    plan->across = static_cast<uint8_t>(across);
    plan->down = static_cast<uint8_t>(down);
    return 0;
}

void FillTile(uint32_t* tile, const uint32_t* picture, int32_t width, int32_t height, int32_t x, int32_t y,
              uint32_t tw, uint32_t th) {
    // The tile at x 600 of a 640-wide picture with tw 64 copies 40 pixels per row and pads 24.
    const uint32_t inside = x < width ? std::min<uint32_t>(tw, static_cast<uint32_t>(width - x)) : 0;
    for (uint32_t i = 0; i < th; ++i) {
        uint32_t* row = tile + static_cast<size_t>(i) * tw;
        uint32_t copied = 0;
        // Rows past the picture's height are all padding.
        if (y + static_cast<int64_t>(i) < height) {
            const uint32_t* src = picture + (static_cast<size_t>(y) + i) * static_cast<size_t>(width) + x;
            std::copy(src, src + inside, row);
            copied = inside;
        }
        std::fill(row + copied, row + tw, kTransparentColour);
    }
}
