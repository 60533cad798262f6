/*
 * Shapes the main window to a layer image. CollectRegionRuns turns the pixels into rectangles, and
 * these are packed behind an RGNDATAHEADER in one buffer. ExtCreateRegion makes that buffer a
 * region, and SetWindowRgn applies it. Returns 0, or -1 on a missing image, empty size, no main
 * window or failure.
 */
#include <windows.h>

#include <cstring>
#include <vector>

#include "display/window/engine_window.h"
#include "display/window/window_region.h"
#include "layers/layer_image.h"

int32_t SetWindowRegionFromLayer(const LayerImage* image) {
    WindowRecord* main = g_WindowRecords[0];
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0 || !main || !main->hwnd) return -1;
    // Room for kMaxRegionRects rectangles; a negative count from CollectRegionRuns is treated as
    // failure.
    std::vector<WindowRect> rects(kMaxRegionRects);
    const int32_t count = CollectRegionRuns(image->pixels, image->width, image->height, rects.data());
    if (count < 0) return -1;
    // The header is followed directly by count rectangles; nRgnSize counts only the rectangles.
    std::vector<uint8_t> data(sizeof(RGNDATAHEADER) + sizeof(RECT) * static_cast<size_t>(count));
    RGNDATAHEADER header{};
    header.dwSize = sizeof header;
    header.iType = RDH_RECTANGLES;
    header.nCount = static_cast<DWORD>(count);
    header.nRgnSize = static_cast<DWORD>(sizeof(RECT) * count);
    header.rcBound = {0, 0, image->width, image->height};
    std::memcpy(data.data(), &header, sizeof header);
    std::memcpy(data.data() + sizeof header, rects.data(), sizeof(RECT) * static_cast<size_t>(count));
    HRGN region = ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
    if (!region) return -1;
    // The window owns the region from here on.
    SetWindowRgn(static_cast<HWND>(main->hwnd), region, TRUE);
    return 0;
}
