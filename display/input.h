// Input the window procedure records, polled once per main-loop turn.
#pragma once

#include <cstdint>

#include "display/key_states.h"

extern uint8_t KeyboardStateBuffer[kInputIds];  // bit 7: down
extern int32_t g_ActiveWindowIndex;             // -1 when no engine window is active

extern uint8_t g_MouseMoved;
extern int16_t g_WheelDelta;
extern uint8_t g_HitTestWindow;  // window number + 1 of a click on the drag layer
extern uint32_t g_HitTestPoint;
extern uint8_t g_CloseConfirmOpen;

void PollInput();
