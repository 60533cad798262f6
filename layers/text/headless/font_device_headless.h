// The font device of the native build: a fake glyph source. Its faces and its glyph drawing are
// fields that tests set; it counts what it was asked to draw.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "layers/text/font_device.h"

class HeadlessFontDevice final : public FontDevice {
public:
    struct Face {
        std::string name;  // Shift-JIS
        bool japanese;
        uint8_t pitch;  // FontPitchBits
    };
    // Inks the character into a canvas of side x side one-bit pixels (0 bits are ink) for a font
    // of `fontHeight`.
    using GlyphSource = std::function<void(const std::string& character, int32_t fontHeight, uint8_t* bits, int32_t side)>;

    HeadlessFontDevice();
    void EnumerateFaces(void (*found)(void* context, const char* face, bool japanese, uint8_t pitch),
                        void* context) override;
    int32_t MakeCanvas(int slot, int32_t side, int32_t fontHeight, int32_t weight, const char* face,
                       uint8_t** bits) override;
    void DrawCharacter(int slot, const char* character, int length) override;
    void ReleaseGdiObjects() override;

    // Back to the default faces and glyphs, no failures, nothing counted.
    void Reset();
    // The default glyph: a two-byte character inks a fontHeight square, a one-byte one the left
    // half of it, a space nothing.
    static void BoxGlyph(const std::string& character, int32_t fontHeight, uint8_t* bits, int32_t side);
    // Inks the pixel (x, y) of a canvas.
    static void Ink(uint8_t* bits, int32_t side, int32_t x, int32_t y);

    std::vector<Face> faces;
    GlyphSource glyph;
    int32_t failCanvas = 0;  // the next MakeCanvas answers this (a FontCanvasResult)
    std::vector<std::string> drawn;  // every character drawn, in order
    int canvasesMade = 0;
    struct Canvas {
        std::vector<uint8_t> bits;
        int32_t side = 0, fontHeight = 0, weight = 0;
        std::string face;
    } canvases[8];
};

extern HeadlessFontDevice g_HeadlessFontDevice;
