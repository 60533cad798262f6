// The picture and properties of one layer, shared by reference count between layer nodes.
#pragma once

#include <cstdint>

struct DeviceTexture;  // of the presentation device (display/present/present_device.h)
struct GifFrame;

// rulePath and auxPath: at most 260 bytes of text and the terminating zero.
constexpr int kLayerTextSize = 261;
// Pictures are 1 to this many pixels wide and high.
constexpr int32_t kMaxPictureSide = 8192;

struct LayerImage {
    uint8_t isWindowRoot;
    uint8_t isTextTarget;
    uint32_t dirtyCount;
    int64_t recomposeArea[4];  // left, top, right, bottom
    int64_t dirtyRect[4];      // inclusive, in the image's own coordinates
    uint8_t hasDirtyRect;
    uint8_t wholeDirty;
    char* rulePath;  // 261 bytes
    int64_t refCount;
    int64_t x, y;
    int32_t width, height;
    int16_t opacity;    // 0..256
    int16_t rulePhase;  // 0..256, 256: no transition
    int16_t ruleVague;  // 256: a hard edge
    uint8_t hasAlpha;
    int8_t blendMode;
    uint8_t visible;
    uint32_t* pixels;  // Bgra32, width * 4 * (height + 1) + 4 bytes
    uint8_t dirty;
    uint8_t keepBufferOnShrink;
    GifFrame** gifFrames;
    uint8_t tileLevelMode;
    uint8_t tilesAcross, tilesDown;
    uint32_t tileMaxWidth, tileMaxHeight;
    uint32_t tileWidths[32], tileHeights[32];
    int64_t spriteRect[4];
    int64_t spriteX, spriteY;
    float spriteParams[3];
    int32_t toneLevel;
    uint32_t toneColour;
    uint8_t toneFlag;
    char* auxPath;  // 261 bytes
    int16_t tileEffectLevel;
    DeviceTexture* tileTextures[256];
};
