// Per-frame key states and the handlers that advance them.
#pragma once

#include <cstdint>

// Indexed by (was down << 1) | is down.
using KeyEdgeHandler = void (*)(int32_t id);
extern KeyEdgeHandler KeyEdgeHandlerTable[4];

void CountKeyUp(int32_t id);
void MarkKeyPressed(int32_t id);
void MarkKeyReleased(int32_t id);
void CountKeyDown(int32_t id);
void InstallKeyEdgeHandlers();
