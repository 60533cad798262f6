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

// 0, or 1 when the record cannot be allocated.
int32_t CreateTextObject();
// Advances the text the thread shows; called for each thread before it runs in a pass.
int32_t UpdateMessageText(ThreadContext* ctx);
