// The system's font list and the font slots.
#pragma once

#include <cstdint>

int32_t EnumerateSystemFonts();
// The fonts' glyph fonts, memory DCs, DIB sections and LOGFONT blocks.
void ReleaseGdiObjects();
