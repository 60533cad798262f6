/*
 * Keeps a frame counter per input, positive while held and negative while up, plus a press count;
 * the four edge handlers are reached through KeyEdgeHandlerTable.
 */
#include "display/window/key_states.h"

#include "display/window/input.h"

int64_t g_KeyStates[kInputIds];
int64_t g_KeyPressCounts[kInputIds];
uint8_t g_KeyHeldFlags[kInputIds];
KeyEdgeHandler KeyEdgeHandlerTable[4];

namespace {
constexpr uint8_t kHeld = 2;  // the "was down" bit of the table index
}

void CountKeyUp(int32_t id) { g_KeyStates[id] -= 1; }

void MarkKeyPressed(int32_t id) {
    g_KeyStates[id] = 1;
    g_KeyHeldFlags[id] = kHeld;
    g_KeyPressCounts[id] += 1;
}

void MarkKeyReleased(int32_t id) {
    g_KeyStates[id] = -1;
    g_KeyHeldFlags[id] = 0;
}

void CountKeyDown(int32_t id) { g_KeyStates[id] += 1; }

// Fills the table, which is empty until this runs: a press held three frames counts 1, 2, 3, and a
// release then counts -1, -2.
void InstallKeyEdgeHandlers() {
    KeyEdgeHandlerTable[0] = CountKeyUp;
    KeyEdgeHandlerTable[1] = MarkKeyPressed;
    KeyEdgeHandlerTable[2] = MarkKeyReleased;
    KeyEdgeHandlerTable[3] = CountKeyDown;
}
