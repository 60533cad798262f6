// Screen-saver builds: the switches the system passes, and the preview picture that the
// executable carries behind itself.
#pragma once

#include <cstddef>
#include <cstdint>

// Nonzero: the run ends here.
int32_t RunScreenSaverMode();

enum class ScreenSaverAction : uint8_t {
    kRunGame,      // the normal start-up, on the whole desktop
    kPreview,      // the preview picture inside the system's window
    kExit,         // a password change: nothing to do
    kVersionBox,   // the settings switch, or no switch at all
};

// Decodes the switches from the argument count (the program path included) and the letter
// after a leading '/' or '-', in either case. `parentWindow` gets the preview's parent.
ScreenSaverAction DecodeScreenSaverSwitches(int argc, const char* const* argv, int64_t* parentWindow);

constexpr char kScreenSaverInfoCaption[] = "情報";
constexpr char kScreenSaverVersionText[] = "スクリーンセーバー\n\nVersion 1.00";

// The preview picture: a 24-bit BMP file whose rows start after its two headers.
constexpr uint32_t kPreviewFileHeaderSize = 14;
constexpr uint32_t kPreviewInfoHeaderSize = 40;
constexpr uint32_t kPreviewPixelOffset = kPreviewFileHeaderSize + kPreviewInfoHeaderSize;
// Where the picture's size and the picture stand in the appended block.
constexpr uint32_t kPreviewSizeField = 8;
constexpr uint32_t kPreviewPictureOffset = 16;

struct PreviewPicture {
    int32_t width;
    int32_t height;
    uint32_t stride;  // bytes per row, padded to 4
};

// Accepts only what can be drawn from the bytes: a size of at least the headers, 24 bits per
// pixel, no compression, positive width and height, and every padded row inside the bytes.
bool ParsePreviewBitmap(const uint8_t* bmp, size_t size, PreviewPicture* picture);

// The picture's bytes from behind the executable (malloc'ed), or NULL when the executable cannot
// be read, the stored size passes the end of the file or memory is short.
uint8_t* ReadPreviewBitmap(uint32_t* size);

extern PreviewPicture g_PreviewBitmapInfo;
extern uint8_t* g_PreviewPixels;  // rows bottom-up as stored, NULL while there is no picture

// Frees what an earlier load kept and loads the picture again; without a drawable picture the
// preview stays black.
void LoadPreviewPicture();
void InitScreenSaverBuffers();
void FreeScreenSaverBuffers();
