// The user settings file written by the settings program, and the system report.
#pragma once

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
extern uint8_t g_UseDirect3D;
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

// Reads vkcfg.dat from the game folder once; a missing file leaves the built-in values. Returns 0.
int32_t LoadUserSettings();
// Describes the machine in the debug log for diagnosis. Returns 0.
int32_t WriteSystemReport();
// The best format in a WAVEOUTCAPS/WAVEINCAPS format mask, for the system report.
const char* GetWaveFormatName(uint32_t formats);
