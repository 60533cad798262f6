// The font seam: the GDI objects of the font slots (glyph fonts, memory DCs, DIB sections), as
// portable code reaches them. The Windows build installs the Win32 device (layers/text/win32/);
// the native build the headless one (layers/text/headless/), which records what it was asked for.
#pragma once

class FontDevice {
public:
    virtual ~FontDevice() = default;
    virtual void ReleaseGdiObjects() = 0;
};

extern FontDevice* g_FontDevice;
