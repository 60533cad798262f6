// The font device of the Windows build: GDI through the W functions. Face names are listed and
// fonts made in UTF-16 and kept in Shift-JIS by the engine; each character is converted from code
// page 932 before it is drawn, so the glyphs do not depend on the system's code page.
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

#include "display/window/engine_window.h"
#include "engine/base/win32/text_win32.h"
#include "layers/text/font_device.h"
#include "layers/text/fonts.h"

namespace {

constexpr UINT kShiftJisCodePage = 932;
constexpr size_t kBitmapInfoBlock = 2048;  // the header and a two-entry palette, zeroed

struct SlotObjects {
    HFONT font;
    HBITMAP bitmap;
    HGDIOBJ oldBitmap;
    HDC dc;
    BITMAPINFO* info;
    LOGFONTW logFont;
};

SlotObjects g_Slots[kFontSlots];

struct EnumContext {
    void (*found)(void*, const char*, bool, uint8_t);
    void* context;
};

int CALLBACK OnEnumFontFamily(const LOGFONTW* logFont, const TEXTMETRICW*, DWORD, LPARAM param) {
    const auto* e = reinterpret_cast<const ENUMLOGFONTEXW*>(logFont);
    auto* ctx = reinterpret_cast<EnumContext*>(param);
    std::string face;
    // A face whose name has no exact Shift-JIS form could not be named again by a script.
    if (!WideToSjisExact(e->elfLogFont.lfFaceName, &face)) return 1;
    // The script name is localised ("日本語" on a Japanese system); the character set is not.
    const bool japanese =
        logFont->lfCharSet == SHIFTJIS_CHARSET || std::wcscmp(reinterpret_cast<const wchar_t*>(e->elfScript), L"日本語") == 0;
    ctx->found(ctx->context, face.c_str(), japanese, static_cast<uint8_t>(logFont->lfPitchAndFamily & 3));
    return 1;
}

void ReleaseSlot(SlotObjects& s) {
    if (s.dc && s.oldBitmap) SelectObject(s.dc, s.oldBitmap);
    if (s.font) DeleteObject(s.font);
    if (s.bitmap) DeleteObject(s.bitmap);
    if (s.dc) DeleteDC(s.dc);
    s.font = nullptr;
    s.bitmap = nullptr;
    s.oldBitmap = nullptr;
    s.dc = nullptr;
}

BITMAPINFO* SlotBitmapInfo(SlotObjects& s) {
    if (!s.info) {
        s.info = static_cast<BITMAPINFO*>(std::calloc(1, kBitmapInfoBlock));
        if (!s.info) return nullptr;
        s.info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        s.info->bmiHeader.biPlanes = 1;
        s.info->bmiHeader.biBitCount = 1;
        s.info->bmiHeader.biCompression = BI_RGB;
        s.info->bmiColors[1].rgbBlue = 255;
        s.info->bmiColors[1].rgbGreen = 255;
        s.info->bmiColors[1].rgbRed = 255;
    }
    return s.info;
}

class Win32FontDevice final : public FontDevice {
public:
    void EnumerateFaces(void (*found)(void*, const char*, bool, uint8_t), void* context) override {
        HDC screen = GetDC(nullptr);
        if (!screen) return;
        LOGFONTW query{};
        query.lfCharSet = DEFAULT_CHARSET;
        EnumContext ctx{found, context};
        EnumFontFamiliesExW(screen, &query, OnEnumFontFamily, reinterpret_cast<LPARAM>(&ctx), 0);
        ReleaseDC(nullptr, screen);
    }

    int32_t MakeCanvas(int slot, int32_t side, int32_t fontHeight, int32_t weight, const char* face,
                       uint8_t** bits) override {
        *bits = nullptr;
        if (slot < 0 || slot >= kFontSlots) return kCanvasFailed;
        SlotObjects& s = g_Slots[slot];
        ReleaseSlot(s);
        BITMAPINFO* info = SlotBitmapInfo(s);
        if (!info) return kCanvasFailed;
        info->bmiHeader.biWidth = side;
        info->bmiHeader.biHeight = -side;  // top-down
        HWND window = g_WindowRecords[0] ? static_cast<HWND>(g_WindowRecords[0]->hwnd) : nullptr;
        HDC windowDc = GetDC(window);
        void* pixels = nullptr;
        s.bitmap = CreateDIBSection(windowDc, info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        s.dc = CreateCompatibleDC(windowDc);
        if (windowDc) ReleaseDC(window, windowDc);
        if (!s.bitmap || !s.dc || !pixels) {
            ReleaseSlot(s);
            return kCanvasFailed;
        }
        s.oldBitmap = SelectObject(s.dc, s.bitmap);
        s.logFont = LOGFONTW{};
        s.logFont.lfHeight = fontHeight;
        s.logFont.lfWidth = 0;
        s.logFont.lfWeight = weight;
        s.logFont.lfCharSet = SHIFTJIS_CHARSET;
        const std::wstring wide = SjisToWide(face);
        wcsncpy(s.logFont.lfFaceName, wide.c_str(), LF_FACESIZE - 1);
        s.font = CreateFontIndirectW(&s.logFont);
        if (!s.font) {
            ReleaseSlot(s);
            return kCanvasFontFailed;
        }
        SetBkMode(s.dc, TRANSPARENT);
        SetTextColor(s.dc, RGB(0, 0, 0));
        *bits = static_cast<uint8_t*>(pixels);
        return kCanvasMade;
    }

    void DrawCharacter(int slot, const char* character, int length) override {
        if (slot < 0 || slot >= kFontSlots) return;
        SlotObjects& s = g_Slots[slot];
        if (!s.dc || !s.font) return;
        wchar_t wide[4];
        const int n = MultiByteToWideChar(kShiftJisCodePage, 0, character, length, wide, 4);
        if (n <= 0) return;
        HGDIOBJ oldFont = SelectObject(s.dc, s.font);
        TextOutW(s.dc, 0, 0, wide, n);
        SelectObject(s.dc, oldFont);
        // The engine reads the DIB's bits next: GDI's batch must have reached them.
        GdiFlush();
    }

    void ReleaseGdiObjects() override {
        for (SlotObjects& s : g_Slots) {
            ReleaseSlot(s);
            std::free(s.info);
            s.info = nullptr;
        }
    }
};

Win32FontDevice g_Win32FontDevice;

}  // namespace

FontDevice* g_FontDevice = &g_Win32FontDevice;
