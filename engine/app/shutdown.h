// The end of a run: threads stopped, devices and system objects released.
#pragma once

void Shutdown();
void ShutdownEngine();
// The fonts' glyph fonts, memory DCs, DIB sections and LOGFONT blocks.
void ReleaseGdiObjects();
