/*
 * Copies the frame to the window through GDI: it takes the window's device context, optionally
 * sets colour-on-colour stretching, and stretches the frame's bits from the source rectangle to
 * the destination rectangle.
 */
#include <windows.h>

#include "display/present/gdi_copy.h"
#include "display/window/engine_window.h"

// The frame's info is cast to BITMAPINFO below, so it must be one header plus exactly one colour
// entry.
static_assert(sizeof(WindowBitmapInfo) == sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD));

namespace {

void CopyToWindow(void* window, const GdiCopy& c) {
    HWND hwnd = static_cast<HWND>(window);
    HDC dc = GetDC(hwnd);
    if (!dc) return;
    if (c.colorOnColor) SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, c.dstX, c.dstY, c.dstWidth, c.dstHeight, c.srcX, c.srcY, c.srcWidth, c.srcHeight, c.bits,
                  reinterpret_cast<const BITMAPINFO*>(c.info), DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(hwnd, dc);
}

const GdiPresenter kWin32Gdi = {CopyToWindow};

}  // namespace

const GdiPresenter* g_GdiPresenter = &kWin32Gdi;
