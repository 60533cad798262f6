// Screen-saver builds: the switches, and the preview picture read from behind the executable.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game_folder.h"
#include "program/screen_saver.h"
#include "program/startup.h"

namespace {

// Writes v little-endian, lowest byte first, at offset at.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A BMP file of `width` by `height` pixels whose bytes after the headers count `pixelBytes`
// (-1: exactly the padded rows); pixel byte k holds k & 0xFF.
std::vector<uint8_t> Bmp(int32_t width, int32_t height, uint16_t bits = 24, uint32_t compression = 0,
                         int64_t pixelBytes = -1) {
    // Each row of 24-bit pixels is padded to a multiple of 4 bytes: 3 pixels need 9 bytes, padded
    // to 12; 4 pixels need exactly 12.
    const int64_t stride = (static_cast<int64_t>(width) * 3 + 3) & ~int64_t{3};
    // A negative (top-down) height still sizes the pixel data by its absolute value.
    if (pixelBytes < 0) pixelBytes = stride * (height < 0 ? -height : height);
    // 54 bytes cover the 14-byte file header and the 40-byte info header; the pixel data starts
    // right after them.
    std::vector<uint8_t> b(54 + static_cast<size_t>(pixelBytes), 0);
    b[0] = 'B';
    b[1] = 'M';
    // Header fields follow the BMP layout: file size at 2, pixel-data offset at 10, info-header
    // size at 14, width at 18, height at 22, planes at 26, bits per pixel at 28 and compression at
    // 30.
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(width));
    Put32(b, 22, static_cast<uint32_t>(height));
    b[26] = 1;
    b[28] = static_cast<uint8_t>(bits);
    Put32(b, 30, compression);
    for (int64_t k = 0; k < pixelBytes; ++k) b[54 + static_cast<size_t>(k)] = static_cast<uint8_t>(k);
    return b;
}

// argc includes the program path. With no switch, or one argument of /c or -c in either case (even
// followed by :1234), the result is the version box. Other single arguments, or ones without a /
// or - mark, run the game. Two arguments give a preview for p, with the parent parsed as a decimal
// number (x gives 0), or exit for a. Any other two-argument pair, or three arguments, runs the
// game.
TEST(ScreenSaverTest, SwitchesByArgumentCountAndLetter) {
    struct Case {
        std::vector<const char*> args;  // after the program path
        ScreenSaverAction action;
        int64_t parent;
    };
    const Case cases[] = {
        {{}, ScreenSaverAction::kVersionBox, 0},
        {{"/c"}, ScreenSaverAction::kVersionBox, 0},
        {{"-C"}, ScreenSaverAction::kVersionBox, 0},
        {{"/c:1234"}, ScreenSaverAction::kVersionBox, 0},
        {{"c"}, ScreenSaverAction::kRunGame, 0},     // no switch mark
        {{"/s"}, ScreenSaverAction::kRunGame, 0},
        {{"/S"}, ScreenSaverAction::kRunGame, 0},
        {{"/p"}, ScreenSaverAction::kRunGame, 0},    // a preview needs its window
        {{"/"}, ScreenSaverAction::kRunGame, 0},
        {{"/p", "1234"}, ScreenSaverAction::kPreview, 1234},
        {{"/P", "4294967295"}, ScreenSaverAction::kPreview, 4294967295},
        {{"-p", "77"}, ScreenSaverAction::kPreview, 77},
        {{"-p", "x"}, ScreenSaverAction::kPreview, 0},
        {{"/a", "1234"}, ScreenSaverAction::kExit, 0},
        {{"-A", "1234"}, ScreenSaverAction::kExit, 0},
        {{"/c", "1234"}, ScreenSaverAction::kRunGame, 0},  // three arguments run the game
        {{"/s", "1234"}, ScreenSaverAction::kRunGame, 0},
        {{"p", "1234"}, ScreenSaverAction::kRunGame, 0},
        {{"/", "1234"}, ScreenSaverAction::kRunGame, 0},
        {{"/p", "1", "2"}, ScreenSaverAction::kRunGame, 0},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"c:\\game\\game.scr"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string what;
        for (const char* a : c.args) what += std::string(a) + " ";
        // The parent starts at 0, and every non-preview case expects it still to be 0.
        int64_t parent = 0;
        EXPECT_EQ(DecodeScreenSaverSwitches(static_cast<int>(argv.size()), argv.data(), &parent), c.action) << what;
        EXPECT_EQ(parent, c.parent) << what;
    }
}

TEST(ScreenSaverTest, PreviewPicturesThatCanBeDrawn) {
    // Removing one byte leaves the last row of the 3-by-2 picture one byte short of its 12.
    std::vector<uint8_t> shortRows = Bmp(3, 2);
    shortRows.pop_back();
    // 20 bytes is shorter than the 54-byte headers.
    std::vector<uint8_t> sizeTwenty = Bmp(1, 1);
    sizeTwenty.resize(20);
    struct Case {
        const char* what;
        std::vector<uint8_t> bmp;
        bool drawable;
        PreviewPicture picture;
    };
    // Only 24-bit, uncompressed pictures with positive width and height and complete rows are
    // drawable. Extra bytes after the rows are accepted. The 0x7FFFFFFF-square case is rejected
    // because its rows would total more than 4 GiB, while only 16 bytes are present.
    const Case cases[] = {
        {"3 by 2, rows padded to 12 bytes", Bmp(3, 2), true, {3, 2, 12}},
        {"4 by 1, no padding", Bmp(4, 1), true, {4, 1, 12}},
        {"bytes after the rows are allowed", Bmp(1, 1, 24, 0, 100), true, {1, 1, 4}},
        {"a file of 20 bytes", sizeTwenty, false, {}},
        {"8 bits per pixel", Bmp(3, 2, 8), false, {}},
        {"32 bits per pixel", Bmp(3, 2, 32), false, {}},
        {"run-length compressed", Bmp(3, 2, 24, 1), false, {}},
        {"bit fields", Bmp(3, 2, 24, 3), false, {}},
        {"negative height", Bmp(3, -2), false, {}},
        {"zero width", Bmp(0, 2), false, {}},
        {"negative width", Bmp(-3, 2, 24, 0, 64), false, {}},
        {"last row one byte short", shortRows, false, {}},
        {"rows that would pass 4 GiB", Bmp(0x7FFFFFFF, 0x7FFFFFFF, 24, 0, 16), false, {}},
    };
    for (const Case& c : cases) {
        // Starts the result with values no case expects, so a parse that left it unset would fail
        // the checks; it is checked only for drawable cases.
        PreviewPicture got{-1, -1, 0};
        EXPECT_EQ(ParsePreviewBitmap(c.bmp.data(), c.bmp.size(), &got), c.drawable) << c.what;
        if (!c.drawable) continue;
        EXPECT_EQ(got.width, c.picture.width) << c.what;
        EXPECT_EQ(got.height, c.picture.height) << c.what;
        EXPECT_EQ(got.stride, c.picture.stride) << c.what;
    }
    // A null buffer of size 0 is reported as not drawable.
    EXPECT_FALSE(ParsePreviewBitmap(nullptr, 0, nullptr));
}

class PreviewFileTest : public ::testing::Test {
protected:
    // Frees the loaded picture and forgets the executable path and size, so no later test reads
    // this folder's file.
    void TearDown() override {
        FreeScreenSaverBuffers();
        g_ExePath[0] = 0;
        g_ExeImageSize = 0;
    }
    // game.exe: 100 bytes of program, the block with `storedSize` as the preview's size, then
    // `preview`.
    void WriteExe(const std::vector<uint8_t>& preview, uint32_t storedSize) {
        // 100 bytes stand for the program image.
        std::vector<uint8_t> exe(100, 0xCC);
        std::vector<uint8_t> block(16, 0);
        // The block holds a four-byte tag, then at offset 4 the block's size including the
        // preview, then at offset 8 the stored preview size.
        std::memcpy(block.data(), "VKER", 4);
        Put32(block, 4, 16 + static_cast<uint32_t>(preview.size()));
        Put32(block, 8, storedSize);
        exe.insert(exe.end(), block.begin(), block.end());
        exe.insert(exe.end(), preview.begin(), preview.end());
        game.Write("game.exe", exe);
        std::snprintf(g_ExePath, sizeof g_ExePath, "%s", game.Path("game.exe").c_str());
        // The image size tells the reader the block starts right after the 100 program bytes.
        g_ExeImageSize = 100;
    }
    GameFolder game;
};

TEST_F(PreviewFileTest, PictureIsReadFromBehindTheExecutable) {
    const std::vector<uint8_t> bmp = Bmp(3, 2);
    WriteExe(bmp, static_cast<uint32_t>(bmp.size()));
    uint32_t size = 0;
    // The returned buffer holds the stored number of bytes and is released with std::free.
    uint8_t* bytes = ReadPreviewBitmap(&size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), bmp);
    std::free(bytes);

    LoadPreviewPicture();
    ASSERT_NE(g_PreviewPixels, nullptr);
    EXPECT_EQ(g_PreviewBitmapInfo.width, 3);
    EXPECT_EQ(g_PreviewBitmapInfo.height, 2);
    // The loaded pixels are the 24 bytes after the 54-byte headers: 2 rows of 12.
    EXPECT_EQ(std::vector<uint8_t>(g_PreviewPixels, g_PreviewPixels + 24), std::vector<uint8_t>(bmp.begin() + 54, bmp.end()));
    // Loading again replaces the first load.
    LoadPreviewPicture();
    EXPECT_NE(g_PreviewPixels, nullptr);
    // Freeing clears both the pixel pointer and the recorded width.
    FreeScreenSaverBuffers();
    EXPECT_EQ(g_PreviewPixels, nullptr);
    EXPECT_EQ(g_PreviewBitmapInfo.width, 0);
}

TEST_F(PreviewFileTest, DamagedPreviewsLeaveNoPicture) {
    const std::vector<uint8_t> good = Bmp(3, 2);
    struct Case {
        const char* what;
        std::vector<uint8_t> preview;
        uint32_t storedSize;
        bool readable;
    };
    // A stored size past the end of the file, of 0xFFFFFFFF or of 0 makes the read fail. A picture
    // of 8 bits per pixel, or one whose stored size cuts its rows, is read but cannot be drawn.
    const Case cases[] = {
        {"a stored size past the end of the file", good, static_cast<uint32_t>(good.size()) + 1, false},
        {"a stored size of 4 GiB", good, 0xFFFFFFFFu, false},
        {"a stored size of 0", good, 0, false},
        {"8 bits per pixel", Bmp(3, 2, 8), static_cast<uint32_t>(good.size()), true},
        {"a stored size cutting the rows", good, static_cast<uint32_t>(good.size()) - 4, true},
    };
    for (const Case& c : cases) {
        WriteExe(c.preview, c.storedSize);
        // Starting the size at 7 shows that a failed read writes 0 rather than leaving it
        // unchanged.
        uint32_t size = 7;
        uint8_t* bytes = ReadPreviewBitmap(&size);
        EXPECT_EQ(bytes != nullptr, c.readable) << c.what;
        EXPECT_EQ(size, c.readable ? c.storedSize : 0u) << c.what;
        std::free(bytes);
        LoadPreviewPicture();
        // Whether the read failed or the picture could not be drawn, loading leaves no pixels.
        EXPECT_EQ(g_PreviewPixels, nullptr) << c.what;
    }
    g_ExePath[0] = 0;
    // A path to a file that does not exist makes the read fail with a size of 0.
    std::snprintf(g_ExePath, sizeof g_ExePath, "%s", game.Path("missing.exe").c_str());
    uint32_t size = 7;
    EXPECT_EQ(ReadPreviewBitmap(&size), nullptr);
    EXPECT_EQ(size, 0u);
}

}  // namespace
