// No GDI in the native build: glyphs come from a fake source that tests can replace.
#include "layers/text/headless/font_device_headless.h"

#include <algorithm>

#include "engine/base/headless/headless_host.h"

// The one fake device of the native build; g_FontDevice is set to it, so code that calls through
// the FontDevice interface gets the fake.
HeadlessFontDevice g_HeadlessFontDevice;
FontDevice* g_FontDevice = &g_HeadlessFontDevice;

HeadlessFontDevice::HeadlessFontDevice() { Reset(); }

void HeadlessFontDevice::Reset() {
    faces = {{"ＭＳ ゴシック", true, kPitchFixed}, {"ＭＳ Ｐゴシック", true, kPitchVariable}, {"Arial", false, kPitchVariable}};
    glyph = BoxGlyph;
    failCanvas = 0;
    drawn.clear();
    canvasesMade = 0;
}

void HeadlessFontDevice::EnumerateFaces(void (*found)(void*, const char*, bool, uint8_t), void* context) {
    for (const Face& f : faces) found(context, f.name.c_str(), f.japanese, f.pitch);
}

int32_t HeadlessFontDevice::MakeCanvas(int slot, int32_t side, int32_t fontHeight, int32_t weight, const char* face,
                                       uint8_t** bits) {
    // slot & 7 keeps the index inside the eight canvases, e.g. slot 9 uses canvas 1. The canvas is
    // emptied first, so after a failed call DrawCharacter finds no bits and inks nothing.
    Canvas& c = canvases[slot & 7];
    c = Canvas{};
    *bits = nullptr;
    // A failure value set by a test is returned as it is, without counting a canvas.
    if (failCanvas != kCanvasMade) return failCanvas;
    ++canvasesMade;
    // Every bit starts at 1 because 0 bits are ink; a side of 64 gives 64 * 64 / 8 = 512 bytes.
    c.bits.assign(static_cast<size_t>(side) * side / 8, 0xFF);
    c.side = side;
    c.fontHeight = fontHeight;
    c.weight = weight;
    c.face = face;
    *bits = c.bits.data();
    return kCanvasMade;
}

void HeadlessFontDevice::DrawCharacter(int slot, const char* character, int length) {
    // The character is copied by its length, so a two-byte character needs no terminating zero.
    const std::string ch(character, static_cast<size_t>(length));
    drawn.push_back(ch);
    Canvas& c = canvases[slot & 7];
    if (glyph && !c.bits.empty()) glyph(ch, c.fontHeight, c.bits.data(), c.side);
}

// Only recorded: the canvases stay valid for the tests that run after a shutdown.
void HeadlessFontDevice::ReleaseGdiObjects() { RecordHeadlessCall("ReleaseGdiObjects"); }

void HeadlessFontDevice::Ink(uint8_t* bits, int32_t side, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= side || y >= side) return;
    // Rows are side / 8 bytes, and bit 7 is a byte's leftmost pixel: x = 10 clears mask 0x20 in
    // byte 1 of the row.
    bits[static_cast<size_t>(y) * (side / 8) + x / 8] &= static_cast<uint8_t>(~(0x80u >> (x % 8)));
}

void HeadlessFontDevice::BoxGlyph(const std::string& character, int32_t fontHeight, uint8_t* bits, int32_t side) {
    if (character == " ") return;
    // Clamped to the side so the box stays in the canvas; with fontHeight 24 and side 32, a
    // two-byte character inks 24 x 24 and a one-byte one 12 x 24.
    const int32_t size = std::min(fontHeight, side);
    const int32_t width = character.size() == 2 ? size : size / 2;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < width; ++x) Ink(bits, side, x, y);
}
