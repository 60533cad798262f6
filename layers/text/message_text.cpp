// The message-text record and its display: the typewriter clock, the click waits and the
// Japanese line-breaking rules.
#include "layers/text/message_text.h"

#include <cstdlib>
#include <cstring>

#include "display/window/input.h"
#include "engine/base/error_codes.h"
#include "engine/base/errors.h"
#include "engine/base/host.h"
#include "engine/base/named_tree.h"
#include "engine/base/sjis.h"
#include "engine/script/vm.h"
#include "layers/compose/composition.h"
#include "layers/layer_image.h"
#include "layers/text/fonts.h"

TextObject* g_TextObject;
int32_t g_TextKeys[kTextKeyCount];
uint32_t g_LastCharTime;
uint8_t g_ShowAllText;
char g_SharedTextBuffer[kSharedTextSize];

namespace {

constexpr int kCapacity = kTextObjectCapacity;
constexpr int32_t kDefaultCellSize = 20;
// Entries 0 and 1 advance on input ids 1 and 13, entry 4 fast-forwards on id 17, and the other
// entries answer to no key.
constexpr int32_t kDefaultTextKeys[kTextKeyCount] = {1, 13, kNoTextKey, kNoTextKey, 17, kNoTextKey, kNoTextKey, kNoTextKey};
constexpr int kFirstFastForwardKey = 4;
constexpr int32_t kMargin = 2;  // right and bottom margins of the page

// Characters that may still take the last cell of a full line, in the order they are tested.
const char* const kHangingPunctuation[] = {"ぁ", "ぃ", "ぅ", "ぇ", "ぉ", "ゃ", "ゅ", "ょ", "っ", "ァ", "ィ", "ゥ",
                                           "ェ", "ォ", "ャ", "ュ", "ョ", "ッ", "。", "、", "」", "』", "）"};
// Brackets that open the next line rather than close this one.
const char* const kLineStartBrackets[] = {"「", "『", "（"};
const char kExclamation[] = "！";
const char kQuestion[] = "？";

// Compares only the first two bytes, so `c` must have two readable bytes and each table entry is
// one two-byte character.
template <size_t N>
bool InTable(const char* const (&table)[N], const char* c) {
    for (const char* entry : table)
        if (entry[0] == c[0] && entry[1] == c[1]) return true;
    return false;
}
bool SameCharacter(const char* a, const char* b) { return a[0] == b[0] && a[1] == b[1]; }

LayerImage* ImageOf(NamedNode* node) { return node ? static_cast<LayerImage*>(node->payload) : nullptr; }

// Ids outside the key-state table read as 0, which counts as neither pressed nor held.
int64_t KeyState(int32_t id) { return (id >= 0 && id < kInputIds) ? g_KeyStates[id] : 0; }

bool AdvanceKeyWentDown() {
    for (int i = 0; i < kFirstFastForwardKey; ++i)
        if (KeyState(g_TextKeys[i]) == 1) return true;
    return false;
}
bool FastForwardKeyHeld() {
    for (int i = kFirstFastForwardKey; i < kTextKeyCount; ++i)
        if (KeyState(g_TextKeys[i]) > 0) return true;
    return false;
}

// Past a click wait: the display goes on with the op after it, on a fresh clock.
void PassClickWait(TextObject* t) {
    // The clock restarts so the next character's delay counts from the click, not from the
    // character before the wait.
    t->waitingForClick = 0;
    t->restartClock = 1;
    ++t->opIndex;
}

// The character of the current op (1 or 2 bytes at textPos) into the shared buffer; false when
// the text position stands past the text (after a page-full drop).
bool TakeCharacter(TextObject* t, int32_t length) {
    if (t->textPos < 0 || t->textPos + length > t->textLength) return false;
    // The zero after the character lets DrawGlyph read the buffer as a string.
    std::memcpy(g_SharedTextBuffer, t->text + t->textPos, static_cast<size_t>(length));
    g_SharedTextBuffer[length] = 0;
    return true;
}

// Draws the character in g_SharedTextBuffer with op `index`'s style at the pen and moves the pen.
void DrawAtPen(TextObject* t, int32_t index, NamedNode* target) {
    t->penX += DrawGlyph(g_SharedTextBuffer, t->colorsTop[index], t->colorsBottom[index], t->widths[index],
                         t->heights[index], t->bolds[index], t->antialias, 0, t->penX, t->penY, t->slotOption, target);
    PropagateDirtyToParents(target);
}

// A new line; true when the page is then full (for the following op's height `hn`).
bool NewLine(TextObject* t, int32_t h, int32_t hn, int32_t pageHeight) {
    // With penY 100, h 20, hn 20 and a page 144 high, penY becomes 120 and 120 + 20 + 2 = 142 <
    // 144, so the page is not yet full.
    t->penX = 0;
    t->penY += h;
    return t->penY + hn + kMargin >= pageHeight;
}

// Moving textPos to the end makes TakeCharacter fail for every later character op, so the rest of
// the page is consumed without drawing; -1 makes the caller skip this op.
int32_t DropRest(TextObject* t) {
    t->textPos = t->textLength;
    return -1;
}

}  // namespace

int32_t CreateTextObject() {
    FreeTextObject();
    std::memcpy(g_TextKeys, kDefaultTextKeys, sizeof g_TextKeys);
    g_LastCharTime = 0;
    g_ShowAllText = 0;
    // calloc zeroes every field, so the pen, the counts and targetLayer start at zero or null.
    auto* t = static_cast<TextObject*>(std::calloc(1, sizeof(TextObject)));
    if (!t) return 1;
    t->text = static_cast<char*>(std::malloc(kCapacity));
    t->ops = static_cast<uint8_t*>(std::malloc(kCapacity));
    t->widths = static_cast<int16_t*>(std::malloc(kCapacity * sizeof(int16_t)));
    t->heights = static_cast<int16_t*>(std::malloc(kCapacity * sizeof(int16_t)));
    t->delays = static_cast<int16_t*>(std::malloc(kCapacity * sizeof(int16_t)));
    t->colorsTop = static_cast<uint32_t*>(std::malloc(kCapacity * sizeof(uint32_t)));
    t->colorsBottom = static_cast<uint32_t*>(std::malloc(kCapacity * sizeof(uint32_t)));
    t->bolds = static_cast<uint8_t*>(std::malloc(kCapacity));
    // The record is published before the checks so FreeTextObject can free whichever arrays were
    // allocated; free of a null pointer does nothing.
    g_TextObject = t;
    if (!t->text || !t->ops || !t->widths || !t->heights || !t->delays || !t->colorsTop || !t->colorsBottom ||
        !t->bolds) {
        FreeTextObject();
        return 1;
    }
    t->endNewLine = 1;
    t->endNewPage = 1;
    t->endWait = 1;
    t->showMode = 1;
    t->charWidth = kDefaultCellSize;
    t->charHeight = kDefaultCellSize;
    t->colorTop = 0xFFFFFF;
    // A bottom colour of 0xFFFFFFFF draws each row in the top colour, with no gradient.
    t->colorBottom = 0xFFFFFFFFu;
    t->antialias = 1;
    t->restartClock = 1;
    // Set so ResetTextObject clears the arrays, which malloc left uninitialised.
    t->resetPending = 1;
    ResetTextObject();
    return 0;
}

void FreeTextObject() {
    TextObject* t = g_TextObject;
    if (!t) return;
    g_TextObject = nullptr;
    std::free(t->text);
    std::free(t->ops);
    std::free(t->widths);
    std::free(t->heights);
    std::free(t->delays);
    std::free(t->colorsTop);
    std::free(t->colorsBottom);
    std::free(t->bolds);
    std::free(t);
}

int32_t ResetTextObject() {
    TextObject* t = g_TextObject;
    // Does nothing unless resetPending is set, and clears that flag itself, so a second call
    // leaves the text in place.
    if (!t || !t->resetPending) return 0;
    t->resetPending = 0;
    t->textLength = 0;
    t->opCount = 0;
    t->textPos = 0;
    t->opIndex = 0;
    t->restartClock = 1;
    std::memset(t->text, 0, kCapacity);
    std::memset(t->ops, 0, kCapacity);
    std::memset(t->widths, 0, kCapacity * sizeof(int16_t));
    std::memset(t->heights, 0, kCapacity * sizeof(int16_t));
    std::memset(t->delays, 0, kCapacity * sizeof(int16_t));
    std::memset(t->colorsTop, 0, kCapacity * sizeof(uint32_t));
    std::memset(t->colorsBottom, 0, kCapacity * sizeof(uint32_t));
    std::memset(t->bolds, 0, kCapacity);
    return 0;
}

void AppendTextCharacters(const char* text, int32_t n, bool valueText) {
    TextObject* t = g_TextObject;
    if (!t) return;
    for (int32_t i = 0; i < n;) {
        // A lead byte in the last position is stored as a one-byte character.
        const int32_t length = (IsSjisLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < n) ? 2 : 1;
        // Room for the op and the ops' terminating zero, and for the bytes and the text's.
        if (t->opCount + 1 >= kCapacity || t->textLength + length >= kCapacity) break;
        char first = text[i];
        if (valueText && length == 1 && (static_cast<uint8_t>(first) < 0x20 || static_cast<uint8_t>(first) > 0x7E))
            first = ' ';
        t->text[t->textLength] = first;
        if (length == 2) t->text[t->textLength + 1] = text[i + 1];
        t->textLength += length;
        const int32_t k = t->opCount++;
        t->colorsTop[k] = t->colorTop;
        t->colorsBottom[k] = t->colorBottom;
        t->widths[k] = static_cast<int16_t>(t->charWidth);
        t->heights[k] = static_cast<int16_t>(t->charHeight);
        t->bolds[k] = t->bold;
        t->ops[k] = length == 2 ? '2' : '1';
        // One-byte characters wait half the delay, truncated: a charDelay of 51 gives 25 ms.
        t->delays[k] = static_cast<int16_t>(length == 2 ? t->charDelay : t->charDelay / 2);
        i += length;
    }
    // The terminators are written even when the loop stopped early for lack of room.
    t->text[t->textLength] = 0;
    t->ops[t->opCount] = 0;
}

void AppendTextOp(uint8_t op, bool recordSize) {
    TextObject* t = g_TextObject;
    // A full op array drops the op silently; without recordSize its width and height keep whatever
    // the entries held.
    if (!t || t->opCount + 1 >= kCapacity) return;
    const int32_t k = t->opCount++;
    t->ops[k] = op;
    if (recordSize) {
        t->widths[k] = static_cast<int16_t>(t->charWidth);
        t->heights[k] = static_cast<int16_t>(t->charHeight);
    }
    t->ops[t->opCount] = 0;
}

int32_t UpdateMessageText(ThreadContext* ctx) {
    TextObject* t = g_TextObject;
    if (!ctx || !ctx->waitingForText || !t) return 0;
    // Only show mode 1 displays step by step; any other mode goes straight on to the reset and
    // releases the thread in this same call.
    if (t->showMode == 1) {
        const bool fastForward = FastForwardKeyHeld();
        if (fastForward) {
            if (t->waitingForClick) PassClickWait(t);
            else g_ShowAllText = 1;
        }
        AdvanceMessageText();
        if (t->opCount > 0 && (AdvanceKeyWentDown() || FastForwardKeyHeld())) {
            // Read as "if": nothing would end a loop of it. The rest of the page then comes at
            // once in the next step.
            if (t->waitingForClick) PassClickWait(t);
            else if (t->opIndex < t->opCount) g_ShowAllText = 1;
        }
        if (t->opIndex < t->opCount) return 0;
        // Every op has run, so the text is marked to be cleared by the reset below; with no ops at
        // all nothing is marked.
        if (t->opIndex >= 1) t->resetPending = 1;
    }
    ResetTextObject();
    ctx->waitingForText = 0;
    return 0;
}

int32_t AdvanceMessageText() {
    TextObject* t = g_TextObject;
    if (!t || !t->targetLayer) return 0;
    NamedNode* target = t->targetLayer;
    bool drawn = false;
    while (t->opIndex < t->opCount) {
        // Each draw after the first propagates the dirty marks of the one before.
        if (drawn) PropagateDirtyToParents(target);
        if (t->restartClock) {
            t->restartClock = 0;
            g_LastCharTime = g_Host->TimeMs();
        }
        const int32_t index = t->opIndex;
        switch (t->ops[index]) {
        case '1':
        case '2': {
            // The character is not due yet; opIndex stays put and the same op is tried on the next
            // call.
            if (WaitCharDelay() != 0) return 0;
            // The rules drew the character themselves or dropped it, so only the op is consumed
            // here.
            if (ApplyLineBreakRules(target) != 0) {
                ++t->opIndex;
                break;
            }
            const int32_t length = t->ops[index] == '2' ? 2 : 1;
            // After a page-full drop nothing is taken, and the op is consumed without a draw.
            if (TakeCharacter(t, length)) {
                DrawAtPen(t, index, target);
                t->textPos += length;
                drawn = true;
            }
            ++t->opIndex;
            break;
        }
        case 'C':
            // opIndex stays on the 'C', so each later call stops here again until PassClickWait
            // moves past it; clearing g_ShowAllText ends fast display at the wait.
            t->waitingForClick = 1;
            g_ShowAllText = 0;
            return 0;
        case 'E':
            ++t->opIndex;
            break;
        case 'P':
        case 'p':
            // A new page clears the whole picture to zero bits and puts the pen back at the
            // top-left.
            if (LayerImage* image = ImageOf(target); image && image->pixels)
                std::memset(image->pixels, 0, static_cast<size_t>(image->width) * 4 * static_cast<size_t>(image->height));
            t->penX = 0;
            t->penY = 0;
            ++t->opIndex;
            drawn = true;
            PropagateDirtyToParents(target);
            break;
        case 'R':
        case 'r':
            t->penX = 0;
            // The line height is the one recorded with this op.
            t->penY += t->heights[index];
            ++t->opIndex;
            break;
        default:
            // An unknown op is reported and opIndex does not move, so each later call stops on the
            // same op.
            ReportErrorNoArgs(kErrBadTextOp, 1);
            return 0;
        }
    }
    g_ShowAllText = 0;
    return 0;
}

int32_t WaitCharDelay() {
    TextObject* t = g_TextObject;
    // There is no wait while all text is shown or before the first character (textPos 0).
    if (!t || g_ShowAllText || t->textPos <= 0) return 0;
    // Unsigned subtraction gives the right elapsed time even when the millisecond counter wraps.
    const uint32_t elapsed = g_Host->TimeMs() - g_LastCharTime;
    const auto delay = static_cast<uint32_t>(static_cast<int32_t>(t->delays[t->opIndex]));
    if (delay > elapsed) return -1;
    // Adding the delay rather than taking the current time carries any surplus forward: with a
    // delay of 30 and 75 ms elapsed, 45 ms remain, so a following 30 ms character is due at once.
    g_LastCharTime += delay;
    return 0;
}

int32_t ApplyLineBreakRules(NamedNode* target) {
    TextObject* t = g_TextObject;
    const LayerImage* image = ImageOf(target);
    if (!t || !image) return -1;
    const int32_t pageWidth = image->width, pageHeight = image->height;
    const int32_t index = t->opIndex;
    const int32_t x = t->penX, y = t->penY;
    const int32_t w = t->widths[index], h = t->heights[index];
    // hn is the next op's height, used to test whether a further line would still fit on the page.
    const int32_t hn = index + 1 < kCapacity ? t->heights[index + 1] : 0;

    // 1. The page is full already.
    if (y + hn + kMargin >= pageHeight) return DropRest(t);
    // 2. No room for this character.
    if (x + w + kMargin >= pageWidth) return NewLine(t, h, hn, pageHeight) ? DropRest(t) : 0;
    const bool twoBytes = t->ops[index] == '2';
    const char* c = t->text + t->textPos;
    const bool inText = t->textPos >= 0 && t->textPos + (twoBytes ? 2 : 1) <= t->textLength;
    // 3. The last cell: hanging punctuation is drawn in it, anything else opens a new line.
    if (x + 2 * w + kMargin >= pageWidth) {
        if (twoBytes && inText && InTable(kHangingPunctuation, c)) {
            TakeCharacter(t, 2);
            DrawAtPen(t, index, target);
            t->textPos += 2;
            return -1;
        }
        return NewLine(t, h, hn, pageHeight) ? DropRest(t) : 0;
    }
    // 4. Four cells or fewer left: ！？ stays together, an opening bracket goes to the next line.
    if (x + 4 * w + kMargin >= pageWidth) {
        if (!twoBytes || !inText) return 0;
        // A ！ directly followed by ？ is drawn as a pair with the ！ op's style, so the two never
        // split across lines.
        if (SameCharacter(c, kExclamation) && index + 1 < t->opCount && t->ops[index + 1] == '2' &&
            t->textPos + 4 <= t->textLength && SameCharacter(c + 2, kQuestion)) {
            for (int k = 0; k < 2; ++k) {
                TakeCharacter(t, 2);
                DrawAtPen(t, index, target);
                t->textPos += 2;
            }
            ++t->opIndex;  // the ？'s op; the caller skips the ！'s
            return -1;
        }
        if (InTable(kLineStartBrackets, c)) return NewLine(t, h, hn, pageHeight) ? DropRest(t) : 0;
        return 0;
    }
    // More than four cells remain, so the character is drawn at the pen.
    return 0;
}
