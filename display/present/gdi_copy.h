// The one GDI call of frame presentation behind a contract: the Windows build copies with
// StretchDIBits, the native build records the copies.
#pragma once

#include <cstdint>

struct WindowBitmapInfo;

struct GdiCopy {
    int32_t dstX, dstY, dstWidth, dstHeight;
    int32_t srcX, srcY, srcWidth, srcHeight;
    const void* bits;              // may be null: the copy is still made
    const WindowBitmapInfo* info;  // the window record's bitmap description
    uint8_t colorOnColor;          // set the COLORONCOLOR stretch mode on the DC first
};

struct GdiPresenter {
    // One StretchDIBits onto the window's DC (DIB_RGB_COLORS, SRCCOPY); the result is ignored.
    void (*copyToWindow)(void* window, const GdiCopy& copy);
};
extern const GdiPresenter* g_GdiPresenter;
