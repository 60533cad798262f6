// The system's font list and the font slots.
#pragma once

#include <cstdint>

int32_t EnumerateSystemFonts();
