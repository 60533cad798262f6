// The settings program shows what the engine would use and writes files the engine reads back
// to the same settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "program/startup.h"
#include "program/user_settings.h"
#include "tools/vkconfig/settings_model.h"

namespace {

using vkconfig::Choices;
using vkconfig::SettingsBytes;

// What a player can tell apart: the shader level only counts when Direct3D draws.
struct Effective {
    uint8_t movieDirectShow, sse, sse2, maxWorkers, directDraw, byAspect, scaling;
    uint8_t direct3D, shaderLevel, smooth, captionDoubleClick, forScripts;
    bool operator==(const Effective&) const = default;
};

class SettingsModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the process id, so test processes running at the same time never
        // share a settings file.
        folder = std::filesystem::temp_directory_path() / ("vk_vkconfig_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        // The engine's data root is the temp folder plus a trailing backslash, and snprintf cuts
        // it to fit the fixed g_DataRoot buffer.
        std::snprintf(g_DataRoot, sizeof g_DataRoot, "%s\\", folder.string().c_str());
    }
    void TearDown() override {
        // The data root is cleared before the folder is deleted, so nothing run later points the
        // engine at a folder that no longer exists.
        g_DataRoot[0] = 0;
        std::filesystem::remove_all(folder);
    }
    // The engine's settings after reading `file` (none: no file) from its built-in values.
    Effective EngineReads(const std::optional<std::vector<uint8_t>>& file) {
        // Settings are reset before each load, so values from an earlier case cannot survive when
        // this file is missing or too short to set them.
        ResetUserSettings();
        g_MaxWorkers = 2;
        // Any file left by the previous call is removed, so the no-file case really loads with no
        // file present.
        std::filesystem::remove(folder / "vkcfg.dat");
        if (file) {
            FILE* f = std::fopen((folder / "vkcfg.dat").string().c_str(), "wb");
            // An empty vector still creates the file but writes nothing, so "an empty file" is a
            // zero-byte file and stays distinct from no file at all.
            if (!file->empty()) std::fwrite(file->data(), 1, file->size(), f);
            std::fclose(f);
        }
        LoadUserSettings();
        Effective e{g_MovieUseDirectShow, g_AllowExtPixelOpsSse, g_AllowExtPixelOpsSse2, g_MaxWorkers, g_UseDirectDraw,
                    g_ChooseModeByAspect, g_FullScreenScaling, g_UseDirect3D, g_PixelShaderLevel, g_SmoothScaling,
                    g_ReportCaptionDoubleClick, g_UserSettingForScripts};
        // With Direct3D off the shader level is forced to 0, so two files that differ only in
        // shader level compare equal when drawing goes through GDI.
        if (!e.direct3D) e.shaderLevel = 0;
        g_MaxWorkers = 2;
        return e;
    }
    std::filesystem::path folder;
};

// Builds a zeroed buffer of `size` bytes and stores each value as a little-endian 32-bit word at
// byte index*4. For example, {7, 2} sets bytes 28 to 31 to 02 00 00 00. Every index must keep
// index*4+3 below size, so a 16-byte buffer allows indices 0 to 3.
std::vector<uint8_t> Words(std::initializer_list<std::pair<int, uint32_t>> words, size_t size = 128) {
    std::vector<uint8_t> bytes(size, 0);
    for (auto [index, value] : words)
        for (int b = 0; b < 4; ++b) bytes[index * 4 + b] = static_cast<uint8_t>(value >> (8 * b));
    return bytes;
}

TEST_F(SettingsModelTest, WhatIsShownAndWrittenIsWhatTheEngineUses) {
    struct Case {
        const char* what;
        std::optional<std::vector<uint8_t>> file;
    };
    const Case cases[] = {
        {"no file", std::nullopt},
        {"an empty file", std::vector<uint8_t>{}},
        {"16 bytes", Words({{0, 1}, {2, 1}, {3, 0}}, 16)},
        {"every word set",
         Words({{0, 0}, {2, 0}, {3, 1}, {4, 0}, {5, 1}, {6, 1}, {7, 2}, {8, 1}, {9, 1}, {10, 1}, {13, 1}})},
        {"values the engine ignores", Words({{0, 2}, {2, 9}, {4, 5}, {5, 3}, {6, 2}, {7, 4}, {8, 7}, {9, 2}, {10, 5}})},
        {"GDI nearest, stretched", Words({{7, 2}, {8, 3}})},
    };
    for (const Case& c : cases) {
        // A missing file is passed as a null pointer with size 0, and the third argument tells
        // ChoicesOfFile whether the file existed at all.
        const uint8_t* data = c.file ? c.file->data() : nullptr;
        const size_t size = c.file ? c.file->size() : 0;
        const Choices shown = vkconfig::ChoicesOfFile(data, size, c.file.has_value());
        // The original bytes are the base for writing, so words the program does not show are
        // carried over unchanged.
        const SettingsBytes written = vkconfig::StoreChoices(shown, vkconfig::BytesOfFile(data, size));
        // The engine must reach the same effective settings from the rewritten file as from the
        // original one, even when the original holds values the engine ignores.
        EXPECT_EQ(EngineReads(std::vector<uint8_t>(written.begin(), written.end())), EngineReads(c.file)) << c.what;
        // Reading what was written shows the same choices again.
        const Choices again = vkconfig::ChoicesOfFile(written.data(), written.size(), true);
        // A second read and write must give back identical bytes, so repeated saves never drift.
        EXPECT_EQ(vkconfig::StoreChoices(again, written), written) << c.what;
    }
}

TEST_F(SettingsModelTest, ChoicesLandInTheirWordsAndOtherWordsStay) {
    std::vector<uint8_t> file(128);
    // Each byte gets a different value (0xA0 plus its position, wrapping past 0xFF), so any change
    // to a byte outside the used words shows up.
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(0xA0 + i);
    Choices c = vkconfig::ChoicesOfFile(file.data(), file.size(), true);
    c.drawingMode = vkconfig::kDrawCpuNearest;
    c.fullScreenScaling = vkconfig::kScaleNone;
    c.twoWorkers = false;
    const SettingsBytes written = vkconfig::StoreChoices(c, vkconfig::BytesOfFile(file.data(), file.size()));
    const std::vector<int> used = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int word = 0; word < 32; ++word) {
        const bool isUsed = std::find(used.begin(), used.end(), word) != used.end();
        for (int b = 0; b < 4; ++b) {
            // Words listed in `used` are skipped, because the choices are allowed to rewrite them.
            if (isUsed) continue;
            EXPECT_EQ(written[word * 4 + b], file[word * 4 + b]) << "word " << word;
        }
    }
    // Only the low byte of each word is checked: word 8 must become 3 for no scaling, word 7 must
    // become 3 for CPU nearest drawing, and word 4 must become 0 for a single worker.
    EXPECT_EQ(written[8 * 4], 3);
    EXPECT_EQ(written[7 * 4], 3);
    EXPECT_EQ(written[4 * 4], 0);
    const Effective e = EngineReads(std::vector<uint8_t>(written.begin(), written.end()));
    EXPECT_EQ(e.direct3D, 0);
    EXPECT_EQ(e.smooth, 0);
    EXPECT_EQ(e.scaling, 0);
    EXPECT_EQ(e.maxWorkers, 1);
}

}  // namespace
