// Frame presentation.
#pragma once

#include <cstdint>

struct WindowRecord;

// The quit flag after presenting the window's composed picture when it changed.
uint8_t PresentWindowIfDirty(WindowRecord* record);
