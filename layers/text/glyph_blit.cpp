// The two blits of a slot's canvas into a layer's picture: the 4x supersampled canvas by
// coverage, and the one-bit canvas, both with a vertical colour gradient.
#include <cstdint>

#include "engine/base/named_tree.h"
#include "layers/compose/composition.h"
#include "layers/layer_image.h"
#include "layers/text/fonts.h"

namespace {

constexpr uint32_t kNoBottomColour = 0xFFFFFFFFu;
constexpr uint32_t kOpaque = 0xFF000000u;

struct Cell {
    LayerImage* image;
    const GlyphCanvas* canvas;
    uint32_t rowBytes;
};

// The cell's picture and canvas, or false when nothing is drawn: no picture or canvas, an empty
// cell, or a cell not wholly inside the picture. The picture is marked as having alpha.
bool PrepareCell(int32_t w, int32_t h, int32_t x, int32_t y, NamedNode* layer, Cell* cell) {
    auto* image = layer ? static_cast<LayerImage*>(layer->payload) : nullptr;
    if (!image) return false;
    image->hasAlpha = 1;
    const int slot = (g_CurrentFontSlot >= 0 && g_CurrentFontSlot < kFontSlots) ? g_CurrentFontSlot : 0;
    const GlyphCanvas& canvas = g_GlyphCanvas[slot];
    if (!image->pixels || !canvas.bits || w <= 0 || h <= 0) return false;
    if (x < 0 || y < 0 || int64_t{x} + w - 1 >= image->width || int64_t{y} + h - 1 >= image->height) return false;
    *cell = {image, &canvas, static_cast<uint32_t>(canvas.side) / 8};
    return true;
}

// Colour of cell row r: each channel from top to bottom, truncated toward zero; one row, or a
// bottom colour of -1, is the top colour throughout.
uint32_t RowColour(uint32_t top, uint32_t bottom, int32_t r, int32_t h) {
    if (bottom == kNoBottomColour || h <= 1) return top & 0xFFFFFF;
    uint32_t colour = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t t = static_cast<int32_t>((top >> shift) & 0xFF);
        const int32_t b = static_cast<int32_t>((bottom >> shift) & 0xFF);
        colour |= static_cast<uint32_t>(t + (b - t) * r / (h - 1)) << shift;
    }
    return colour;
}

// The canvas row that cell row r reads: with step (100 h) / w, row (scale * 100 r) / step, scale 4
// for the anti-aliased canvas and 1 for the one-bit one. A step of 0 (a cell much wider than high)
// takes the unrounded ratio instead of dividing by it.
int64_t SourceRow(int32_t r, int32_t w, int32_t h, int32_t scale) {
    const int64_t step = (100 * int64_t{h}) / w;
    if (step == 0) return int64_t{scale} * r * w / h;
    return int64_t{scale} * 100 * r / step;
}

void Finish(NamedNode* layer) { PropagateDirtyToParents(layer); }

}  // namespace

void BlitGlyphAntialiased(uint32_t colorBottom, uint32_t colorTop, int32_t width, int32_t height, int32_t x,
                          int32_t y, int32_t option, NamedNode* layer) {
    Cell cell{};
    if (!PrepareCell(width, height, x, y, layer, &cell)) return;
    const uint8_t* bits = cell.canvas->bits;
    for (int32_t r = 0; r < height; ++r) {
        const int64_t offset = SourceRow(r, width, height, 4) * cell.rowBytes;
        // The four canvas rows of the cell row must lie in the canvas.
        if (offset + 4 * int64_t{cell.rowBytes} > cell.canvas->byteSize) continue;
        const uint8_t* rows[4];
        for (int k = 0; k < 4; ++k) rows[k] = bits + offset + k * cell.rowBytes;
        const uint32_t colour = RowColour(colorTop, colorBottom, r, height);
        uint32_t* out = cell.image->pixels + static_cast<int64_t>(y + r) * cell.image->width + x;
        for (int32_t c = 0; c < width; ++c) {
            const int32_t byte = c / 2;
            const uint32_t coverage = NibbleInkTable[rows[0][byte]] + NibbleInkTable[rows[1][byte]] +
                                      NibbleInkTable[rows[2][byte]] + NibbleInkTable[rows[3][byte]];
            const uint32_t a = CoverageAlphaTable[(c % 2 == 0 ? coverage >> 8 : coverage) & 0x1F];
            if (option == 0) {
                out[c] = colour | (a << 24);
                continue;
            }
            const uint32_t d = out[c];
            const uint32_t alpha = d >> 24;
            const uint32_t newAlpha = alpha + a - ((alpha * (a + 1)) >> 8);
            uint32_t mixed = newAlpha << 24;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int32_t dc = static_cast<int32_t>((d >> shift) & 0xFF);
                const int32_t sc = static_cast<int32_t>((colour >> shift) & 0xFF);
                const int32_t v = dc + (sc - dc) * static_cast<int32_t>(a + 1) / static_cast<int32_t>(newAlpha + 1);
                mixed |= (static_cast<uint32_t>(v) & 0xFF) << shift;
            }
            out[c] = mixed;
        }
    }
    Finish(layer);
}

void BlitGlyph(uint32_t colorBottom, uint32_t colorTop, int32_t width, int32_t height, int32_t x, int32_t y,
               int32_t option, NamedNode* layer) {
    Cell cell{};
    if (!PrepareCell(width, height, x, y, layer, &cell)) return;
    const uint8_t* bits = cell.canvas->bits;
    for (int32_t r = 0; r < height; ++r) {
        const int64_t offset = SourceRow(r, width, height, 1) * cell.rowBytes;
        if (offset + int64_t{cell.rowBytes} > cell.canvas->byteSize) continue;
        const uint8_t* row = bits + offset;
        const uint32_t colour = RowColour(colorTop, colorBottom, r, height) | kOpaque;
        uint32_t* out = cell.image->pixels + static_cast<int64_t>(y + r) * cell.image->width + x;
        for (int32_t c = 0; c < width; ++c) {
            const bool ink = !((row[c / 8] >> (7 - c % 8)) & 1);
            if (ink) out[c] = colour;
            else if (option == 0) out[c] = kOpaque;
        }
    }
    Finish(layer);
}
