// A layer picture as Direct3D texture tiles (sprites), drawn through the device, and the picture
// on the device read back into memory.
#pragma once

#include <cstdint>

struct LayerImage;

// What the sprite operation hands to CreateTileTextures.
struct TileUploadRecord {
    float x, y;                             // the target's spriteX and spriteY
    int32_t width, height;                  // the target's size
    uint32_t levelMode;                     // the target's tileLevelMode
    uint32_t tileMaxWidth, tileMaxHeight;   // the target's caps; 0: none of its own
    LayerImage* source;                     // whose pixels are uploaded (at least width x height)
    LayerImage* target;                     // which receives the tiles
};
extern TileUploadRecord g_TileUpload;

// Cuts g_TileUpload's source into tiles of the target: keepTextures 0 makes every texture anew,
// nonzero reloads the existing ones. The picture is kept: tiles whose device was made again are
// made again from it when they are next drawn. 0, or -1 refused or failed after its message.
int32_t CreateTileTextures(int32_t keepTextures);
// Frees the image's tile textures (all 256 entries) and the picture kept to make them again. 0.
int32_t ReleaseTileTextures(LayerImage* image);
// Forgets the pictures kept for the tiles (part of ResetPresentState); their textures are their
// images' to free.
void ResetTileState();
// Draws the image's tiles onto the current render target with its blend mode's device states,
// placed by its spriteRect. 0 drawn or nothing to draw, -1 failed.
int32_t DrawTileSet(LayerImage* image, int32_t useOpacity, int8_t blendMode);
// The screen capture's device part: the layer's tiles drawn with its opacity and blend mode onto
// the back buffer, cleared to opaque black first, for ReadBackScreenImage. 0 drawn (also with no
// tiles); -1 when there is no device, back buffer or read-back surface, and nothing is to be read
// back.
int32_t RenderLayerTilesForCapture(LayerImage* image);
// The top-left width x height pixels of the back buffer into dst (rows of width pixels), through
// the read-back surface. Returns 0; without a device nothing is copied.
int32_t ReadBackScreenImage(uint32_t* dst, int32_t width, int32_t height);
