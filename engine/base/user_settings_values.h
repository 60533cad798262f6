// The values of the user settings, which start-up reads from the settings program's file
// (vkcfg.dat) and the display, presentation and pixel parts consult. They live here, below those
// parts; the file's reader is the app's (program/user_settings.h).
#pragma once

#include <atomic>
#include <cstdint>

// Settings with their built-in values; vkcfg.dat changes them at start-up.
extern uint8_t g_MovieUseDirectShow;
extern uint8_t g_AllowExtPixelOpsSse;
extern uint8_t g_AllowExtPixelOpsSse2;
extern uint8_t g_UseDirectDraw;
extern uint8_t g_ChooseModeByAspect;
extern uint8_t g_FullScreenScaling;
extern uint8_t g_PixelShaderLevel;
extern uint8_t g_SmoothScaling;
// Written by the presenting thread when a Direct3D frame fails (and by the main thread when the
// device cannot be made again); read by the window procedure.
extern std::atomic<uint8_t> g_UseDirect3D;
extern uint8_t g_ReportCaptionDoubleClick;
extern uint8_t g_UserSettingForScripts;
extern uint8_t g_UseD3dxUpload;
extern uint8_t g_UploadDither;
extern uint32_t g_TextureFormat;
extern uint32_t g_TileMaxWidth;
extern uint32_t g_TileMaxHeight;
extern uint8_t g_TexMagFilter;
extern uint8_t g_TexMinFilter;
extern uint8_t g_TexMipFilter;
extern uint8_t g_UseMipLevels;
extern uint8_t g_SkipHwVertexProcessing;

// Back to the built-in values, as before the settings file is read.
void ResetUserSettings();
