// Screen sizes, display modes and the CPU frame at the drawing size.
#pragma once

#include <cstdint>

struct WindowRecord;

extern int32_t g_DisplayWidth, g_DisplayHeight;  // output area: the display mode in full screen
extern int32_t g_ClientWidth, g_ClientHeight;    // drawing size in the main window's client area
extern uint32_t* g_ScaledFrameBuffer;
extern uint8_t g_FullScreen;
extern uint8_t g_MaximisedFullScreen;
extern int32_t g_FullScreenBitsPerPixel;
// How the picture sits in the full-screen output area (0 unscaled, 1 fit to the width, 2 fit to
// the height, 3 stretched); the Direct3D presenter places its quad by it.
extern uint8_t g_FullScreenLayout;
// Frames until the main window, back from full screen, loses the sizing border it was given.
extern uint32_t g_RestoreFrameCountdown;

int32_t EnumerateMonitors();
// Recomputes the full-screen layout and the frame buffers for a drawing in a display area.
int32_t ReallocFrameBuffers(int32_t drawingWidth, int32_t drawingHeight, int32_t displayWidth, int32_t displayHeight);
int32_t SwitchDisplayModeDirectDraw(int32_t fullScreen);
int32_t SwitchToFullScreen(WindowRecord* main);
int32_t SwitchToWindowed(WindowRecord* main);
int32_t ReleaseDirectDraw();
