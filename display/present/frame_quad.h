// The quads drawn on the Direct3D device: the vertex layout, the texture coordinates each effect
// level reads, and where the frame's quad lies in the back buffer.
#pragma once

#include <cstdint>

// The vertex of every quad (a GPU input format: its offsets are fixed). x, y are pre-transformed
// back-buffer positions; rhw is always 1.
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float tex[8][2];
};
static_assert(sizeof(ScreenVertex) == 84);

// A vertex for the effect of `level` on a texW x texH texture: level 2 takes the four taps of the
// sharpened bilinear effect, level 3 the eight coordinate sets of the bicubic one; another level
// writes no texture coordinates.
ScreenVertex MakeScreenVertex(int32_t level, double texW, double texH, uint32_t colour, double x, double y, double z,
                              double u, double v);

// A vertex of a layer's tile, drawn without an effect: the fixed-function stage reads the tile's
// own texture position from the first coordinate set, whatever the effect level.
ScreenVertex MakeTileVertex(uint32_t colour, double x, double y, double u, double v);

// Where the frame's quad goes: the whole frame texture is mapped onto it, so that the game's
// pixels land on the drawing area.
struct QuadRect {
    double x0, y0, width, height;
};

struct FrameQuadInputs {
    bool fullScreen;                 // full screen or maximised full screen
    int32_t layout;                  // the full-screen layout, 0 to 3
    int32_t gameWidth, gameHeight;   // the main window's drawing size
    int32_t clientWidth, clientHeight;
    int32_t displayWidth, displayHeight;
    uint32_t textureWidth, textureHeight;
};

QuadRect FrameQuadRect(const FrameQuadInputs& in);

// The frame's four vertices for the effect of `level` on a texW x texH texture, in strip order
// (bottom-left, bottom-right, top-left, top-right), white, z 0, with the texture's edges just
// inside 0 and 1.
void BuildFrameQuad(const QuadRect& rect, int32_t level, double texW, double texH, ScreenVertex (&out)[4]);
