// Frame presentation: each window's composed picture onto the screen, through Direct3D for the
// main window when it draws, else with GDI after CPU scaling to the drawing size.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/base/threads.h"  // PresentationLock

struct LayerImage;
struct WindowRecord;

// The picture's top-left corner in the main window's client area (non-zero in full screen):
// written by the presenter, read by the main thread's input poll.
extern std::atomic<int32_t> g_PresentOffsetX, g_PresentOffsetY;
// Back to the presentation of a fresh run: the picture at the client's corner. The scale and
// sharpen tables stay built.
void ResetPresentState();

// The quit flag after presenting the window's composed picture when it changed, or blacking the
// window out once when it was hidden after being shown.
uint8_t PresentWindowIfDirty(WindowRecord* record);
// Copies `image`, the record's root group picture, to the window over its recomposed area; false
// when there was nothing to present.
bool PresentWindow(WindowRecord* record, LayerImage* image);
// The window's next presentation shows the whole composed picture, changed or not (after a
// repaint, or on a device made again). Under PresentationLock.
void PresentWholePicture(LayerImage* image);
