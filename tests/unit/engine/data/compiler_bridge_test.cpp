/*
 * Tests how the engine takes the script compiler's output. The output is a handshake area and a
 * block of records, each holding a 32-bit name length, the name with its NUL, a 32-bit data size
 * and the data. CompilerOutput builds both from name and data pairs and a folder. Accept hands
 * them to the engine, which fills g_CompilerFiles, g_CompilerFileCount and, on success,
 * g_ProjectFolder. The handshake prepared for the compiler, and RunScriptCompiler's reports under
 * the headless host, are also checked.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/data/formats.h"
#include "engine/data/compiler_bridge.h"
#include "game_folder.h"

namespace {

// Lists the accepted files' names in the order they were received.
std::vector<std::string> ReceivedNames() {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < g_CompilerFileCount; ++i) names.emplace_back(g_CompilerFiles[i]->name);
    return names;
}

using Names = std::vector<std::string>;

TEST(CompilerBridge, ReceivedBlockIsCheckedRecordByRecord) {
    // Records of 27 bytes (4 + 16 + 4 + 3) and 30 bytes (4 + 14 + 4 + 8).
    const std::vector<std::pair<std::string, std::string>> two = {{"vkbin\\vkcfg.vkb", "cfg"}, {"vkbin\\vkc.vkb", "commands"}};
    struct Case {
        const char* what;
        std::function<void(CompilerOutput&)> change;
        int32_t result;
        Names names;
    };
    // Rules shown by the cases: a handshake result of 0 makes Accept return 1 but still takes the
    // files. The file count limits the records read, and a count larger than the records present
    // stops at the last one. A record that does not fit ends the reading and keeps the earlier
    // records. A bad first record takes nothing. Any unusable folder gives -1.
    const Case cases[] = {
        {"two files", [](CompilerOutput&) {}, 0, {"vkbin\\vkcfg.vkb", "vkbin\\vkc.vkb"}},
        {"compilation failed", [](CompilerOutput& o) { o.handshake[kHandshakeResult] = 0; }, 1,
         {"vkbin\\vkcfg.vkb", "vkbin\\vkc.vkb"}},
        {"file count 0", [](CompilerOutput& o) { o.SetU32(kHandshakeFileCount, 0); }, 0, {}},
        {"fewer files than records", [](CompilerOutput& o) { o.SetU32(kHandshakeFileCount, 1); }, 0, {"vkbin\\vkcfg.vkb"}},
        {"more files than records", [](CompilerOutput& o) { o.SetU32(kHandshakeFileCount, 0xFFFFFFFFu); }, 0,
         {"vkbin\\vkcfg.vkb", "vkbin\\vkc.vkb"}},
        {"empty block", [](CompilerOutput& o) { o.block.clear(); }, 0, {}},
        {"last record's data passes the end", [](CompilerOutput& o) { o.block.pop_back(); }, 0, {"vkbin\\vkcfg.vkb"}},
        {"last record's size cut off", [](CompilerOutput& o) { o.block.resize(27 + 4 + 14 + 2); }, 0,
         {"vkbin\\vkcfg.vkb"}},
        {"name without its NUL", [](CompilerOutput& o) { o.block[4 + 15] = 'x'; }, 0, {}},
        {"name length 0", [](CompilerOutput& o) { std::memset(o.block.data(), 0, 4); }, 0, {}},
        {"name length past the end",
         [](CompilerOutput& o) {
             // A name length of 1000 in the first record runs past the block, so no file is taken.
             auto b = Le32Bytes(1000);
             std::copy(b.begin(), b.end(), o.block.begin());
         },
         0, {}},
        {"data size past the end",
         [](CompilerOutput& o) {
             // Bytes 4 + 16 onward are the first record's data size. A size past the end stops
             // reading before that record.
             auto b = Le32Bytes(0xFFFFFFF0u);
             std::copy(b.begin(), b.end(), o.block.begin() + 4 + 16);
         },
         0, {}},
        {"folder without its NUL",
         [](CompilerOutput& o) { std::memset(&o.handshake[kHandshakeFolder], 'a', kHandshakeFolderSize); }, -1, {}},
        {"folder longer than a path",
         [](CompilerOutput& o) { std::memset(&o.handshake[kHandshakeFolder], 'a', kHostPathSize); }, -1, {}},
        {"empty folder", [](CompilerOutput& o) { o.handshake[kHandshakeFolder] = 0; }, -1, {}},
        {"folder of 260 bytes",
         [](CompilerOutput& o) {
             // kHostPathSize - 1 bytes with a NUL in the last slot fit, while the same field
             // filled to kHostPathSize with no NUL is refused.
             std::memset(&o.handshake[kHandshakeFolder], 'a', kHostPathSize - 1);
             o.handshake[kHandshakeFolder + kHostPathSize - 1] = 0;
         },
         0, {"vkbin\\vkcfg.vkb", "vkbin\\vkc.vkb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own game folder and a freshly built output.
        GameFolder game;
        CompilerOutput output(two, "c:\\games\\demo\\");
        c.change(output);
        // The folder is set to "before" so the test can see whether Accept replaced it.
        std::strcpy(g_ProjectFolder, "before");
        int32_t result = output.Accept();
        EXPECT_EQ(result, c.result);
        // With -1 the received files are not checked at all.
        if (c.result != -1) {
            EXPECT_EQ(ReceivedNames(), c.names);
        }
        // The project folder is taken only from a successful compilation with a usable folder.
        std::string folder = c.result != 0 ? "before" : reinterpret_cast<const char*>(&output.handshake[kHandshakeFolder]);
        EXPECT_EQ(g_ProjectFolder, folder);
        // The first accepted file's data must be "cfg" and the second's "commands", so a record
        // cut short never yields partial data.
        for (uint32_t i = 0; i < g_CompilerFileCount; ++i) {
            const CompilerMemoryFile* f = g_CompilerFiles[i];
            EXPECT_EQ(std::string(reinterpret_cast<char*>(f->data), f->size), i == 0 ? "cfg" : "commands");
        }
    }
}

TEST(CompilerBridge, ReceivedFilesAreTheEnginesOwnCopy) {
    GameFolder game;
    // One file, "labels", is received, so the loader can find it as compiler file 0.
    CompilerOutput output({{"vkbin\\vkl.vkb", "labels"}}, "c:\\p");
    ASSERT_EQ(output.Accept(), 0);
    std::fill(output.block.begin(), output.block.end(), 0);  // the mapping is gone
    ResourceSource s{};
    // The lookup in upper case still finds the name received in lower case.
    ASSERT_EQ(LoadDataFile(&s, "VKBIN\\VKL.VKB", 1, 1), 0);
    EXPECT_EQ(s.kind, kSourceCompilerFile);
    EXPECT_EQ(s.fileType, kFileOther);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.data), s.size), "labels");
    // The loaded bytes are a separate allocation that the caller frees, not the engine's stored
    // file.
    EXPECT_NE(s.data, g_CompilerFiles[0]->data);
    std::free(s.data);
}

TEST(CompilerBridge, HandshakeCarriesTheVersionAndTheGameFolder) {
    GameFolder game;
    std::strcpy(g_DataRoot, "c:\\game\\");
    std::vector<uint8_t> h(kHandshakeSize, 0);
    // The version is written little-endian at kHandshakeVersion, and the folder written is
    // g_DataRoot.
    PrepareCompilerHandshake(h.data());
    EXPECT_EQ(std::vector<uint8_t>(h.begin() + kHandshakeVersion, h.begin() + kHandshakeVersion + 4), Le32Bytes(kDataVersion));
    EXPECT_STREQ(reinterpret_cast<char*>(&h[kHandshakeFolder]), "c:\\game\\");
    // The ready, ack and result bytes all start at 0.
    EXPECT_EQ(h[kHandshakeReady] | h[kHandshakeAck] | h[kHandshakeResult], 0);
}

TEST(CompilerBridge, MissingCompilerShowsTheLicenceNotice) {
    GameFolder game;
    // With no compiler in the game folder the call returns 1, names the debug window "License
    // Information", shows message 100000 as its only dialog and requests quit.
    EXPECT_EQ(RunScriptCompiler(), 1);
    EXPECT_STREQ(g_DebugWindowTitle, "License Information");
    EXPECT_EQ(FirstDialog(), GetErrorMessage(100000));
    EXPECT_EQ(DefaultHeadlessHost().errorDialogs.size(), 1u);
    EXPECT_EQ(g_QuitRequested, 1);
    // The notice's title is this run's: a reset run reports under the debug window's own.
    ResetErrorState();
    EXPECT_STREQ(g_DebugWindowTitle, "VELKOR Debug Info.");
}

TEST(CompilerBridge, HeadlessHostCannotStartACompiler) {
    GameFolder game;
    // Only the file's presence matters here.
    game.Write("system/VKCom/VKCom.exe", "MZ");
    // The call still returns 1, but the report is a message box with kCompilerStartFailedText
    // instead of an error dialog.
    EXPECT_EQ(RunScriptCompiler(), 1);
    EXPECT_TRUE(DefaultHeadlessHost().errorDialogs.empty());
    ASSERT_EQ(DefaultHeadlessHost().boxes.size(), 1u);
    EXPECT_EQ(DefaultHeadlessHost().boxes[0].text, kCompilerStartFailedText);
}

}  // namespace
