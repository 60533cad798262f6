/*
 * Builds the pre-transformed vertices of screen quads and decides where the frame's quad lies in
 * the back buffer. FrameQuadRect picks a rectangle from the window or display size and the
 * full-screen layout. BuildFrameQuad turns it into four vertices through MakeScreenVertex, which
 * adds the extra texture coordinates the effect of each level samples, offset by whole texels.
 * Tile vertices come from MakeTileVertex and fill only the first coordinate set.
 */
#include "display/present/frame_quad.h"

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
// The texture's edges, kept just inside it (single precision as the vertices hold them).
constexpr float kEdgeLow = -0.00001f, kEdgeHigh = 0.99999f;

// Writes coordinate set k, narrowing both values to the float the vertex holds.
void SetTap(ScreenVertex* v, int k, double u, double v2) {
    v->tex[k][0] = static_cast<float>(u);
    v->tex[k][1] = static_cast<float>(v2);
}

}  // namespace

ScreenVertex MakeScreenVertex(int32_t level, double texW, double texH, uint32_t colour, double x, double y, double z,
                              double u, double v) {
    ScreenVertex out{};
    out.x = static_cast<float>(x);
    out.y = static_cast<float>(y);
    out.z = static_cast<float>(z);
    out.rhw = 1.0f;
    out.diffuse = colour;
    // One texel in texture coordinates; e.g. texW 256 gives du = 0.00390625.
    const double du = 1.0 / texW, dv = 1.0 / texH;
    // Level 2 taps the pixel and its right, lower and lower-right neighbours, a 2 x 2 block
    // starting at (u, v).
    if (level == 2) {
        SetTap(&out, 0, u, v);
        SetTap(&out, 1, u + du, v);
        SetTap(&out, 2, u, v + dv);
        SetTap(&out, 3, u + du, v + dv);
    } else if (level == 3) {
        // With j - 1 running from -1 to 2, the eight sets cover rows v - dv to v + 2dv in two
        // columns, four taps each.
        for (int j = 0; j < 4; ++j) {
            SetTap(&out, j, u - du, v + (j - 1) * dv);  // the column left of the pixel
            SetTap(&out, 4 + j, u, v + (j - 1) * dv);   // its own column
        }
    }
    return out;
}

// z stays 0 from the value initialisation; only coordinate set 0 is written, whatever level is in
// use.
ScreenVertex MakeTileVertex(uint32_t colour, double x, double y, double u, double v) {
    ScreenVertex out{};
    out.x = static_cast<float>(x);
    out.y = static_cast<float>(y);
    out.rhw = 1.0f;
    out.diffuse = colour;
    SetTap(&out, 0, u, v);
    return out;
}

// The rectangle covers the whole texture, so the game's part lands on the drawing area. Windowed
// example: client 800x600, game 640x480, texture 1024x512 give width 800 * 1024 / 640 = 1280 and
// height 600 * 512 / 480 = 640, so the 640 game columns of the texture span 1280 * 640 / 1024 =
// 800 pixels.
QuadRect FrameQuadRect(const FrameQuadInputs& in) {
    const double texW = in.textureWidth, texH = in.textureHeight;
    const double gameW = in.gameWidth, gameH = in.gameHeight;
    const double dw = in.displayWidth, dh = in.displayHeight;
    // A zero or negative game size returns an empty rectangle before any division by it.
    if (in.gameWidth <= 0 || in.gameHeight <= 0) return {0, 0, 0, 0};
    if (!in.fullScreen) return {0, 0, in.clientWidth * texW / gameW, in.clientHeight * texH / gameH};
    switch (in.layout) {
        case 1:  // fit to the width, centred vertically
            // The centring offset is computed in integers, so the scaled height truncates; e.g.
            // display 1920x1080 and game 640x480 give 480 * 1920 / 640 = 1440 and y0 = (1080 -
            // 1440) * 0.5 = -180, above the top.
            return {0, (in.displayHeight - in.gameHeight * in.displayWidth / in.gameWidth) * 0.5, texW * dw / gameW,
                    texH * dw / gameW};
        case 2:  // fit to the height, centred horizontally
            return {(in.displayWidth - in.gameWidth * in.displayHeight / in.gameHeight) * 0.5, 0, texW * dh / gameH,
                    texH * dh / gameH};
        case 3:  // fill both axes
            return {0, 0, dw * texW / gameW, dh * texH / gameH};
        default:  // unscaled, centred
            // The texture keeps its own size, so one game pixel is one back-buffer pixel, and the
            // game area is centred.
            return {(dw - gameW) * 0.5, (dh - gameH) * 0.5, texW, texH};
    }
}

void BuildFrameQuad(const QuadRect& r, int32_t level, double texW, double texH, ScreenVertex (&out)[4]) {
    const double a = kEdgeLow, b = kEdgeHigh;
    // y0 + height is the lower edge in back-buffer coordinates, which is why it takes the high v.
    out[0] = MakeScreenVertex(level, texW, texH, kOpaqueWhite, r.x0, r.y0 + r.height, 0, a, b);
    out[1] = MakeScreenVertex(level, texW, texH, kOpaqueWhite, r.x0 + r.width, r.y0 + r.height, 0, b, b);
    out[2] = MakeScreenVertex(level, texW, texH, kOpaqueWhite, r.x0, r.y0, 0, a, a);
    out[3] = MakeScreenVertex(level, texW, texH, kOpaqueWhite, r.x0 + r.width, r.y0, 0, b, a);
}
