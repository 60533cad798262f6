#include "program/user_settings.h"

#include <cstdio>
#include <string>

#include "engine/base/host.h"
#include "program/startup.h"

namespace {

constexpr int kSettingsWords = 32;

uint32_t Word(const uint8_t* bytes, int index) {
    const uint8_t* p = bytes + index * 4;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A word changes its setting only for the values the settings program writes.
void SetIfBinary(uint8_t* setting, uint32_t value) {
    if (value <= 1) *setting = static_cast<uint8_t>(value);
}

void ApplyDrawingMode(uint32_t mode) {
    struct Mode {
        uint8_t shaderLevel, smooth, direct3D;
    };
    // Pixel shader 3.0 bicubic, 2.0 sharpened bilinear, GDI smooth, GDI nearest.
    static const Mode kModes[] = {{3, 1, 1}, {2, 1, 1}, {1, 1, 0}, {0, 0, 0}};
    if (mode >= sizeof kModes / sizeof kModes[0]) return;
    g_PixelShaderLevel = kModes[mode].shaderLevel;
    g_SmoothScaling = kModes[mode].smooth;
    g_UseDirect3D = kModes[mode].direct3D;
}

void ApplySettings(const uint8_t* bytes) {
    SetIfBinary(&g_MovieUseDirectShow, Word(bytes, 0));
    SetIfBinary(&g_AllowExtPixelOpsSse, Word(bytes, 2));
    SetIfBinary(&g_AllowExtPixelOpsSse2, Word(bytes, 3));
    if (Word(bytes, 4) == 0) g_MaxWorkers = 1;
    SetIfBinary(&g_UseDirectDraw, Word(bytes, 5));
    if (Word(bytes, 6) <= 1) g_ChooseModeByAspect = Word(bytes, 6) == 0 ? 1 : 0;
    static const uint8_t kScaling[] = {1, 2, 3, 0};
    if (Word(bytes, 7) <= 3) g_FullScreenScaling = kScaling[Word(bytes, 7)];
    ApplyDrawingMode(Word(bytes, 8));
    SetIfBinary(&g_ReportCaptionDoubleClick, Word(bytes, 9));
    SetIfBinary(&g_UserSettingForScripts, Word(bytes, 10));
    SetIfBinary(&g_UseD3dxUpload, Word(bytes, 13));

    // The Direct3D upload path is fixed whatever the file says.
    g_SkipHwVertexProcessing = 0;
    g_UseD3dxUpload = 0;
    g_TextureFormat = 21;  // D3DFMT_A8R8G8B8
    g_UploadDither = 0;
    g_TileMaxWidth = 0;
    g_TileMaxHeight = 0;
    g_TexMagFilter = 1;
    g_TexMinFilter = 1;
    g_TexMipFilter = 0;
    g_UseMipLevels = 0;
}

// The debug log is compiled out of the engine: diagnosis lines are formed and dropped.
void TraceReportLine(void*, const char*) {}

}  // namespace

int32_t LoadUserSettings() {
    std::string path = g_DataRoot;
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += "vkcfg.dat";
    FILE* file = g_Host->OpenFile(path.c_str(), "rb");
    if (!file) return 0;
    // A shorter file reads as zeros; anything past the 32 words is not ours.
    uint8_t bytes[kSettingsWords * 4] = {};
    size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    (void)got;
    ApplySettings(bytes);
    return 0;
}

const char* GetWaveFormatName(uint32_t formats) {
    struct Format {
        uint32_t bits;
        const char* name;
    };
    static const Format kFormats[] = {
        {3u << 10, "44.1kHz(16-bit)"},   {3u << 8, "44.1kHz(8-bit)"},     {3u << 6, "22.05kHz(16-bit)"},
        {3u << 4, "22.05kHz,(8-bit)"},   {3u << 2, "11.025kHz(16-bit)"},  {3u << 0, "11.025kHz(8-bit)"},
    };
    for (const Format& f : kFormats)
        if (formats & f.bits) return f.name;
    return "Disable";
}

int32_t WriteSystemReport() {
    // Never deletes ".\info.txt": the name is common enough that the file may be the player's
    // or the game's own, and the report writes nothing there.
    g_Host->DescribeSystem(TraceReportLine, nullptr);
    return 0;
}
