/*
 * Defines the user settings with their built-in values. ResetUserSettings assigns exactly the same
 * values again, so a setting added or changed here needs its initializer and its reset line kept
 * in step. Otherwise a reset run would start from different values than a fresh one.
 */
#include "engine/base/user_settings_values.h"

uint8_t g_MovieUseDirectShow = 1;
uint8_t g_AllowExtPixelOpsSse = 1;
uint8_t g_AllowExtPixelOpsSse2 = 1;
uint8_t g_UseDirectDraw = 0;
uint8_t g_ChooseModeByAspect = 1;
uint8_t g_FullScreenScaling = 1;
uint8_t g_PixelShaderLevel = 0;
uint8_t g_SmoothScaling = 1;
// Atomic because it is written and read on different threads; the reset below stores it with
// sequential consistency.
std::atomic<uint8_t> g_UseDirect3D{0};
uint8_t g_ReportCaptionDoubleClick = 0;
uint8_t g_UserSettingForScripts = 0;
uint8_t g_UseD3dxUpload = 0;
uint8_t g_UploadDither = 1;
uint32_t g_TextureFormat = 0;
uint32_t g_TileMaxWidth = 0;
uint32_t g_TileMaxHeight = 0;
uint8_t g_TexMagFilter = 1;
uint8_t g_TexMinFilter = 1;
uint8_t g_TexMipFilter = 0;
uint8_t g_UseMipLevels = 0;
uint8_t g_SkipHwVertexProcessing = 0;

void ResetUserSettings() {
    g_MovieUseDirectShow = 1;
    g_AllowExtPixelOpsSse = 1;
    g_AllowExtPixelOpsSse2 = 1;
    g_UseDirectDraw = 0;
    g_ChooseModeByAspect = 1;
    g_FullScreenScaling = 1;
    g_PixelShaderLevel = 0;
    g_SmoothScaling = 1;
    g_UseDirect3D = 0;
    g_ReportCaptionDoubleClick = 0;
    g_UserSettingForScripts = 0;
    g_UseD3dxUpload = 0;
    g_UploadDither = 1;
    g_TextureFormat = 0;
    g_TileMaxWidth = 0;
    g_TileMaxHeight = 0;
    g_TexMagFilter = 1;
    g_TexMinFilter = 1;
    g_TexMipFilter = 0;
    g_UseMipLevels = 0;
    g_SkipHwVertexProcessing = 0;
}
