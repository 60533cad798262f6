#include "display/ui/picture_cursor.h"

#include "display/window/window_device.h"
#include "engine/base/errors.h"
#include "engine/base/host.h"
#include "layers/layer_image.h"

namespace {

// The boxes, by the failing step, for a cursor and for an icon.
constexpr const char* kFailureTexts[][2] = {
    {"CURSOR CreateDIBSection エラー", "ICON CreateDIBSection エラー"},
    {"CURSOR CreateIconIndirect エラー", "ICON CreateIconIndirect エラー"},
};

}  // namespace

void* CreateCursorFromImage(void* window, const LayerImage* image, int32_t w, int32_t h, int32_t hotX, int32_t hotY,
                            bool icon) {
    PictureCursorError error = kPictureCursorNoBitmap;
    void* cursor = nullptr;
    // The picture holds at least what is copied from it.
    if (image && image->pixels && w > 0 && h > 0 && w == image->width && h <= image->height)
        cursor = g_WindowDevice->CreatePictureCursor(window, image->pixels, w, h, hotX, hotY, icon, &error);
    if (cursor) return cursor;
    const int step = error == kPictureCursorNoHandle ? 1 : 0;
    ShowModalBox(kFailureTexts[step][icon ? 1 : 0], nullptr, kBoxOk, kBoxOwnerNone);
    return nullptr;
}
