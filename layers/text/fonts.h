// The system's font list, the eight font slots, the glyph tables and the glyph drawer.
#pragma once

#include <cstdint>

struct NamedNode;

constexpr int kFontSlots = 8;
constexpr int32_t kMaxGlyphSide = 256;  // cell width and height run from 0 to this

// Built once by EnumerateSystemFonts. A face is listed once per character set it supports.
struct FontListType {
    char** names;          // heap copies of the face names (Shift-JIS)
    int32_t count;
    uint8_t* scriptFlags;  // 0: listed for the Japanese script, 1: not
    uint8_t* pitchFlags;   // 1 variable or default pitch, 0 fixed pitch, 255 undefined
};
extern FontListType FontList;

// The slot that font calls and glyph rasterising use: 0 but while the font command (or the
// image command's text operation) runs.
extern int32_t g_CurrentFontSlot;
extern uint32_t g_FontSlotFont[kFontSlots];  // index into FontList
extern uint8_t g_FontSlotOption[kFontSlots];
extern uint8_t g_FontSlotAntialias[kFontSlots];
extern int32_t g_FontSlotWidth[kFontSlots];
extern int32_t g_FontSlotHeight[kFontSlots];
extern uint32_t g_FontSlotBold[kFontSlots];
extern uint32_t g_FontSlotColorTop[kFontSlots];
extern uint32_t g_FontSlotColorBottom[kFontSlots];

// The canvas of one slot, made through the font device on first use and again whenever its keys
// change; the last character rasterised into it with its advance and extent.
struct GlyphCanvas {
    uint8_t* bits;      // NULL while the slot has no canvas
    uint32_t byteSize;  // side * side / 8
    int32_t side;
    int32_t keyWidth, keyHeight, keyFontHeight, keyBold, keyFont;  // -1 before the first use
    char lastChar[2];
    int32_t lastLength;  // 0: no character cached
    int32_t lastAdvance, lastExtent;
};
extern GlyphCanvas g_GlyphCanvas[kFontSlots];

extern uint32_t NibbleInkTable[256];
extern uint8_t CoverageAlphaTable[32];
extern uint32_t GlyphRowBitsTable[kMaxGlyphSide + 1];

// Lists the system's fonts through the font device (a second call lists them again), selects the
// default face for every slot, makes slot 0 current and runs InitTextTables. Returns 0.
int32_t EnumerateSystemFonts();
// The glyph tables and every slot's defaults. Returns 0.
int32_t InitTextTables();

// The font list accessors; each acts on the current slot.
void SetFontSlot(int32_t slot);  // a slot outside 0..7 is not taken
int32_t SelectFontIndex(uint32_t index);    // 1, or 0 without change when index >= count
int32_t SelectFontByName(const char* name); // 1, or 0 without change when no face has the name
const char* GetSelectedFontName();          // "" when the list is empty
uint32_t GetSelectedFontIndex();
int32_t IsSelectedFontProportional();       // the pitch flag of the slot's face
const char* GetFontName(uint32_t index);    // "" past the list
int32_t IsFontNonJapanese(uint32_t index);
int32_t GetFontCount();

// 1 when the current slot's canvas was made again, 0 unchanged, -1 failed (reported).
int32_t PrepareGlyphContext(int32_t width, int32_t height, int32_t bold, int32_t fontHeight, int32_t side);
// Rasterises one Shift-JIS character (one byte, or two after a lead byte) into the current slot's
// canvas; its advance and extent in cell pixels. Returns 0.
int32_t RasterizeGlyph(const char* character, int32_t width, int32_t height, int32_t bold, int32_t antialias,
                       int32_t* advance, int32_t* extent);
// Rasterises the character and blits it into the layer's picture with its cell's top-left at
// (x, y), once, or nine times around (x, y) for an edge e > 0. Returns the advance.
int32_t DrawGlyph(const char* character, uint32_t colorTop, uint32_t colorBottom, int32_t width, int32_t height,
                  int32_t bold, int32_t antialias, int32_t edge, int32_t x, int32_t y, int32_t option,
                  NamedNode* layer);
// The blits of the current slot's canvas into a layer's picture: the 4x supersampled canvas by
// coverage, and the one-bit canvas.
void BlitGlyphAntialiased(uint32_t colorBottom, uint32_t colorTop, int32_t width, int32_t height, int32_t x,
                          int32_t y, int32_t option, NamedNode* layer);
void BlitGlyph(uint32_t colorBottom, uint32_t colorTop, int32_t width, int32_t height, int32_t x, int32_t y,
               int32_t option, NamedNode* layer);
