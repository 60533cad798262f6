// Input recorded by the window procedure and the per-frame key states.
#pragma once

#include <cstdint>

constexpr int kInputIds = 1024;

extern int64_t g_KeyStates[kInputIds];
extern int64_t g_KeyPressCounts[kInputIds];
extern uint8_t g_KeyHeldFlags[kInputIds];  // 2 while down, 0 while up

// Indexed by (was down << 1) | is down.
using KeyEdgeHandler = void (*)(int32_t id);
extern KeyEdgeHandler KeyEdgeHandlerTable[4];

extern uint8_t KeyboardStateBuffer[kInputIds];  // bit 7: down
extern int32_t g_ActiveWindowIndex;             // -1 when no engine window is active

extern uint8_t g_MouseMoved;
extern int16_t g_WheelDelta;
extern uint8_t g_HitTestWindow;  // window number + 1 of a click on the drag layer
extern uint32_t g_HitTestPoint;
extern uint8_t g_CloseConfirmOpen;

void CountKeyUp(int32_t id);
void MarkKeyPressed(int32_t id);
void MarkKeyReleased(int32_t id);
void CountKeyDown(int32_t id);
void InstallKeyEdgeHandlers();
void PollInput();
