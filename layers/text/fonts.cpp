// The system's font list, the font slots, the glyph tables and the rasterising of one character
// into a slot's canvas through the font device.
#include "layers/text/fonts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/sjis.h"
#include "layers/text/font_device.h"

FontListType FontList;
int32_t g_CurrentFontSlot;
uint32_t g_FontSlotFont[kFontSlots];
uint8_t g_FontSlotOption[kFontSlots];
uint8_t g_FontSlotAntialias[kFontSlots];
int32_t g_FontSlotWidth[kFontSlots];
int32_t g_FontSlotHeight[kFontSlots];
uint32_t g_FontSlotBold[kFontSlots];
uint32_t g_FontSlotColorTop[kFontSlots];
uint32_t g_FontSlotColorBottom[kFontSlots];
GlyphCanvas g_GlyphCanvas[kFontSlots];
uint32_t NibbleInkTable[256];
uint8_t CoverageAlphaTable[32];
uint32_t GlyphRowBitsTable[kMaxGlyphSide + 1];

namespace {

// New slots draw 20 by 20 cells in white.
constexpr int32_t kDefaultCellSize = 20;
constexpr uint32_t kDefaultColour = 0xFFFFFF;
constexpr int32_t kWeightNormal = 400;
constexpr int32_t kWeightBold = 700;
constexpr int32_t kSupersampling = 4;  // the anti-aliased canvas is 4 x 4 pixels per cell pixel
// The proportional advance and extent: the ink's far edge in cell pixels plus this.
constexpr int32_t kInkMargin = 4;
// The pitch flags that RasterizeGlyph branches on: fixed, proportional, and 255 for undefined.
constexpr uint8_t kPitchFlagFixed = 0;
constexpr uint8_t kPitchFlagProportional = 1;
constexpr uint8_t kPitchFlagUndefined = 255;

// Tried in this order for every slot; the first face present is selected.
const char* const kDefaultFaces[] = {"ＭＳ ゴシック", "標準ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "標準明朝"};

// Whether the canvas keys have been reset; PrepareGlyphContext resets them itself if
// InitTextTables has not run.
bool g_GlyphKeysSet;

// The enumeration runs twice: first counting faces (fill false), then copying at most `capacity`
// of them.
struct EnumerationPass {
    bool fill;
    int32_t capacity;
};

void OnEnumFontFamily(void* context, const char* face, bool japanese, uint8_t pitch) {
    auto* pass = static_cast<EnumerationPass*>(context);
    if (!pass->fill) {
        ++FontList.count;
        return;
    }
    // Faces that appear between the two passes beyond the counted capacity are dropped; a failed
    // copy skips its face without taking an index.
    if (FontList.count >= pass->capacity) return;
    const size_t length = std::strlen(face);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) return;
    std::memcpy(copy, face, length + 1);
    const int32_t i = FontList.count++;
    FontList.names[i] = copy;
    // 0 marks a face listed for the Japanese script; IsFontNonJapanese returns this flag.
    FontList.scriptFlags[i] = japanese ? 0 : 1;
    // Default (0) and variable (2) pitch both count as proportional.
    switch (pitch & 3) {
    case kPitchFixed: FontList.pitchFlags[i] = kPitchFlagFixed; break;
    case kPitchUndefined: FontList.pitchFlags[i] = kPitchFlagUndefined; break;
    default: FontList.pitchFlags[i] = kPitchFlagProportional; break;
    }
}

void FreeFontList() {
    // `names` may be NULL, so each element is read only through the guard; the list ends zeroed.
    for (int32_t i = 0; i < FontList.count; ++i) std::free(FontList.names ? FontList.names[i] : nullptr);
    std::free(FontList.names);
    std::free(FontList.scriptFlags);
    std::free(FontList.pitchFlags);
    FontList = {};
}

int32_t FindFace(const char* name) {
    // A linear search for an exact byte match; the first index wins and -1 means absent.
    for (int32_t i = 0; i < FontList.count; ++i)
        if (std::strcmp(FontList.names[i], name) == 0) return i;
    return -1;
}

uint32_t DefaultFace() {
    for (const char* face : kDefaultFaces) {
        const int32_t i = FindFace(face);
        if (i >= 0) return static_cast<uint32_t>(i);
    }
    // When no default face is present, font 0 is used, which GetFontName turns into "" if the list
    // is empty.
    return 0;
}

// An out-of-range current slot is read as slot 0 rather than indexing past the arrays.
int Slot() { return (g_CurrentFontSlot >= 0 && g_CurrentFontSlot < kFontSlots) ? g_CurrentFontSlot : 0; }

int32_t PopCount4(uint32_t nibble) {
    return static_cast<int32_t>((nibble & 1) + ((nibble >> 1) & 1) + ((nibble >> 2) & 1) + ((nibble >> 3) & 1));
}

void ForgetCanvasKeys(GlyphCanvas* canvas) {
    // -1 matches no width RasterizeGlyph passes (it rejects negatives), so the next use remakes
    // the canvas; lastLength 0 empties the one-character cache.
    canvas->keyWidth = canvas->keyHeight = canvas->keyFontHeight = canvas->keyBold = canvas->keyFont = -1;
    canvas->lastLength = 0;
}

// The far edges of the canvas' ink: the largest column holding ink and the side less the first
// row holding ink, both 0 when there is none.
void ScanInk(const GlyphCanvas& canvas, int32_t* right, int32_t* fromTop) {
    // Rows are scanned right to left by byte; the first byte with ink in a row holds that row's
    // rightmost ink. Example: side 32, byte 1 = 0xF0, ink 0x0F, lowest bit 0, column 8 + 7 = 15;
    // first ink in row 5 gives fromTop 27.
    const int32_t rowBytes = canvas.side / 8;
    int32_t firstRow = -1, lastColumn = -1;
    for (int32_t y = 0; y < canvas.side; ++y) {
        const uint8_t* row = canvas.bits + static_cast<size_t>(y) * rowBytes;
        for (int32_t b = rowBytes - 1; b >= 0; --b) {
            const uint8_t ink = static_cast<uint8_t>(~row[b]);
            if (!ink) continue;
            if (firstRow < 0) firstRow = y;
            int32_t bit = 0;  // the lowest set bit is the rightmost ink pixel of the byte
            while (!(ink & (1u << bit))) ++bit;
            lastColumn = std::max(lastColumn, b * 8 + (7 - bit));
            break;
        }
    }
    *right = lastColumn < 0 ? 0 : lastColumn;
    *fromTop = firstRow < 0 ? 0 : canvas.side - firstRow;
}

}  // namespace

int32_t EnumerateSystemFonts() {
    FreeFontList();
    EnumerationPass pass{false, 0};
    g_FontDevice->EnumerateFaces(OnEnumFontFamily, &pass);
    const int32_t counted = FontList.count;
    // The count goes back to 0 because the fill pass uses it as the next free index.
    FontList.count = 0;
    if (counted > 0) {
        FontList.names = static_cast<char**>(std::calloc(static_cast<size_t>(counted), sizeof(char*)));
        FontList.scriptFlags = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(counted), 1));
        FontList.pitchFlags = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(counted), 1));
        if (FontList.names && FontList.scriptFlags && FontList.pitchFlags) {
            pass = {true, counted};
            g_FontDevice->EnumerateFaces(OnEnumFontFamily, &pass);
        } else {
            // After a failed allocation the list stays empty, and every slot falls back to font 0.
            FreeFontList();
        }
    }
    const uint32_t face = DefaultFace();
    // Every slot gets the default face, and InitTextTables then resets all slot styles, so earlier
    // settings are lost.
    for (uint32_t& font : g_FontSlotFont) font = face;
    g_CurrentFontSlot = 0;
    InitTextTables();
    return 0;
}

int32_t InitTextTables() {
    for (uint32_t b = 0; b < 256; ++b)
        NibbleInkTable[b] = static_cast<uint32_t>((4 - PopCount4(b >> 4)) << 8) | static_cast<uint32_t>(4 - PopCount4(b & 15));
    // Example: k = 8 gives 128, and 16 to 31 give 255.
    for (int k = 0; k < 32; ++k) CoverageAlphaTable[k] = static_cast<uint8_t>(k < 16 ? 16 * k : 255);
    // The canvas side for a cell width: a multiple of 32 bits, so rows are whole bytes, of at
    // least 4 * width + 32. Example: width 20 gives (112 & ~31) + 32 = 128.
    for (int s = 0; s <= kMaxGlyphSide; ++s) GlyphRowBitsTable[s] = ((4u * s + 32u) & ~31u) + 32u;
    for (int i = 0; i < kFontSlots; ++i) {
        g_FontSlotOption[i] = 0;
        g_FontSlotAntialias[i] = 1;
        g_FontSlotWidth[i] = kDefaultCellSize;
        g_FontSlotHeight[i] = kDefaultCellSize;
        g_FontSlotBold[i] = 0;
        g_FontSlotColorTop[i] = kDefaultColour;
        g_FontSlotColorBottom[i] = kDefaultColour;
        ForgetCanvasKeys(&g_GlyphCanvas[i]);
    }
    g_GlyphKeysSet = true;
    return 0;
}

void SetFontSlot(int32_t slot) {
    if (slot >= 0 && slot < kFontSlots) g_CurrentFontSlot = slot;
}

int32_t SelectFontIndex(uint32_t index) {
    // 1 on success; an index past the list leaves the slot unchanged and returns 0.
    if (index >= static_cast<uint32_t>(FontList.count)) return 0;
    g_FontSlotFont[Slot()] = index;
    return 1;
}

int32_t SelectFontByName(const char* name) {
    const int32_t i = FindFace(name);
    if (i < 0) return 0;
    g_FontSlotFont[Slot()] = static_cast<uint32_t>(i);
    return 1;
}

const char* GetSelectedFontName() { return GetFontName(g_FontSlotFont[Slot()]); }
uint32_t GetSelectedFontIndex() { return g_FontSlotFont[Slot()]; }

int32_t IsSelectedFontProportional() {
    const uint32_t i = g_FontSlotFont[Slot()];
    // Returns the pitch flag (0, 1 or 255), not a boolean; an index outside the list counts as
    // proportional.
    return i < static_cast<uint32_t>(FontList.count) ? FontList.pitchFlags[i] : kPitchFlagProportional;
}

const char* GetFontName(uint32_t index) {
    return index < static_cast<uint32_t>(FontList.count) ? FontList.names[index] : "";
}

int32_t IsFontNonJapanese(uint32_t index) {
    return index < static_cast<uint32_t>(FontList.count) ? FontList.scriptFlags[index] : 1;
}

int32_t GetFontCount() { return FontList.count; }

// Returns 0 when the slot's canvas matches every key and is reused, 1 when it was made anew, and
// -1 after a reported failure. Height is a key too, so a change of height alone remakes the
// canvas.
int32_t PrepareGlyphContext(int32_t width, int32_t height, int32_t bold, int32_t fontHeight, int32_t side) {
    if (!g_GlyphKeysSet) {
        for (GlyphCanvas& c : g_GlyphCanvas) ForgetCanvasKeys(&c);
        g_GlyphKeysSet = true;
    }
    const int slot = Slot();
    GlyphCanvas& canvas = g_GlyphCanvas[slot];
    const auto font = static_cast<int32_t>(g_FontSlotFont[slot]);
    if (canvas.bits && canvas.keyWidth == width && canvas.keyHeight == height && canvas.keyFontHeight == fontHeight &&
        canvas.keyBold == bold && canvas.keyFont == font)
        return 0;
    canvas.keyWidth = width;
    canvas.keyHeight = height;
    canvas.keyFontHeight = fontHeight;
    canvas.keyBold = bold;
    canvas.keyFont = font;
    canvas.lastLength = 0;
    // Cleared before MakeCanvas, because the device releases the slot's old canvas first.
    canvas.bits = nullptr;
    uint8_t* bits = nullptr;
    const int32_t made = g_FontDevice->MakeCanvas(slot, side, fontHeight, bold ? kWeightBold : kWeightNormal,
                                                  GetSelectedFontName(), &bits);
    if (made != kCanvasMade || !bits) {
        // Tried again at the next use rather than drawn from a canvas that is not there.
        ForgetCanvasKeys(&canvas);
        ReportErrorNoArgs(made == kCanvasFontFailed ? kErrFontNotCreated : kErrOutOfMemory, 1);
        return -1;
    }
    canvas.bits = bits;
    canvas.side = side;
    canvas.byteSize = static_cast<uint32_t>(side) * static_cast<uint32_t>(side) / 8;
    return 1;
}

int32_t RasterizeGlyph(const char* character, int32_t width, int32_t height, int32_t bold, int32_t antialias,
                       int32_t* advance, int32_t* extent) {
    *advance = 0;
    *extent = 0;
    // This check keeps the width inside GlyphRowBitsTable's kMaxGlyphSide + 1 entries.
    if (width < 0 || width > kMaxGlyphSide || !character) return 0;
    const auto side = static_cast<int32_t>(GlyphRowBitsTable[width]);
    // The one-bit canvas holds the glyph at the cell's width (its rows are stretched to the
    // cell's height by the blit); the anti-aliased one at four times that.
    const int32_t fontHeight = antialias == 1 ? kSupersampling * width : width;
    const int32_t prepared = PrepareGlyphContext(width, height, bold, fontHeight, side);
    if (prepared < 0) return 0;
    GlyphCanvas& canvas = g_GlyphCanvas[Slot()];
    const auto length = static_cast<int32_t>(SjisCharLength(character));
    // The cache is used only when the canvas was not remade and the same bytes were drawn last;
    // the canvas then still holds that glyph.
    if (prepared == 0 && canvas.lastLength == length && std::memcmp(canvas.lastChar, character, length) == 0) {
        *advance = canvas.lastAdvance;
        *extent = canvas.lastExtent;
        return 0;
    }
    // Whitened first because DrawCharacter draws over what the canvas holds; lastLength is zeroed
    // so the cache never pairs a new canvas with an old character.
    std::memset(canvas.bits, 0xFF, canvas.byteSize);
    canvas.lastLength = 0;
    g_FontDevice->DrawCharacter(Slot(), character, length);
    std::memcpy(canvas.lastChar, character, length);
    canvas.lastLength = length;

    // Example at width 20: fixed pitch gives 20 for a double-byte character and 10 for a single
    // one; proportional anti-aliased ink ending at column 59 gives min(20, 59 / 4 + 4) = 18.
    switch (IsSelectedFontProportional()) {
    case kPitchFlagFixed:
        *advance = length == 2 ? width : width / 2;
        *extent = height;
        break;
    case kPitchFlagUndefined:
        *advance = std::min(width, kInkMargin);
        *extent = std::min(height, kInkMargin);
        break;
    default: {
        int32_t right = 0, fromTop = 0;
        ScanInk(canvas, &right, &fromTop);
        const int32_t scale = antialias == 1 ? kSupersampling : 1;
        *advance = std::min(width, right / scale + kInkMargin);
        *extent = std::min(height, fromTop / scale + kInkMargin);
        break;
    }
    }
    canvas.lastAdvance = *advance;
    canvas.lastExtent = *extent;
    return 0;
}

int32_t DrawGlyph(const char* character, uint32_t colorTop, uint32_t colorBottom, int32_t width, int32_t height,
                  int32_t bold, int32_t antialias, int32_t edge, int32_t x, int32_t y, int32_t option,
                  NamedNode* layer) {
    int32_t advance = 0, extent = 0;
    RasterizeGlyph(character, width, height, bold, antialias, &advance, &extent);
    // Both blits receive the bottom colour before the top one.
    auto blit = antialias == 1 ? BlitGlyphAntialiased : BlitGlyph;
    if (edge <= 0) {
        blit(colorBottom, colorTop, width, height, x, y, option, layer);
        return advance;
    }
    // With an edge, the glyph is blitted nine times on a 3 by 3 grid, in this loop order. Example:
    // edge 2 at (10, 10) uses x 12, 10, 8 and y 8, 10, 12; the centre copy is the fifth.
    for (int32_t dx : {edge, 0, -edge})
        for (int32_t dy : {-edge, 0, edge}) blit(colorBottom, colorTop, width, height, x + dx, y + dy, option, layer);
    return advance;
}
