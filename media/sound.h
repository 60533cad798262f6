// Sound state shared with the rest of the engine.
#pragma once

#include <cstdint>

extern uint8_t g_SoundEnabled;  // from the project configuration; cleared when DirectSound fails
