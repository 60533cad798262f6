// Windows-only functions of display parts that are not built yet. Each stays empty until its
// part lands; the part that implements one removes it from here.
#include "engine/base/trace.h"
#include "display/present/direct3d.h"

int32_t InitDirect3D() { VK_PENDING(); return 0; }
int32_t ReleaseDirect3D() { VK_PENDING(); return 0; }
