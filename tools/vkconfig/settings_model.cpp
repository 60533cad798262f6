/*
 * Translates between the bytes of vkcfg.dat and the Choices the dialog edits. ChoicesOfFile starts
 * from DefaultChoices and takes a word only when its value is one the engine accepts, so a bad
 * word shows the built-in value. StoreChoices writes the choices back into a copy of the bytes
 * read, which keeps every word it does not own as it was. BytesOfFile supplies those bytes,
 * zero-filled past the file's end.
 */
#include "tools/vkconfig/settings_model.h"

#include <cstring>

namespace vkconfig {
namespace {

// Little-endian word `index`; the caller keeps index below kSettingsWords, since there is no
// bounds check on the 128 bytes.
uint32_t Word(const SettingsBytes& b, uint32_t index) {
    const uint8_t* p = b.data() + index * 4;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void SetWord(SettingsBytes* b, uint32_t index, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*b)[index * 4 + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A binary word the engine takes only as 0 or 1.
void TakeBinary(bool* choice, uint32_t value) {
    // A value above 1 leaves the default in place, as the engine ignores it.
    if (value <= 1) *choice = value == 1;
}

}  // namespace

Choices DefaultChoices() {
    // Without a file the engine draws with the CPU and scales smoothly: the third mode.
    return Choices{kDrawCpuSmooth, kScaleFit, true, true, true, true, false, true, false, false};
}

// Copies at most kSettingsBytes; a null or empty input gives all zeros.
SettingsBytes BytesOfFile(const uint8_t* data, size_t size) {
    SettingsBytes b{};
    if (data && size) std::memcpy(b.data(), data, size < kSettingsBytes ? size : kSettingsBytes);
    return b;
}

Choices ChoicesOfFile(const uint8_t* data, size_t size, bool exists) {
    Choices c = DefaultChoices();
    // An existing but short or empty file reads its missing words as 0: an empty one gives GPU
    // bicubic, fit, MCI, no SSE, one worker and mode by aspect.
    if (!exists) return c;
    const SettingsBytes b = BytesOfFile(data, size);
    TakeBinary(&c.directShow, Word(b, kWordMoviePlayer));
    TakeBinary(&c.sse, Word(b, kWordSse));
    TakeBinary(&c.sse2, Word(b, kWordSse2));
    // Only 0 means one worker; any other value keeps the default of two.
    if (Word(b, kWordWorkers) == 0) c.twoWorkers = false;
    TakeBinary(&c.directDraw, Word(b, kWordDirectDraw));
    // Inverted: word 0 turns the choice on, 1 turns it off, anything else keeps the default.
    if (Word(b, kWordModeByAspect) <= 1) c.modeByAspect = Word(b, kWordModeByAspect) == 0;
    // Example: a word of 5 is above kScaleNone (3), so the default kScaleFit stays.
    if (Word(b, kWordFullScreenScaling) <= kScaleNone) c.fullScreenScaling = Word(b, kWordFullScreenScaling);
    if (Word(b, kWordDrawingMode) <= kDrawCpuNearest) c.drawingMode = Word(b, kWordDrawingMode);
    TakeBinary(&c.captionReport, Word(b, kWordCaptionReport));
    TakeBinary(&c.scriptsSetting, Word(b, kWordScriptsSetting));
    return c;
}

SettingsBytes StoreChoices(const Choices& c, SettingsBytes b) {
    SetWord(&b, kWordMoviePlayer, c.directShow ? 1 : 0);
    SetWord(&b, kWordSse, c.sse ? 1 : 0);
    SetWord(&b, kWordSse2, c.sse2 ? 1 : 0);
    SetWord(&b, kWordWorkers, c.twoWorkers ? 1 : 0);
    SetWord(&b, kWordDirectDraw, c.directDraw ? 1 : 0);
    SetWord(&b, kWordModeByAspect, c.modeByAspect ? 0 : 1);
    // Values out of range are stored as the built-in defaults rather than written as they are.
    SetWord(&b, kWordFullScreenScaling, c.fullScreenScaling <= kScaleNone ? c.fullScreenScaling : kScaleFit);
    SetWord(&b, kWordDrawingMode, c.drawingMode <= kDrawCpuNearest ? c.drawingMode : kDrawCpuSmooth);
    SetWord(&b, kWordCaptionReport, c.captionReport ? 1 : 0);
    SetWord(&b, kWordScriptsSetting, c.scriptsSetting ? 1 : 0);
    return b;
}

}  // namespace vkconfig
