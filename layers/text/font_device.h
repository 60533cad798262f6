// The font seam: the system's font list and, per font slot, a canvas into which one character at a
// time is rasterised (GDI fonts, memory DCs and one-bit DIB sections on Windows). Everything else
// of the glyphs (the canvas' meaning, advances, blits) is portable code in layers/text/. The
// Windows build installs the Win32 device (layers/text/win32/); the native build the headless one
// (layers/text/headless/), a fake glyph source that tests can set up.
#pragma once

#include <cstdint>

// Pitch bits of an enumerated face, as LOGFONT's lfPitchAndFamily & 3 gives them.
enum FontPitchBits : uint8_t { kPitchDefault = 0, kPitchFixed = 1, kPitchVariable = 2, kPitchUndefined = 3 };

// MakeCanvas results.
enum FontCanvasResult : int32_t { kCanvasMade = 0, kCanvasFailed = 1, kCanvasFontFailed = 2 };

class FontDevice {
public:
    virtual ~FontDevice() = default;
    // Calls `found` once per face and character set the system lists, with the face name in
    // Shift-JIS, whether the face is listed for the Japanese script, and its pitch bits.
    virtual void EnumerateFaces(void (*found)(void* context, const char* face, bool japanese, uint8_t pitch),
                                void* context) = 0;
    // Makes (again) the canvas of font slot `slot` (0 to 7): a top-down square of `side` x `side`
    // pixels at one bit per pixel (bit 0 black, 1 white; rows of side / 8 bytes, most significant
    // bit first), and the slot's font of cell height `fontHeight` (0: the face's default size),
    // weight `weight` (400 or 700) and face `face` (Shift-JIS). The old canvas and font of the
    // slot are released first. kCanvasMade with *bits the canvas' side * side / 8 bytes, or the
    // failure (the slot then has no canvas).
    virtual int32_t MakeCanvas(int slot, int32_t side, int32_t fontHeight, int32_t weight, const char* face,
                               uint8_t** bits) = 0;
    // Draws the character (`length` 1 or 2 bytes of Shift-JIS) in black with its top-left at the
    // canvas' top-left, over what the canvas holds; the bits are up to date when it returns.
    virtual void DrawCharacter(int slot, const char* character, int length) = 0;
    // Releases every slot's font, canvas and DC (shutdown).
    virtual void ReleaseGdiObjects() = 0;
};

extern FontDevice* g_FontDevice;
