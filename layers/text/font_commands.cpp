// The font command (21) and the font query (22).
#include <cstdint>

#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/script/arg_access.h"
#include "engine/script/command_ids.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/variables.h"
#include "layers/layer_commands.h"
#include "layers/text/fonts.h"
#include "layers/text/message_text.h"

namespace {

// Colours are 24-bit, 0 to 0xFFFFFF; cell sides share the glyph canvas' limit.
constexpr int64_t kMaxColour = 0xFFFFFF;
constexpr int64_t kMaxCell = kMaxGlyphSide;

// The assignment operator the script wrote for this argument, looked up by the argument's
// position.
uint32_t OpOf(uint32_t id) { return g_ArgAssignOp[ArgPos(id)]; }

// The values that the operators start from: the text object's, that is slot 0's, whatever the
// slot (slot 0's own arrays only while there is no text object).
struct Style {
    int64_t antialias, colorTop, colorBottom, option, width, height, bold;
};
Style CurrentStyle() {
    if (const TextObject* t = g_TextObject) {
        return {t->antialias, static_cast<int32_t>(t->colorTop), static_cast<int32_t>(t->colorBottom),
                t->slotOption, t->charWidth, t->charHeight, t->bold};
    }
    return {g_FontSlotAntialias[0], static_cast<int32_t>(g_FontSlotColorTop[0]),
            static_cast<int32_t>(g_FontSlotColorBottom[0]), g_FontSlotOption[0], g_FontSlotWidth[0],
            g_FontSlotHeight[0], g_FontSlotBold[0]};
}

// Font number n (1 to the list's count), else reported (fatal) and false.
bool CheckFontNumber(uint8_t slot, uint32_t id, int64_t n) {
    // Example: with 5 fonts, n = 6 reports too large with 6 and 5; n = 0 reports below the minimum
    // of 1.
    const char* command = CommandNameTable[slot];
    const char* argument = ArgumentNameTable[slot][id];
    if (n < 1) {
        ReportErrorAtLine(kErrArgBelowMinimum, 1, command, argument, static_cast<long long>(n), 1);
        return false;
    }
    if (n > GetFontCount()) {
        ReportErrorAtLine(kErrFontNumberTooLarge, 1, command, argument, static_cast<long long>(n), GetFontCount());
        return false;
    }
    return true;
}

// Argument `id` combined with `old` by its operator (the operators clamped to 0..max) into the
// slot's field and, for slot 0, the text object's.
template <class S, class T>
void SetField(uint32_t id, int64_t old, int64_t max, S* slotField, T* textField) {
    // An absent argument leaves both fields as they are. Example: option (max 1) given 5 stores 1.
    if (!HasArg(id)) return;
    const int64_t v = ApplyAssignOpClamped(OpOf(id), old, ArgInt(id), 0, max);
    *slotField = static_cast<S>(v);
    if (textField) *textField = static_cast<T>(v);
}

int32_t Fail() {
    // The slot is reset on failure too, so the next command does not inherit a half-done slot
    // selection.
    g_CurrentFontSlot = 0;
    return -1;
}

}  // namespace

int32_t CmdSetFontParameters() {
    if (DecodeCommandArgs(kCmdSetfont) != 0) return Fail();
    TextObject* t = g_TextObject;
    // Taken once, before any change, so every operator starts from the values held before the
    // command; for slot 3 that is still slot 0's or the text object's value, not slot 3's.
    const Style old = CurrentStyle();

    if (HasArg(kArgSetfontSlot)) {
        const int64_t slot = ArgInt(kArgSetfontSlot);
        // Slots are 0 to kFontSlots - 1, and the report gives that range.
        if (slot < 0 || slot >= kFontSlots) {
            ReportErrorAtLine(kErrArgOutOfRange, 1, CommandNameTable[kCmdSetfont],
                              ArgumentNameTable[kCmdSetfont][kArgSetfontSlot], static_cast<long long>(slot), 0,
                              kFontSlots - 1);
            return Fail();
        }
        g_CurrentFontSlot = static_cast<int32_t>(slot);
    }
    const int s = g_CurrentFontSlot;
    // Only slot 0 is mirrored into the live text object, so the text shown picks up the change.
    const bool mirrored = s == 0 && t;

    if (HasArg(kArgSetfontFont)) {
        const int64_t n = ArgInt(kArgSetfontFont);
        if (!CheckFontNumber(kCmdSetfont, kArgSetfontFont, n)) return Fail();
        // Script font numbers are 1-based; slots store the 0-based list index.
        g_FontSlotFont[s] = static_cast<uint32_t>(n - 1);
    }
    // Applied after the number, so a face given by name wins when both are given; an unknown name
    // leaves the slot's font unchanged.
    if (HasArg(kArgSetfontFace)) SelectFontByName(ArgString(kArgSetfontFace));
    if (HasArg(kArgSetfontAntialias)) {
        // Antialias is neither clamped nor run through an operator, only truncated to a byte.
        const auto v = static_cast<uint8_t>(ArgInt(kArgSetfontAntialias));
        g_FontSlotAntialias[s] = v;
        if (mirrored) t->antialias = v;
    }
    SetField(kArgSetfontTopColour, old.colorTop, kMaxColour, &g_FontSlotColorTop[s], mirrored ? &t->colorTop : nullptr);
    SetField(kArgSetfontBottomColour, old.colorBottom, kMaxColour, &g_FontSlotColorBottom[s],
             mirrored ? &t->colorBottom : nullptr);
    SetField(kArgSetfontOption, old.option, 1, &g_FontSlotOption[s], mirrored ? &t->slotOption : nullptr);
    SetField(kArgSetfontWidth, old.width, kMaxCell, &g_FontSlotWidth[s], mirrored ? &t->charWidth : nullptr);
    SetField(kArgSetfontHeight, old.height, kMaxCell, &g_FontSlotHeight[s], mirrored ? &t->charHeight : nullptr);
    SetField(kArgSetfontBold, old.bold, 1, &g_FontSlotBold[s], mirrored ? &t->bold : nullptr);
    // The slot selection lasts for this command only.
    g_CurrentFontSlot = 0;
    return 0;
}

int32_t CmdQueryFontParameters() {
    if (DecodeCommandArgs(kCmdQueryfont) != 0) return -1;
    const ArgVariable out = ArgRef(kArgQueryfontOut);
    // Without a font argument, n is the current slot's selected font, made 1-based; it is checked
    // only when given.
    const int64_t n = HasArg(kArgQueryfontFont) ? ArgInt(kArgQueryfontFont) : int64_t{GetSelectedFontIndex()} + 1;
    if (HasArg(kArgQueryfontFont) && !CheckFontNumber(kCmdQueryfont, kArgQueryfontFont, n)) return -1;
    const Style style = CurrentStyle();
    // These arguments count only when set to 1.
    auto flag = [](uint32_t id) { return HasArg(id) && ArgInt(id) == 1; };

    int64_t value = 0;
    // Only the first argument present in this order is answered, and one value is written to the
    // output.
    if (HasArg(kArgQueryfontAntialias)) value = style.antialias;
    else if (HasArg(kArgQueryfontTopColour)) value = style.colorTop;
    else if (HasArg(kArgQueryfontBottomColour)) value = style.colorBottom;
    else if (HasArg(kArgQueryfontOption)) value = style.option;
    else if (HasArg(kArgQueryfontWidth)) value = style.width;
    else if (HasArg(kArgQueryfontHeight)) value = style.height;
    else if (HasArg(kArgQueryfontBold)) value = style.bold;
    else if (flag(kArgQueryfontCount)) value = GetFontCount();
    else if (HasArg(kArgQueryfontSlot)) value = 0;
    else if (HasArg(kArgQueryfontAdvance) || HasArg(kArgQueryfontExtent)) {
        const char* text = ArgString(kArgQueryfontText);
        int32_t advance = 0, extent = 0;
        // An empty text skips rasterising and writes 0; otherwise only its first character is
        // measured, with the slot 0 or text object style.
        if (text[0])
            RasterizeGlyph(text, static_cast<int32_t>(style.width), static_cast<int32_t>(style.height),
                           static_cast<int32_t>(style.bold), static_cast<int32_t>(style.antialias), &advance, &extent);
        value = HasArg(kArgQueryfontAdvance) ? advance : extent;
    } else if (flag(kArgQueryfontFace)) {
        // Checked again here, since a defaulted n was not checked above; the face is a string, so
        // no integer is written.
        if (!CheckFontNumber(kCmdQueryfont, kArgQueryfontFont, n)) return -1;
        SetStringElement(out.number, out.index, GetFontName(static_cast<uint32_t>(n - 1)));
        return 0;
    } else if (flag(kArgQueryfontNonjapanese)) {
        if (!CheckFontNumber(kCmdQueryfont, kArgQueryfontFont, n)) return -1;
        value = IsFontNonJapanese(static_cast<uint32_t>(n - 1));
    }
    // With no query argument present, 0 is written.
    SetIntElement(out.number, out.index, value);
    return 0;
}
