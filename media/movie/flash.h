// The Flash movie window: one child window of the main window hosting the Shockwave Flash
// control. Its commands run on the main thread, which owns the window and the control.
#pragma once

#include <cstdint>

#include "media/movie/movie_device.h"

constexpr int kFlashFileNameSize = 288;  // 287 bytes and the terminator

extern char g_FlashFileName[kFlashFileNameSize];  // as given, lower-cased, '\' separators
extern MovieRect g_FlashRect;                     // in the main window's client coordinates
extern int32_t g_FlashUserValue;
extern int32_t g_FlashTotalFrames;
extern uint8_t g_FlashActive;       // a Flash window and control were made
extern void* g_FlashWindow;         // the child window hosting the control, NULL when none
extern int32_t g_FlashControlRefs;  // references held on the control (0 or 1)

// Back to a fresh run's Flash state (part of ResetMovieState).
void ResetFlashState();

// The movie's frame count, 0 on any failure (a missing atl.dll shows a box).
int32_t CreateFlashControl(void* window, const char* url);
void ReleaseFlashControl();
int32_t IsFlashPlaying();
int32_t GetFlashCurrentFrame();
// The root-timeline variable `name` read as a decimal integer; 0 without a control, and 0 with a
// box naming it when the control cannot give it. Text that is not a whole number reads 0.
int64_t GetFlashRootVariable(const char* name);

// Follows the main window's new output size; sx, sy: output size over drawing size per axis.
void LayoutFlashWindow(double sx, double sy);
