/*
 * Decodes the switches a screen-saver run receives and loads the preview picture stored in a block
 * appended to the executable. ReadPreviewBitmap reads the stored size and the picture bytes from
 * behind the image, ParsePreviewBitmap checks the BMP headers, and LoadPreviewPicture copies the
 * pixel rows into g_PreviewPixels with their dimensions in g_PreviewBitmapInfo. Both buffers are
 * owned here and freed by FreeScreenSaverBuffers, which a static initializer registers with
 * atexit.
 */
#include "program/screen_saver.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/host.h"
#include "program/startup.h"

PreviewPicture g_PreviewBitmapInfo;
uint8_t* g_PreviewPixels;

namespace {

// Kept until the next load or exit, even when the picture fails to parse, so
// FreeScreenSaverBuffers can free it.
uint8_t* g_PreviewBitmap;  // the picture's file bytes as read

constexpr uint16_t kPreviewBitsPerPixel = 24;
constexpr uint32_t kUncompressed = 0;

// Little-endian; the top byte is widened first so shifting it by 24 stays unsigned.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The letter after '/' or '-', lower-cased; 0 when the argument is no switch.
char SwitchLetter(const char* arg) {
    // A null, empty or one-character argument is no switch.
    if (!arg || (arg[0] != '/' && arg[0] != '-') || !arg[1]) return 0;
    return static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
}

// Runs InitScreenSaverBuffers during static initialization, nulling the pointers and registering
// the free at exit.
[[maybe_unused]] const bool kBuffersReady = (InitScreenSaverBuffers(), true);

}  // namespace

ScreenSaverAction DecodeScreenSaverSwitches(int argc, const char* const* argv, int64_t* parentWindow) {
    switch (argc) {
    case 1: return ScreenSaverAction::kVersionBox;
    // Only the first letter counts: '/c:1234' asks for the version box, and '/s' runs the game.
    case 2: return SwitchLetter(argv[1]) == 'c' ? ScreenSaverAction::kVersionBox : ScreenSaverAction::kRunGame;
    case 3:
        switch (SwitchLetter(argv[1])) {
        case 'p':
            // Handles are numbers the system writes in decimal; one that does not parse is 0,
            // and a window made under no parent fails.
            *parentWindow = std::strtoll(argv[2], nullptr, 10);
            return ScreenSaverAction::kPreview;
        case 'a': return ScreenSaverAction::kExit;
        default: return ScreenSaverAction::kRunGame;
        }
    default: return ScreenSaverAction::kRunGame;
    }
}

bool ParsePreviewBitmap(const uint8_t* bmp, size_t size, PreviewPicture* picture) {
    // Both headers must be present before any field is read; this also keeps size -
    // kPreviewPixelOffset below from wrapping.
    if (!bmp || size < kPreviewPixelOffset) return false;
    const uint8_t* info = bmp + kPreviewFileHeaderSize;
    const auto width = static_cast<int32_t>(U32(info + 4));
    const auto height = static_cast<int32_t>(U32(info + 8));
    if (U16(info + 14) != kPreviewBitsPerPixel || U32(info + 16) != kUncompressed) return false;
    // Negative heights, which mark top-down BMPs, are refused.
    if (width <= 0 || height <= 0) return false;
    // Rows are padded to 4 bytes, computed in 64 bits: width 10 gives 30 bytes, 30 + 3 = 33, and
    // 33 rounded down to a multiple of 4 is 32.
    const uint64_t stride = (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t{3};
    if (stride > UINT32_MAX || stride * static_cast<uint64_t>(height) > size - kPreviewPixelOffset) return false;
    *picture = {width, height, static_cast<uint32_t>(stride)};
    return true;
}

uint8_t* ReadPreviewBitmap(uint32_t* size) {
    *size = 0;
    FILE* f = g_Host->OpenFile(g_ExePath, "rb");
    if (!f) return nullptr;
    uint8_t* bytes = nullptr;
    uint8_t field[4];
    const uint64_t at = g_ExeImageSize;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const int64_t length = std::ftell(f);
        // The block must reach the picture's start before the size field at offset 8 is read, and
        // the stored size must then end inside the file.
        if (at + kPreviewPictureOffset <= static_cast<uint64_t>(length) &&
            std::fseek(f, static_cast<long>(at + kPreviewSizeField), SEEK_SET) == 0 &&
            std::fread(field, 1, sizeof field, f) == sizeof field) {
            const uint32_t n = U32(field);
            if (n > 0 && at + kPreviewPictureOffset + n <= static_cast<uint64_t>(length) &&
                std::fseek(f, static_cast<long>(at + kPreviewPictureOffset), SEEK_SET) == 0) {
                bytes = static_cast<uint8_t*>(std::malloc(n));
                // A short read frees the buffer and returns null.
                if (bytes && std::fread(bytes, 1, n, f) != n) {
                    std::free(bytes);
                    bytes = nullptr;
                }
                if (bytes) *size = n;
            }
        }
    }
    std::fclose(f);
    return bytes;
}

// The pixel rows are taken from right after the headers; the file bytes are kept as well.
void LoadPreviewPicture() {
    FreeScreenSaverBuffers();
    uint32_t size = 0;
    g_PreviewBitmap = ReadPreviewBitmap(&size);
    PreviewPicture picture;
    // On failure the buffers stay as the free left them: pixels null and the size zero.
    if (!ParsePreviewBitmap(g_PreviewBitmap, size, &picture)) return;
    const size_t bytes = static_cast<size_t>(picture.stride) * static_cast<size_t>(picture.height);
    g_PreviewPixels = static_cast<uint8_t*>(std::malloc(bytes));
    if (!g_PreviewPixels) return;
    std::memcpy(g_PreviewPixels, g_PreviewBitmap + kPreviewPixelOffset, bytes);
    g_PreviewBitmapInfo = picture;
}

void InitScreenSaverBuffers() {
    g_PreviewBitmap = nullptr;
    g_PreviewPixels = nullptr;
    std::atexit(FreeScreenSaverBuffers);
}

void FreeScreenSaverBuffers() {
    std::free(g_PreviewBitmap);
    std::free(g_PreviewPixels);
    g_PreviewBitmap = nullptr;
    g_PreviewPixels = nullptr;
    g_PreviewBitmapInfo = {};
}
