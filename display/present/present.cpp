/*
 * Presents a window's root-layer picture on screen. PresentWindowIfDirty is the entry point. When
 * the window is shown and its root picture is dirty, it calls PresentWindow. That draws the main
 * window through Direct3D when enabled, or otherwise copies with GDI, first scaling the picture
 * into g_ScaledFrameBuffer when its size differs from the client size. When a window that was
 * shown once is hidden, it is blacked out one time. PresentWholePicture widens the recomposed area
 * to the whole picture and marks it dirty, so that the next PresentWindowIfDirty shows all of it.
 * g_PresentOffsetX/Y are written on each presentation path and cleared by ResetPresentState.
 */
#include "display/present/present.h"

#include <cstdlib>

#include "display/pixels/cpu_features.h"
#include "display/present/direct3d.h"
#include "display/present/frame_scalers.h"
#include "display/present/gdi_copy.h"
#include "display/present/tile_textures.h"
#include "display/window/engine_window.h"
#include "display/window/screen.h"
#include "engine/base/run_state.h"
#include "engine/base/user_settings_values.h"
#include "engine/base/named_tree.h"
#include "layers/layer_image.h"

std::atomic<int32_t> g_PresentOffsetX, g_PresentOffsetY;

void ResetPresentState() {
    g_PresentOffsetX = g_PresentOffsetY = 0;
    ResetDirect3DState();
    ResetTileState();
}

namespace {

constexpr int32_t kHundredths = 100;  // the smooth scalers take hundredths of a pixel
constexpr int32_t kBlackFillAlign = 4;

// Null when the record has no root layer; otherwise the root layer's payload is taken to be a
// LayerImage.
LayerImage* RootImage(const WindowRecord* record) {
    return record->rootLayer ? static_cast<LayerImage*>(record->rootLayer->payload) : nullptr;
}

// The source is sw x sh pixels read through record->bitmapInfo, so SetBitmapSize must describe
// `bits` before each call.
void Copy(const WindowRecord* record, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sw, int32_t sh,
          const void* bits, bool colorOnColor) {
    GdiCopy c{};
    c.dstX = dx;
    c.dstY = dy;
    c.dstWidth = dw;
    c.dstHeight = dh;
    c.srcWidth = sw;
    c.srcHeight = sh;
    c.bits = bits;
    c.info = &record->bitmapInfo;
    c.colorOnColor = colorOnColor;
    g_GdiPresenter->copyToWindow(record->hwnd, c);
}

void SetBitmapSize(WindowRecord* record, int32_t width, int32_t height) {
    record->bitmapInfo.width = width;
    record->bitmapInfo.height = height;
}

void CentreInDisplay(int32_t cw, int32_t ch) {
    g_PresentOffsetX = (g_DisplayWidth - cw) / 2;
    g_PresentOffsetY = (g_DisplayHeight - ch) / 2;
}

enum class Scaler { kNearest, kSmooth };

// Scales the whole picture to the drawing size in g_ScaledFrameBuffer and copies that 1:1.
void BufferCopy(WindowRecord* record, const LayerImage& image, Scaler scaler, int32_t cw, int32_t ch) {
    if (!g_ScaledFrameBuffer) return;
    // The bitmap now describes the scaled buffer, cw x ch, with a negative height for top-down
    // rows.
    SetBitmapSize(record, cw, -ch);
    const int32_t w = image.width, h = image.height;
    if (scaler == Scaler::kNearest) {
        // Source corners are inclusive, so 0..w-1 and 0..h-1 cover the whole picture.
        ScaleImageNearest(g_ScaledFrameBuffer, image.pixels, 0, 0, w - 1, h - 1, w, h, cw, ch);
    } else {
        // The threaded variant is used only when the CPU reports SSE and the setting allows
        // extended pixel operations.
        auto smooth = CpuFeatureFlags.sse && g_AllowExtPixelOpsSse ? ScaleImageSmoothThreaded : ScaleImageSmooth;
        // In hundredths, a 640 x 480 picture scaled to 1280 x 960 passes 63900, 47900, 128000 and
        // 96000.
        smooth(g_ScaledFrameBuffer, image.pixels, 0, 0, (w - 1) * kHundredths, (h - 1) * kHundredths, w, h,
               cw * kHundredths, ch * kHundredths);
    }
    // Already at drawing size, so the source and destination sizes match, placed at the present
    // offset.
    Copy(record, g_PresentOffsetX, g_PresentOffsetY, cw, ch, cw, ch, g_ScaledFrameBuffer, true);
}

}  // namespace

bool PresentWindow(WindowRecord* record, LayerImage* image) {
    // While quitting, nothing is drawn and the call reports nothing presented.
    if (g_QuitRequested.load()) return false;
    // recomposeArea holds inclusive corners: 0, 0, 639, 479 gives 640 x 480.
    const int32_t areaW = static_cast<int32_t>(image->recomposeArea[2]) - static_cast<int32_t>(image->recomposeArea[0]) + 1;
    const int32_t areaH = static_cast<int32_t>(image->recomposeArea[3]) - static_cast<int32_t>(image->recomposeArea[1]) + 1;
    const int32_t cw = g_ClientWidth, ch = g_ClientHeight;
    if (areaW <= 0 || areaH <= 0 || cw <= 0 || ch <= 0) return false;
    const bool main = record->index == 0;
    const bool fullScreen = g_FullScreen == 1 || g_MaximisedFullScreen == 1;

    // Only the main window (index 0) ever goes through Direct3D.
    if (main && g_UseDirect3D) {
        if (fullScreen) {
            CentreInDisplay(cw, ch);
        } else {
            g_PresentOffsetX = g_PresentOffsetY = 0;
        }
        // A failed frame turns GPU drawing off for good; the next presentation uses GDI.
        if (RenderFrameDirect3D(image->pixels) != 0) {
            g_PixelShaderLevel = 0;
            // Smooth scaling is switched on so that the GDI fallback scales smoothly.
            g_SmoothScaling = 1;
            g_UseDirect3D = 0;
        }
        // True even when the frame failed, since the device was still used for this call.
        return true;
    }

    const int32_t w = image->width, h = image->height;
    SetBitmapSize(record, w, -h);  // top-down rows
    if (main && fullScreen) {
        CentreInDisplay(cw, ch);
        // Maximised full screen without true full screen always scales smoothly, whatever the
        // scaling setting.
        if ((g_FullScreenScaling != 0 && g_SmoothScaling == 1) || (g_FullScreen == 0 && g_MaximisedFullScreen == 1)) {
            BufferCopy(record, *image, Scaler::kSmooth, cw, ch);
        } else if (g_FullScreenScaling != 0 && g_SmoothScaling == 0) {
            BufferCopy(record, *image, Scaler::kNearest, cw, ch);
        } else {
            // Scaling is off: the w x h picture goes straight into the centred cw x ch rectangle.
            Copy(record, g_PresentOffsetX, g_PresentOffsetY, cw, ch, w, h, image->pixels, true);
        }
        return true;
    }
    // Windowed presentation has no offset; the picture starts at the client's corner.
    g_PresentOffsetX = g_PresentOffsetY = 0;
    const int32_t x = static_cast<int32_t>(image->x), y = static_cast<int32_t>(image->y);
    if (!main) {
        // Secondary windows are copied unscaled at the picture's own position.
        Copy(record, x, y, w, h, w, h, image->pixels, false);
        return true;
    }
    // Copied unscaled only when the picture is the drawing size: a recomposed area of that size
    // in a larger picture would show the frame unscaled.
    if (areaW == cw && areaH == ch && w == cw && h == ch) {
        Copy(record, x, y, cw, ch, areaW, areaH, image->pixels, false);
        return true;
    }
    // Any other picture or area size is scaled; SmoothScaling values other than 1 choose nearest.
    BufferCopy(record, *image, g_SmoothScaling != 1 ? Scaler::kNearest : Scaler::kSmooth, cw, ch);
    return true;
}

void PresentWholePicture(LayerImage* image) {
    // A null image is ignored.
    if (!image) return;
    image->recomposeArea[0] = 0;
    image->recomposeArea[1] = 0;
    image->recomposeArea[2] = image->width - 1;
    image->recomposeArea[3] = image->height - 1;
    image->dirty = 1;
}

uint8_t PresentWindowIfDirty(WindowRecord* record) {
    // With no record, only the quit flag is reported.
    if (!record) return g_QuitRequested.load();
    LayerImage* root = RootImage(record);
    const bool hidden = record->shown == 0 || !root || !root->visible;
    if (!hidden) {
        if (root->dirty) {
            // Marks the window as having been shown, so a later hide blacks it out.
            record->shownOnce = 1;
            // A repaint may have shown the picture before (the activation of the window shown).
            if (PresentWindow(record, root) && record->index == 0)
                TraceMainWindowStep(MainWindowStep::kFirstFrame, record->hwnd);
        }
    } else if (record->shownOnce == 1) {
        record->shownOnce = 0;
        // One zeroed pixel, which is black, is stretched over the window.
        auto* black = static_cast<uint32_t*>(std::calloc(1, sizeof(uint32_t)));
        SetBitmapSize(record, 1, 1);
        // The width is rounded down to a multiple of 4 and 4 is added: 10 gives 12, and 8 also
        // gives 12.
        const int32_t width = record->width - record->width % kBlackFillAlign + kBlackFillAlign;
        Copy(record, 0, 0, width, record->height, 1, 1, black, false);
        std::free(black);
    }
    return g_QuitRequested.load();
}
