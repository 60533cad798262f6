// The engine's message-text record.
#pragma once

#include <cstdint>

struct NamedNode;
struct ThreadContext;

constexpr int kTextObjectCapacity = 8192;  // bytes of text and ops, the zero included

struct TextObject {
    NamedNode* targetLayer;
    int32_t charDelay;
    uint32_t endNewLine;
    uint32_t endNewPage;
    uint32_t endWait;
    int32_t penX, penY;
    uint8_t showMode;
    int32_t charWidth, charHeight;
    uint32_t colorTop, colorBottom;
    uint8_t bold;
    uint8_t slotOption;
    uint8_t antialias;
    uint8_t waitingForClick;
    uint8_t resetPending;
    uint8_t restartClock;
    char* text;          // kTextObjectCapacity bytes
    uint8_t* ops;        // kTextObjectCapacity bytes, one op per character or control
    int16_t* widths;
    int16_t* heights;
    int16_t* delays;
    uint32_t* colorsTop;
    uint32_t* colorsBottom;
    uint8_t* bolds;
    int32_t textLength;
    int32_t opCount;
    int32_t textPos;
    int32_t opIndex;
};

extern TextObject* g_TextObject;  // NULL until the record is created at start-up

constexpr int kTextKeyCount = 8;
constexpr int32_t kNoTextKey = 1023;  // an input id that no key produces
// Input ids of the key-state table: entries 0-3 advance (on the frame they go down), entries 4-7
// fast-forward (while held).
extern int32_t g_TextKeys[kTextKeyCount];
extern uint32_t g_LastCharTime;  // when the last character became due (ms)
extern uint8_t g_ShowAllText;    // draw without delays up to the next click wait or the end
constexpr int kSharedTextSize = 1024;
extern char g_SharedTextBuffer[kSharedTextSize];  // the character being drawn or compared

// 0, or 1 when the record cannot be allocated. A record made before is freed first; the text keys
// and the display clock go back to their defaults.
int32_t CreateTextObject();
// Frees the record (the engine keeps it for the run; tests make a fresh one).
void FreeTextObject();
// Clears the collected text and ops, only while resetPending is set. Returns 0.
int32_t ResetTextObject();
// Advances the text the thread shows; called for each thread before it runs in a pass. Returns 0.
int32_t UpdateMessageText(ThreadContext* ctx);
// Runs ops until one must wait. Returns 0.
int32_t AdvanceMessageText();
// 0 when the current character op is due, -1 not yet.
int32_t WaitCharDelay();
// Before a character op: 0 draw it at the pen, -1 skip the op (drawn here already, or dropped).
int32_t ApplyLineBreakRules(NamedNode* target);

// Appends the characters of `text` (n bytes) as character ops with the record's style; with
// `valueText` a one-byte character outside 0x20..0x7E is stored as a space. Characters whose op
// does not fit in the arrays are not stored.
void AppendTextCharacters(const char* text, int32_t n, bool valueText);
// Appends a control op; with `recordSize` its width and height are the record's cell size.
void AppendTextOp(uint8_t op, bool recordSize);
