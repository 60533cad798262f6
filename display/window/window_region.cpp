/*
 * Turns a 32-bit picture into one-row rectangles, one for each horizontal run of pixels whose low
 * 24 bits are not all zero.
 */
#include "display/window/window_region.h"

namespace {
constexpr uint32_t kColourBits = 0x00FFFFFFu;
}

int32_t CollectRegionRuns(const uint32_t* pixels, int32_t w, int32_t h, WindowRect* rects) {
    int32_t count = 0;
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* row = pixels + static_cast<int64_t>(y) * w;
        for (int32_t x = 0; x < w;) {
            while (x < w && (row[x] & kColourBits) == 0) ++x;
            if (x == w) break;
            const int32_t start = x;
            while (x < w && (row[x] & kColourBits) != 0) ++x;
            // A 2000th run gives -1, so at most kMaxRegionRects - 1 rectangles are ever stored.
            if (count + 1 >= kMaxRegionRects) return -1;
            rects[count++] = {start, y, x, y + 1};
        }
    }
    return count;
}
