/*
 * Unit tests for the start-up routines. They cover copying the command line, mapping OS build
 * numbers to codes, sizing the worker pool, deriving paths from the executable path, reading the
 * block appended after the executable image, sizing the screen and probing the current folder for
 * writes. The routines read and write shared globals, so each test sets the globals it depends on.
 * Several tests put them back afterwards so that later tests start from known values.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/window/engine_window.h"
#include "display/window/screen.h"
#include "engine/base/errors.h"
#include "engine/base/headless/headless_host.h"
#include "program/startup.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so the settings-file check compares exact contents, line
// endings included.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each case passes argv as C strings that point into `source`. At most eight arguments after the
// program name are counted, so an 11-entry argv still gives a count of 8 with entries 0 to 8
// copied.
TEST(CommandLineArgs, KeepsProgramAndFirstEightAsCopies) {
    struct Case {
        std::vector<std::string> argv;
        uint32_t count;
    } cases[] = {
        {{"game.exe"}, 0},
        {{"game.exe", "/vkcfg"}, 1},
        {{"g", "1", "2", "3", "4", "5", "6", "7", "8"}, 8},
        {{"g", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, 8},
        {{}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> source = c.argv;
        std::vector<const char*> argv;
        for (const std::string& s : source) argv.push_back(s.c_str());
        // The argc passed is argv.size(), so the empty case passes 0 with no program name at all.
        CopyCommandLineArgs(static_cast<int>(argv.size()), argv.data());
        // The copies outlive and ignore the caller's strings.
        for (std::string& s : source) s.assign(s.size(), 'x');
        // The count leaves out the program name: {"game.exe", "/vkcfg"} gives 1.
        EXPECT_EQ(g_CommandLineArgCount, c.count);
        // All nine slots must be non-null after every call, including slots past the arguments
        // that were given.
        for (uint32_t i = 0; i < 9; ++i) {
            ASSERT_NE(CommandLineArgs[i], nullptr) << i;
            // Slots past the count, or past the given argv, must read as empty strings rather than
            // keep text from the previous case.
            std::string expected = i < c.argv.size() && i <= c.count ? c.argv[i] : "";
            EXPECT_EQ(CommandLineArgs[i], expected) << "entry " << i << " of " << c.argv.size();
        }
    }
}

// Only exact build numbers map to a code: 2600 gives 50, but 2601 gives 255, as do 0 and any build
// not in the table.
TEST(OsVersion, BuildNumbersGiveTheirCodes) {
    struct Case {
        uint32_t build;
        uint8_t code;
    } cases[] = {
        {950, 1},   {1111, 2},  {1212, 3},  {1214, 4},  {1057, 12}, {1381, 13}, {1998, 20},
        {2222, 21}, {3000, 30}, {2195, 40}, {2211, 45}, {2257, 45}, {2600, 50}, {3790, 60},
        {5219, 65}, {5743, 65}, {6000, 70}, {6002, 70}, {6801, 80}, {7600, 80},
        {0x0A000000u | 2600, 50},  // only the low 16 bits count
        {9200, 255}, {19045, 255}, {0, 255}, {2601, 255},
    };
    for (const Case& c : cases) EXPECT_EQ(OsVersionCodeForBuild(c.build), c.code) << c.build;
}

// The worker count is the processor count clamped to 1..g_MaxWorkers. So 0 processors still give 1
// worker, and 300 processors with a limit of 2 give 2.
TEST(SystemValues, WorkerCountFollowsProcessorsWithinLimits) {
    struct Case {
        uint32_t processors;
        uint8_t maxWorkers, workers;
    } cases[] = {{0, 2, 1}, {1, 2, 1}, {2, 2, 2}, {16, 2, 2}, {16, 1, 1}, {300, 2, 2}};
    for (const Case& c : cases) {
        g_MaxWorkers = c.maxWorkers;
        SetWorkerCount(c.processors);
        EXPECT_EQ(g_WorkerCount, c.workers) << c.processors << " processors, limit " << int(c.maxWorkers);
    }
    // g_MaxWorkers is shared with other tests, so it goes back to 2 here.
    g_MaxWorkers = 2;
}

// The expectations show what the derivation must produce. g_ExePath is lower-cased in place. The
// instance name turns each '\' into ':' but leaves '/' alone. The data root is everything up to
// the last separator, written with '\'. So "D:/Play/x.exe" gives the root "d:\play\", and
// "C:Game.exe", which has no separator, gives "c:\".
TEST(HostPaths, DerivedFromTheExecutablePath) {
    struct Case {
        const char* exe;
        const char* lowered;
        const char* instance;
        const char* root;
    } cases[] = {
        {"C:\\Games\\My Game\\Velkor.EXE", "c:\\games\\my game\\velkor.exe", "c::games:my game:velkor.exe",
         "c:\\games\\my game\\"},
        {"D:/Play/x.exe", "d:/play/x.exe", "d:/play/x.exe", "d:\\play\\"},
        // 0x95 0x5C is one character whose second byte is '\': neither a separator nor a ':'.
        {"C:\\\x95\x5C\\A.exe", "c:\\\x95\x5C\\a.exe", "c::\x95\x5C:a.exe", "c:\\\x95\x5C\\"},
        // 0x83 0x41: the second byte 'A' is not lower-cased.
        {"C:\\\x83\x41\\B.exe", "c:\\\x83\x41\\b.exe", "c::\x83\x41:b.exe", "c:\\\x83\x41\\"},
        {"C:Game.exe", "c:game.exe", "c:game.exe", "c:\\"},
    };
    for (const Case& c : cases) {
        std::strcpy(g_ExePath, c.exe);
        // DeriveHostPaths takes its only input from g_ExePath, so the strcpy has to come first.
        DeriveHostPaths();
        EXPECT_STREQ(g_ExePath, c.lowered);
        EXPECT_STREQ(g_InstanceName, c.instance);
        EXPECT_STREQ(g_DataRoot, c.root);
    }
}

// Each test gets its own folder under the temp directory, named with the process id. The
// appended-block globals are cleared both before and after each test, because the routines under
// test read them.
class AppendedBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vk-appended-" + std::to_string(getpid()));
        fs::create_directories(dir);
        Reset();
    }
    void TearDown() override {
        fs::remove_all(dir);
        Reset();
    }
    static void Reset() {
        g_ExeImageSize = g_ExeFileLength = g_AppendedPackOffset = 0;
        g_ScreenSaverMode = g_IsPackaged = g_PacksInExe = 0;
    }
    // Encodes a value as four little-endian bytes, the layout the header fields are read in.
    static std::string U32(uint32_t v) {
        return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    }
    // Writes the bytes as game.exe and points g_ExePath at it, which is where the routines under
    // test look for the file.
    void WriteExe(const std::string& bytes) {
        fs::path p = dir / "game.exe";
        std::ofstream(p, std::ios::binary) << bytes;
        std::strcpy(g_ExePath, p.c_str());
    }
    fs::path dir;
};

// An appended block is 16 bytes: "VKER", a pack offset, a preview length and a zero word. It
// starts at g_ExeImageSize. Offsets count from the start of the block, so "pack behind the header"
// uses 16. In "preview that fits", 16 + 6 = 22 lands exactly at the end of the 86-byte file and is
// accepted. An offset of 0xFFFFFFF0 would wrap to 0x30 in 32-bit arithmetic, yet it is still
// rejected.
TEST_F(AppendedBlockTest, HeaderIsReadOnlyWhenItAndWhatItNamesLieInsideTheFile) {
    const std::string image(64, 'M');
    auto block = [&](uint32_t packOffset, uint32_t preview) {
        return "VKER" + U32(packOffset) + U32(preview) + U32(0);
    };
    struct Case {
        const char* what;
        uint32_t imageSize;
        std::string file;
        bool hasBlock, packaged, screenSaver;
        uint32_t packOffset;
    } cases[] = {
        {"no size resource", 0, image + block(16, 0), false, false, false, 0},
        {"file shorter than the image", 64, image.substr(0, 40), false, false, false, 0},
        {"size equals the file", 64, image, false, false, false, 0},
        {"magic only, header cut short", 64, image + "VKER", false, false, false, 0},
        {"header cut inside its fields", 64, image + "VKER" + U32(16), false, false, false, 0},
        {"wrong magic", 64, image + "VKEX" + U32(16) + U32(0) + U32(0) + "PACK", false, false, false, 0},
        {"pack behind the header", 64, image + block(16, 0) + "PACK", true, true, false, 16},
        {"pack offset past the end", 64, image + block(1000, 0) + "PACK", false, false, false, 0},
        {"pack offset wraps past 4 GiB", 64, image + block(0xFFFFFFF0u, 0), false, false, false, 0},
        {"preview that fits", 64, image + block(16 + 6, 6) + "BM1234", true, true, true, 22},
        {"preview longer than the file", 64, image + block(16, 0x7FFFFFFF) + "BM", false, false, false, 0},
        // The compiler's placeholder never enables an archive, whatever stands behind it.
        {"placeholder size 4", 4, "MZVK" + block(16, 0) + "PACK", true, false, false, 16},
    };
    for (const Case& c : cases) {
        Reset();
        WriteExe(c.file);
        g_ExeImageSize = c.imageSize;
        // The order matters. ReadAppendedBlockHeader returns the file length and records the
        // header, then DetectAppendedArchive decides from that header whether a pack is present.
        g_ExeFileLength = ReadAppendedBlockHeader();
        DetectAppendedArchive();
        // The returned length is the real file size in every case, even when no header is
        // accepted.
        EXPECT_EQ(g_ExeFileLength, c.file.size()) << c.what;
        EXPECT_EQ(HasAppendedBlock(), c.hasBlock ? 1 : 0) << c.what;
        EXPECT_EQ(g_IsPackaged, c.packaged ? 1 : 0) << c.what;
        // A packaged build and packs inside the executable go together in every case here.
        EXPECT_EQ(g_PacksInExe, c.packaged ? 1 : 0) << c.what;
        EXPECT_EQ(g_ScreenSaverMode, c.screenSaver ? 1 : 0) << c.what;
        EXPECT_EQ(g_AppendedPackOffset, c.packOffset) << c.what;
    }
}

// A file that cannot be opened gives length 0 and no block, even though an image size is set.
TEST_F(AppendedBlockTest, MissingExecutableHasNoLength) {
    std::strcpy(g_ExePath, (dir / "absent.exe").c_str());
    g_ExeImageSize = 64;
    EXPECT_EQ(ReadAppendedBlockHeader(), 0u);
    EXPECT_EQ(HasAppendedBlock(), 0);
}

// The display size is always the game size. The client size stays at the game size only when both
// sides fit the desktop; otherwise it becomes half the desktop, rounded down. For example,
// 1400x800 on 1367x767 gives 683x383, and 2000x600 on 1920x1080 gives 960x540 even though the
// height fits. In screen-saver mode, both the client size and the window record take the desktop
// size.
TEST(ScreenSizes, ClientSizeHalvesTheDesktopWhenTheGameIsLarger) {
    struct Case {
        int32_t width, height, desktopW, desktopH;
        uint8_t screenSaver;
        int32_t clientW, clientH, recordW, recordH;
    } cases[] = {
        {800, 600, 1920, 1080, 0, 800, 600, 800, 600},
        {1920, 1080, 1920, 1080, 0, 1920, 1080, 1920, 1080},
        {2000, 600, 1920, 1080, 0, 960, 540, 2000, 600},
        {800, 1200, 1920, 1080, 0, 960, 540, 800, 1200},
        {1400, 800, 1367, 767, 0, 683, 383, 1400, 800},
        {800, 600, 1920, 1080, 1, 1920, 1080, 1920, 1080},  // screen saver: the desktop
    };
    for (const Case& c : cases) {
        WindowRecord main{};
        main.width = c.width;
        main.height = c.height;
        g_DesktopWidth = c.desktopW;
        g_DesktopHeight = c.desktopH;
        g_ScreenSaverMode = c.screenSaver;
        // InitScreenSizes reads the desktop size and g_ScreenSaverMode from globals, so these are
        // set before the call.
        InitScreenSizes(&main);
        EXPECT_EQ(g_DisplayWidth, c.width);
        EXPECT_EQ(g_DisplayHeight, c.height);
        EXPECT_EQ(g_ClientWidth, c.clientW) << c.width << "x" << c.height;
        EXPECT_EQ(g_ClientHeight, c.clientH) << c.width << "x" << c.height;
        EXPECT_EQ(main.width, c.recordW);
        EXPECT_EQ(main.height, c.recordH);
    }
    g_ScreenSaverMode = 0;
}

// The first allocation must succeed without a quit request. A client width of -1 must instead
// leave a null buffer, set g_QuitRequested and record exactly one error dialog on the headless
// host.
TEST(ScreenSizes, ScaledFrameBufferFailureIsAFatalReport) {
    g_QuitRequested = 0;
    ResetErrorState();
    DefaultHeadlessHost().errorDialogs.clear();
    g_ClientWidth = 320;
    g_ClientHeight = 240;
    AllocScaledFrameBuffer();
    ASSERT_NE(g_ScaledFrameBuffer, nullptr);
    // The buffer must reach at least index 320*240 + 320, one row plus one element past
    // width*height.
    g_ScaledFrameBuffer[320 * 240 + 320] = 0;  // the last whole pixel of the buffer is ours
    EXPECT_EQ(g_QuitRequested.load(), 0);

    g_ClientWidth = -1;
    AllocScaledFrameBuffer();
    EXPECT_EQ(g_ScaledFrameBuffer, nullptr);
    EXPECT_EQ(g_QuitRequested.load(), 1);
    EXPECT_EQ(DefaultHeadlessHost().errorDialogs.size(), 1u);
    // The quit flag is shared, so it is cleared for the tests that follow.
    g_QuitRequested = 0;
}

// Makes a per-process temp folder the current directory, because CheckWritableFolder probes the
// current folder. The old current directory is restored before the folder is removed.
class WritableFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        old = fs::current_path();
        dir = fs::temp_directory_path() / ("vk-writable-" + std::to_string(getpid()));
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(old);
        fs::remove_all(dir);
    }
    fs::path old, dir;
};

// The probe must clear g_ReadOnlyMedium, leave an existing vkcfg.ini byte for byte as it was, and
// leave no other files behind.
TEST_F(WritableFolderTest, ProbeLeavesTheUsersSettingsFileAlone) {
    std::ofstream(dir / "vkcfg.ini", std::ios::binary) << "[user]\nkeep=1\n";
    g_ReadOnlyMedium = 1;
    EXPECT_EQ(CheckWritableFolder(), 0);
    EXPECT_EQ(g_ReadOnlyMedium, 0);
    EXPECT_EQ(Slurp(dir / "vkcfg.ini"), "[user]\nkeep=1\n");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"vkcfg.ini"});
}

TEST_F(WritableFolderTest, FolderThatCannotTakeAFileIsReadOnly) {
    // A removed current folder refuses new files even to root.
    fs::path gone = dir / "gone";
    fs::create_directories(gone);
    fs::current_path(gone);
    // Removing the folder after entering it leaves a current directory that cannot take new files.
    // The call still returns 0 but sets g_ReadOnlyMedium.
    fs::remove(gone);
    g_ReadOnlyMedium = 0;
    EXPECT_EQ(CheckWritableFolder(), 0);
    EXPECT_EQ(g_ReadOnlyMedium, 1);
}

}  // namespace
