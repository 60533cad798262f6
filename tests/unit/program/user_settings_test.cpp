/*
 * Unit tests for loading, resetting and reporting user settings. Current and Install copy every
 * affected global into and out of one comparable Settings record, so a whole load can be checked
 * with a single comparison. Each test gets its own folder as g_DataRoot and writes vkcfg.dat there
 * as little-endian 32-bit words. A missing file must keep the built-in values. An existing file,
 * even an empty one, behaves as if its missing words were zero, and a load also forces some
 * values.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/run_state.h"
#include "program/user_settings.h"

namespace {

// Every setting the file can change or that a read forces, in one comparable record.
struct Settings {
    // The fields follow the same order as the braced lists in Current, Install, kBuiltIn and
    // kZeroFile, so all of them must change together.
    uint8_t movieDirectShow, sse, sse2, maxWorkers, directDraw, byAspect, scaling;
    uint8_t shaderLevel, smooth, direct3D, captionDoubleClick, forScripts;
    uint8_t d3dxUpload, dither, magFilter, minFilter, mipFilter, mipLevels, skipHwVertex;
    uint32_t textureFormat, tileWidth, tileHeight;
    bool operator==(const Settings&) const = default;
};

Settings Current() {
    return Settings{g_MovieUseDirectShow, g_AllowExtPixelOpsSse, g_AllowExtPixelOpsSse2, g_MaxWorkers,
                    g_UseDirectDraw, g_ChooseModeByAspect, g_FullScreenScaling, g_PixelShaderLevel,
                    g_SmoothScaling, g_UseDirect3D, g_ReportCaptionDoubleClick, g_UserSettingForScripts,
                    g_UseD3dxUpload, g_UploadDither, g_TexMagFilter, g_TexMinFilter, g_TexMipFilter,
                    g_UseMipLevels, g_SkipHwVertexProcessing, g_TextureFormat, g_TileMaxWidth, g_TileMaxHeight};
}

void Install(const Settings& s) {
    g_MovieUseDirectShow = s.movieDirectShow;
    g_AllowExtPixelOpsSse = s.sse;
    g_AllowExtPixelOpsSse2 = s.sse2;
    g_MaxWorkers = s.maxWorkers;
    g_UseDirectDraw = s.directDraw;
    g_ChooseModeByAspect = s.byAspect;
    g_FullScreenScaling = s.scaling;
    g_PixelShaderLevel = s.shaderLevel;
    g_SmoothScaling = s.smooth;
    g_UseDirect3D = s.direct3D;
    g_ReportCaptionDoubleClick = s.captionDoubleClick;
    g_UserSettingForScripts = s.forScripts;
    g_UseD3dxUpload = s.d3dxUpload;
    g_UploadDither = s.dither;
    g_TexMagFilter = s.magFilter;
    g_TexMinFilter = s.minFilter;
    g_TexMipFilter = s.mipFilter;
    g_UseMipLevels = s.mipLevels;
    g_SkipHwVertexProcessing = s.skipHwVertex;
    g_TextureFormat = s.textureFormat;
    g_TileMaxWidth = s.tileWidth;
    g_TileMaxHeight = s.tileHeight;
}

//                          mov sse ss2 wrk dd asp scl ps sm d3d cap scr d3dx dth mag min mip lvl hw fmt tw th
const Settings kBuiltIn{1, 1, 1, 2, 0, 1, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0};
// An all-zero file: MCI movies, no integer SSE, one worker, drawing mode 0, and the forced values.
const Settings kZeroFile{0, 0, 0, 1, 0, 1, 1, 3, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 21, 0, 0};

// Builds a zero-filled file of `size` bytes and puts each listed word at byte index*4, low byte
// first. For example, {7, 3} gives bytes 28 to 31 the values 03 00 00 00.
std::vector<uint8_t> Words(std::initializer_list<std::pair<int, uint32_t>> words, size_t size = 128) {
    std::vector<uint8_t> bytes(size, 0);
    for (auto [index, value] : words)
        for (int b = 0; b < 4; ++b) bytes[index * 4 + b] = static_cast<uint8_t>(value >> (8 * b));
    return bytes;
}

class UserSettingsTest : public ::testing::Test {
protected:
    // The folder name includes the test name, so tests never share a settings file. g_DataRoot
    // gets a trailing '\'. g_MaxWorkers is set after the reset so that every test starts from
    // kBuiltIn's worker limit.
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("vk_settings_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        std::snprintf(g_DataRoot, sizeof g_DataRoot, "%s\\", folder.string().c_str());
        savedWorkers = g_MaxWorkers;
        ResetUserSettings();
        g_MaxWorkers = kBuiltIn.maxWorkers;
    }
    void TearDown() override {
        ResetUserSettings();
        g_MaxWorkers = savedWorkers;
        g_DataRoot[0] = 0;
        std::filesystem::remove_all(folder);
    }
    // An empty vector still creates a zero-length file, which is what separates the "0 bytes" case
    // from a missing file.
    void Write(const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen((folder / "vkcfg.dat").string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) {
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        std::fclose(f);
    }
    std::filesystem::path folder;
    uint8_t savedWorkers;
};

TEST_F(UserSettingsTest, MissingFileKeepsTheBuiltInValues) {
    EXPECT_EQ(LoadUserSettings(), 0);
    EXPECT_EQ(Current(), kBuiltIn);
}

// maxWorkers stays at its built-in value in the dirty record, so only the other fields show
// whether the reset restores them.
TEST_F(UserSettingsTest, ResetGivesTheBuiltInValues) {
    Settings dirty{7, 7, 7, kBuiltIn.maxWorkers, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    Install(dirty);
    ResetUserSettings();
    EXPECT_EQ(Current(), kBuiltIn);
}

// Files shorter than 32 words act as if their missing words were zero. So the 16-byte file changes
// only the first three fields away from kZeroFile, and the empty file gives kZeroFile exactly.
TEST_F(UserSettingsTest, FilesOfEverySize) {
    Settings all = kZeroFile;
    all.movieDirectShow = 1, all.sse = 1, all.sse2 = 0, all.maxWorkers = 2, all.directDraw = 1;
    all.byAspect = 0, all.scaling = 0, all.shaderLevel = 2, all.smooth = 1, all.direct3D = 1;
    all.captionDoubleClick = 1, all.forScripts = 1;
    const std::vector<uint8_t> allWords = Words(
        {{0, 1}, {2, 1}, {3, 0}, {4, 5}, {5, 1}, {6, 1}, {7, 3}, {8, 1}, {9, 1}, {10, 1}, {13, 1}});
    std::vector<uint8_t> longer = allWords;
    longer.resize(200, 0xFF);  // nothing past the 32 words is read

    Settings first4 = kZeroFile;
    first4.movieDirectShow = 1, first4.sse = 1, first4.sse2 = 0;

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Settings expected;
    } cases[] = {
        {"0 bytes", {}, kZeroFile},
        {"16 bytes", Words({{0, 1}, {1, 7}, {2, 1}, {3, 0}}, 16), first4},
        {"128 bytes", allWords, all},
        {"200 bytes", longer, all},
    };
    // kBuiltIn is installed before each load, so every case starts from the same globals and a
    // field the load leaves alone shows up as its built-in value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install(kBuiltIn);
        Write(c.bytes);
        EXPECT_EQ(LoadUserSettings(), 0);
        EXPECT_EQ(Current(), c.expected);
    }
}

// Word 8 selects the drawing mode, which sets the shader level, smoothing and Direct3D. Word 7
// sets the full-screen scaling, which comes out as the word plus one for 0 to 2, while 3 gives 0.
TEST_F(UserSettingsTest, DrawingModesAndScalingValues) {
    struct Case {
        uint32_t mode, scaling;
        uint8_t shaderLevel, smooth, direct3D, fullScreenScaling;
    } cases[] = {
        {0, 0, 3, 1, 1, 1},
        {1, 1, 2, 1, 1, 2},
        {2, 2, 1, 1, 0, 3},
        {3, 3, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Install(kBuiltIn);
        Write(Words({{7, c.scaling}, {8, c.mode}}));
        LoadUserSettings();
        EXPECT_EQ(g_PixelShaderLevel, c.shaderLevel);
        EXPECT_EQ(g_SmoothScaling, c.smooth);
        EXPECT_EQ(g_UseDirect3D, c.direct3D);
        EXPECT_EQ(g_FullScreenScaling, c.fullScreenScaling);
    }
}

TEST_F(UserSettingsTest, OutOfRangeWordsLeaveTheirSettings) {
    // Unusual values everywhere, so that a word read as a byte or a bool shows.
    Settings before = kBuiltIn;
    before.movieDirectShow = 0, before.sse = 0, before.directDraw = 1, before.byAspect = 0;
    before.scaling = 2, before.shaderLevel = 2, before.smooth = 0, before.direct3D = 1;
    before.captionDoubleClick = 1, before.forScripts = 1;
    Install(before);
    // Each word is out of range for its setting, including values that would look valid if only
    // their low byte or their truth value were read. Every matching setting must keep its earlier
    // value.
    Write(Words({{0, 0x101},
                 {2, 2},
                 {3, 0xFFFFFFFF},
                 {4, 5},
                 {5, 0x100},
                 {6, 2},
                 {7, 4},
                 {8, 7},
                 {9, 0x10000},
                 {10, 0x80000000},
                 {13, 0x100}}));
    LoadUserSettings();
    Settings expected = before;  // only the forced values change
    expected.d3dxUpload = 0, expected.dither = 0, expected.textureFormat = 21;
    EXPECT_EQ(Current(), expected);
}

// The name comes from the highest set bit among bits 0 to 11. For example, bits 7 and 0 give the
// name for bit 7, and 0xFFF gives the name for bit 11.
TEST(WaveFormatName, BestFormatWins) {
    struct Case {
        uint32_t mask;
        const char* name;
    } cases[] = {
        {0, "Disable"},
        {1u << 0, "11.025kHz(8-bit)"},
        {1u << 3, "11.025kHz(16-bit)"},
        {1u << 4, "22.05kHz,(8-bit)"},
        {1u << 7 | 1u << 0, "22.05kHz(16-bit)"},
        {1u << 9, "44.1kHz(8-bit)"},
        {0xFFF, "44.1kHz(16-bit)"},
        {1u << 12 | 1u << 19, "Disable"},  // 48 and 96 kHz bits are not looked at
    };
    for (const Case& c : cases) EXPECT_STREQ(GetWaveFormatName(c.mask), c.name) << c.mask;
}

// Makes a temp folder the current directory and puts an info.txt there before the report is
// written. The test checks only that the file still exists, and then restores the old directory.
TEST(SystemReport, LeavesAnInfoFileAlone) {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vk_report_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    FILE* f = std::fopen("info.txt", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("the player's notes", f);
    std::fclose(f);

    EXPECT_EQ(WriteSystemReport(), 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "info.txt"));

    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}

}  // namespace
