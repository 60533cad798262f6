// Frame presentation: each window's composed picture onto the screen, through Direct3D for the
// main window when it draws, else with GDI after CPU scaling to the drawing size.
#pragma once

#include <cstdint>

struct LayerImage;
struct WindowRecord;

// The picture's top-left corner in the main window's client area (non-zero in full screen).
extern int32_t g_PresentOffsetX, g_PresentOffsetY;
// Back to the presentation of a fresh run: the picture at the client's corner. The scale and
// sharpen tables stay built.
void ResetPresentState();

// The quit flag after presenting the window's composed picture when it changed, or blacking the
// window out once when it was hidden after being shown.
uint8_t PresentWindowIfDirty(WindowRecord* record);
// Copies `image`, the record's root group picture, to the window over its recomposed area.
void PresentWindow(WindowRecord* record, LayerImage* image);

// Held while composing, presenting, scaling or resizing the frame buffer: in frame-thread mode
// the window procedure repaints and resizes on the main thread while the frame thread draws.
// The same thread may take it again (a modal box inside a frame repaints).
class PresentationLock {
public:
    PresentationLock();
    ~PresentationLock();
    PresentationLock(const PresentationLock&) = delete;
    PresentationLock& operator=(const PresentationLock&) = delete;
};
