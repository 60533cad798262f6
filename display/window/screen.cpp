#include "display/window/screen.h"

int32_t g_DisplayWidth, g_DisplayHeight;
int32_t g_ClientWidth, g_ClientHeight;
uint32_t* g_ScaledFrameBuffer;
uint8_t g_FullScreen;
uint8_t g_MaximisedFullScreen;
int32_t g_FullScreenBitsPerPixel;
uint32_t g_RestoreFrameCountdown;
