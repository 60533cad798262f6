// The DirectX version as the system libraries' file versions tell it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "display/present/directx_version.h"
#include "engine/base/headless/headless_host.h"

namespace {

// Points the global host at a headless one for each test, so every file-version lookup is answered
// from the host's map; TearDown puts the earlier host back.
class DirectXVersionTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = g_Host;
        g_Host = &host;
    }
    void TearDown() override { g_Host = saved; }

    // Replaces all known file versions. Each name is keyed under the host's system folder, which
    // is how clearing that folder later hides every file.
    void Files(const std::vector<std::pair<const char*, Version64>>& files) {
        host.fileVersions.clear();
        for (const auto& [name, version] : files) host.fileVersions[host.systemFolder + name] = version;
    }

    HeadlessHost host;
    Host* saved = nullptr;
};

// Each row lists the readable files and the expected major, minor and letter. A blank letter means
// the version has no letter.
TEST_F(DirectXVersionTest, TheNewestRecognisedFileSetsTheVersion) {
    const Version64 ddraw5 = MakeVersion64(5, 1, 2600, 0);
    const struct {
        const char* what;
        std::vector<std::pair<const char*, Version64>> files;
        DirectXVersion want;
    } kCases[] = {
        {"nothing readable", {}, {0, 0, ' '}},
        {"only the first ddraw", {{"\\ddraw.dll", MakeVersion64(4, 2, 0, 95)}}, {1, 0, ' '}},
        {"a ddraw just older than the first", {{"\\ddraw.dll", MakeVersion64(4, 2, 0, 94)}}, {0, 0, ' '}},
        {"8.1a", {{"\\ddraw.dll", ddraw5}, {"\\d3d8.dll", MakeVersion64(5, 1, 2600, 901)}}, {8, 1, 'a'}},
        {"8.1, one revision short of 8.1a",
         {{"\\ddraw.dll", ddraw5}, {"\\d3d8.dll", MakeVersion64(5, 1, 2600, 900)}}, {8, 1, ' '}},
        {"8.1 by the major-4 threshold", {{"\\d3d8.dll", MakeVersion64(4, 8, 1, 881)}}, {8, 1, ' '}},
        // Rows by major version pass for 4 and 5 only: ddraw 6 reaches 7.0, not 8.0.
        {"a ddraw of major 6", {{"\\ddraw.dll", MakeVersion64(6, 0, 0, 0)}}, {7, 0, ' '}},
        {"8.1b", {{"\\ddraw.dll", ddraw5}, {"\\mpg2splt.ax", MakeVersion64(6, 3, 1, 885)}}, {8, 1, 'b'}},
        {"8.2", {{"\\ddraw.dll", ddraw5}, {"\\dpnet.dll", MakeVersion64(5, 2, 3677, 134)}}, {8, 2, ' '}},
        {"any readable d3d9", {{"\\ddraw.dll", MakeVersion64(4, 2, 0, 95)}, {"\\d3d9.dll", 0}}, {9, 0, ' '}},
        {"d3d9 after newer-looking others",
         {{"\\dpnet.dll", MakeVersion64(5, 2, 3677, 134)}, {"\\d3d9.dll", MakeVersion64(5, 3, 2600, 5512)}},
         {9, 0, ' '}},
    };
    for (const auto& c : kCases) {
        Files(c.files);
        // The outputs start as 77 and '?', so an output the call never writes would fail the check
        // instead of passing by accident.
        uint32_t major = 77, minor = 77;
        char letter = '?';
        EXPECT_EQ(GetDirectXVersion(&major, &minor, &letter), 0) << c.what;
        EXPECT_EQ(major, c.want.major) << c.what;
        EXPECT_EQ(minor, c.want.minor) << c.what;
        EXPECT_EQ(letter, c.want.letter) << c.what;
    }
}

TEST_F(DirectXVersionTest, WithoutASystemFolderNothingIsFoundAndNullPointersAreSkipped) {
    Files({{"\\d3d9.dll", MakeVersion64(9, 0, 0, 0)}});
    uint32_t major = 0;
    EXPECT_EQ(GetDirectXVersion(&major, nullptr, nullptr), 0);
    EXPECT_EQ(major, 9u);
    // With no system folder, no file can be found. All three outputs are then reset to 0, 0 and a
    // blank, not left at their old values of 9, 5 and 'x'.
    host.systemFolder.clear();
    uint32_t minor = 5;
    char letter = 'x';
    EXPECT_EQ(GetDirectXVersion(&major, &minor, &letter), 0);
    EXPECT_EQ(major, 0u);
    EXPECT_EQ(minor, 0u);
    EXPECT_EQ(letter, ' ');
    // Null output pointers are skipped rather than written. Even three of them still return 0.
    EXPECT_EQ(GetDirectXVersion(nullptr, nullptr, nullptr), 0);
}

TEST_F(DirectXVersionTest, FileVersionsAreReadAndComparedAsUnsignedNumbers) {
    // Each of the four 16-bit fields holds one part: 0x0005, 0x0001, 0x0A28 = 2600, 0x0385 = 901.
    EXPECT_EQ(MakeVersion64(5, 1, 2600, 901), 0x000500010A280385ull);
    // A major version of 0xFFFF must compare above 1. Read as signed 16-bit values it would be -1
    // and compare below.
    EXPECT_EQ(CompareVersion64(MakeVersion64(0xFFFF, 0, 0, 0), MakeVersion64(1, 0, 0, 0)), 1);
    EXPECT_EQ(CompareVersion64(MakeVersion64(4, 2, 0, 94), MakeVersion64(4, 2, 0, 95)), -1);
    EXPECT_EQ(CompareVersion64(MakeVersion64(4, 2, 0, 95), MakeVersion64(4, 2, 0, 95)), 0);

    Files({{"\\ddraw.dll", MakeVersion64(4, 2, 0, 95)}});
    Version64 v = 0;
    EXPECT_EQ(GetFileVersion((host.systemFolder + "\\ddraw.dll").c_str(), &v), kHrOk);
    EXPECT_EQ(v, MakeVersion64(4, 2, 0, 95));
    // A missing file gives kHrFail, while a null path or a null output gives kHrInvalidArg.
    EXPECT_EQ(GetFileVersion((host.systemFolder + "\\none.dll").c_str(), &v), kHrFail);
    EXPECT_EQ(GetFileVersion(nullptr, &v), kHrInvalidArg);
    EXPECT_EQ(GetFileVersion("x", nullptr), kHrInvalidArg);

    // This host reports out-of-memory for every file. GetFileVersion must turn that into
    // kHrOutOfMemory. TearDown still restores the saved host afterwards.
    struct NoMemoryHost : HeadlessHost {
        int FileVersion(const char*, uint64_t*) override { return kFileVersionNoMemory; }
    } noMemory;
    g_Host = &noMemory;
    EXPECT_EQ(GetFileVersion("x", &v), kHrOutOfMemory);
}

}  // namespace
