// Windows-only functions whose objects belong to layer and text parts not built yet. Each
// stays empty until its part lands; the part that implements one removes it from here.
#include "layers/text/fonts.h"

// The font slots' GDI objects are made by the fonts part, which fills this in.
void ReleaseGdiObjects() {}
