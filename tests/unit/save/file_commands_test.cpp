// The file commands and the picture writers, on a throw-away game folder.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compiled_vm_fixture.h"
#include "engine/data/preload_cache.h"
#include "layers/image/picture_writers.h"
#include "layers/layer_image.h"
#include "save/file_commands.h"
#include "tests/unit/game_folder.h"

namespace vmtest {
namespace {

// A 3 x 2 picture whose every byte differs; alpha 0x10.
struct Picture {
    Picture() {
        // Byte i of the six pixels is 0x20 + i, except every fourth byte (3, 7, ... 23), the
        // alpha, which is 0x10. No two colour bytes match, so a swapped channel, column or row
        // changes what is written.
        for (size_t i = 0; i < 24; ++i) bytes[i] = static_cast<uint8_t>(i % 4 == 3 ? 0x10 : 0x20 + i);
        image.width = 3;
        image.height = 2;
        // The image borrows the vector's storage. Copying a Picture copies the bytes, but the
        // copy's image still points at the original's.
        image.pixels = reinterpret_cast<uint32_t*>(bytes.data());
    }
    // 40 bytes, that is width x 4 x (height + 1) + 4. The six pixels use only the first 24, and
    // the rest stays zero.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(3 * 4 * 3 + 4);
    LayerImage image{};
};

// Runs compiled scripts against a throw-away GameFolder and puts the global layer tree and preload
// lists back afterwards, since the commands under test change process-wide state.
class FileCommandsTest : public CompiledVmTest {
protected:
    void SetUp() override {
        CompiledVmTest::SetUp();
        // Kept so TearDown can tell whether MakeLayer replaced the tree, and can restore the old
        // root and directory.
        savedRoot_ = g_LayerRoot;
        savedDir_ = g_CurrentLayerDir;
        host.calls.clear();
    }
    void TearDown() override {
        // Each preloaded entry owns a malloc'd name and data block. Freeing them and zeroing every
        // count keeps one test's preloads out of the next.
        for (int list = 0; list < kPreloadLists; ++list) {
            for (uint32_t e = 0; e < g_PreloadCount[list]; ++e) {
                std::free(g_PreloadCache.names[list][e]);
                std::free(g_PreloadCache.data[list][e]);
            }
            g_PreloadCount[list] = 0;
        }
        // Only a test that called MakeLayer changes the root, and only then do the nodes in made_
        // exist. Their payloads belong to a Picture on the stack and are not freed here.
        if (g_LayerRoot != savedRoot_) {
            for (NamedNode* n : made_) {
                std::free(n->name);
                std::free(n);
            }
            g_LayerRoot = savedRoot_;
            g_CurrentLayerDir = savedDir_;
        }
        host.writeLimit = -1;
        CompiledVmTest::TearDown();
    }
    void Run(const std::string& globals, const std::string& body) {
        // The globals come before the *SYSTEM_START label and the body after it. The body ends
        // with endprogram, so a clean run sets g_QuitRequested.
        StartProject({{"main.vks", globals + "*SYSTEM_START\n" + body + "endprogram\n"}});
        TagCodes({101000, 101140, 101250, 100252});
        Passes(3);
    }
    // For scripts that must succeed: it checks both that endprogram was reached and that no error
    // dialog was raised, and prints the last dialog when either check fails.
    void RunClean(const std::string& globals, const std::string& body) {
        Run(globals, body);
        EXPECT_EQ(g_QuitRequested, 1) << "the script did not end";
        EXPECT_TRUE(host.errorDialogs.empty()) << LastDialog();
    }
    // A layer tree of the group "W0" holding the layer "pic" with `image`.
    void MakeLayer(LayerImage* image) {
        // The root has an empty name. The layer's payload is the caller's image, which must
        // outlive the tree.
        g_LayerRoot = CreateNamedNode("", 0, true);
        NamedNode* group = CreateNamedNode("W0", 2, true);
        NamedNode* layer = CreateNamedNode("pic", 3, false);
        InsertChildSorted(g_LayerRoot, group, 0);
        InsertChildSorted(group, layer, 0);
        layer->payload = image;
        // The current directory names the group, so a command's layer="pic" resolves to this
        // layer.
        g_CurrentLayerDir = dir_;
        // Listed child first; TearDown frees each node and its name but not the payload.
        made_ = {layer, group, g_LayerRoot};
    }
    // Finds the zlib level of a PNG's first IDAT chunk. Chunks follow the 8-byte signature, and
    // each is length (4 bytes, big-endian), type (4), data and CRC (4), hence the step of 12 +
    // length.
    static uint8_t ZlibLevelOf(const std::vector<uint8_t>& png) {
        for (size_t at = 8; at + 12 <= png.size();) {
            const uint32_t length = static_cast<uint32_t>(png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]);
            // IDAT data starts with the zlib header, whose second byte (at + 9) holds FLEVEL in
            // its top two bits. zlib sets FLEVEL to 1 for levels 2 to 5 and to 3 for levels 7 to
            // 9, so level 5 reads 1 and level 9 reads 3.
            if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) return static_cast<uint8_t>(png.at(at + 9) >> 6);
            at += 12 + length;
        }
        // 0xFF means no IDAT chunk was found; no FLEVEL can take that value.
        return 0xFF;
    }
    // Returns the 64 entries of a JPEG's first quantization table. After the FF DB marker come a
    // 2-byte length and one precision/id byte, so for an 8-bit table the entries sit at at + 5 to
    // at + 68. An empty result means no marker was found.
    static std::vector<uint8_t> FirstJpegTable(const std::vector<uint8_t>& jpeg) {
        for (size_t at = 2; at + 4 < jpeg.size(); ++at)
            if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDB) return std::vector<uint8_t>(jpeg.begin() + at + 5, jpeg.begin() + at + 69);
        return {};
    }
    GameFolder game;

private:
    NamedNode* savedRoot_ = nullptr;
    char* savedDir_ = nullptr;
    char dir_[3] = {'W', '0', 0};
    std::vector<NamedNode*> made_;
};

// The expected header: file size 78 (54 header bytes plus two rows of 12), pixel data at 54, a
// 40-byte info header, width 3, height 2, one plane and 24 bits. The remaining header bytes are
// zero.
TEST_F(FileCommandsTest, BmpIsWrittenByteForByte) {
    Picture p;
    ASSERT_EQ(WriteBmpFile(&p.image, "pic.bmp"), 0);
    std::vector<uint8_t> expected = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0,
                                     1, 0, 24, 0};
    expected.resize(54, 0);
    for (int y = 1; y >= 0; --y) {  // bottom row first
        // Each pixel contributes its first three bytes in memory order; its alpha byte is never
        // written.
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) expected.push_back(p.bytes[static_cast<size_t>((y * 3 + x) * 4 + c)]);
        expected.insert(expected.end(), 3, 0);  // 9 bytes padded to 12
    }
    EXPECT_EQ(game.Read("pic.bmp"), expected);
}

// Writing without hasAlpha sets the layer's own alpha bytes to 255 before encoding, so the file
// decodes to exactly the layer's bytes. With hasAlpha set, the alpha is left as it was.
TEST_F(FileCommandsTest, PngReadsBackAsTheLayerWithFullAlphaWhenItHasNone) {
    Picture p;
    ASSERT_EQ(WritePngFile(&p.image, "pic.png", 5), 0);
    for (size_t i = 3; i < 24; i += 4) EXPECT_EQ(p.bytes[i], 255) << "the layer's own alpha";
    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&read, game.Path("pic.png").c_str()));
    // BGRA is the layer's byte order in memory, so the decoded buffer compares directly with
    // p.bytes.
    read.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> back(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(read.width, 3u);
    EXPECT_EQ(read.height, 2u);
    EXPECT_EQ(back, std::vector<uint8_t>(p.bytes.begin(), p.bytes.begin() + 24));

    Picture alpha;
    alpha.image.hasAlpha = 1;
    ASSERT_EQ(WritePngFile(&alpha.image, "alpha.png", 5), 0);
    EXPECT_EQ(alpha.bytes[3], 0x10);
}

// With the host capping writes at 20 bytes, no writer can finish: PNG and BMP return -1, JPEG
// returns -2, and none leaves a partial file behind.
TEST_F(FileCommandsTest, AWriterThatFailsLeavesNoFile) {
    Picture p;
    host.writeLimit = 20;
    EXPECT_EQ(WritePngFile(&p.image, "cut.png", 5), -1);
    EXPECT_EQ(WriteJpegFile(&p.image, "cut.jpg", 90), -2);
    EXPECT_EQ(WriteBmpFile(&p.image, "cut.bmp"), -1);
    host.writeLimit = -1;
    for (const char* name : {"cut.png", "cut.jpg", "cut.bmp"}) EXPECT_FALSE(std::filesystem::exists(game.Path(name))) << name;
    // A file that cannot be created also fails with -1, and it is the only one of these four
    // failures that shows a message box.
    EXPECT_EQ(WritePngFile(&p.image, "no/such/folder/x.png", 5), -1);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "File Create Error.");
}

// quality=12 is clamped to level 9, no quality gives level 5, and JPEG quality=0 becomes 1, whose
// table entries all reach 255. A name without an extension gets .png or .jpg, while q90.jpg keeps
// its own.
TEST_F(FileCommandsTest, TheCommandClampsLevelAndQualityAndAddsTheExtension) {
    Picture p;
    MakeLayer(&p.image);
    RunClean("", "fileop file=\"hi\" layer=\"pic\" quality=12\nfileop file=\"def\" layer=\"pic\"\n"
                 "fileop file=\"q0\" layer=\"pic\" jpeg=1 quality=0\nfileop file=\"q90.jpg\" layer=\"pic\" jpeg=1\n"
                 "fileop file=\"b\" layer=\"pic\" jpeg=1 bmp=1\n");
    EXPECT_EQ(ZlibLevelOf(game.Read("hi.png")), 3);   // level 9
    EXPECT_EQ(ZlibLevelOf(game.Read("def.png")), 1);  // level 5
    EXPECT_EQ(FirstJpegTable(game.Read("q0.jpg")), std::vector<uint8_t>(64, 255));  // quality 1
    const std::vector<uint8_t> q90 = FirstJpegTable(game.Read("q90.jpg"));
    ASSERT_EQ(q90.size(), 64u);
    // Without a quality, the JPEG's first table starts below 10, far from the all-255 table of
    // quality 1.
    EXPECT_LT(q90[0], 10);
    EXPECT_TRUE(std::filesystem::exists(game.Path("b.jpg")));  // the last format given wins

    // A layer name that is not in the tree ends the script with code 101250.
    Run("", "fileop file=\"x\" layer=\"nothing\"\n");
    EXPECT_EQ(LastCode(), 101250u);
}

TEST_F(FileCommandsTest, FoldersCopiesDeletionsAndShellStarts) {
    game.Write("save/slot1.sd", "s");
    game.Write("readme.txt", "r");
    game.Write("from.txt", "copied");
    game.Write("to.txt", "old");
    std::filesystem::create_directories(game.Path("empty"));
    RunClean("", "fileop file=\"Save/Slot1\" delete\nfileop file=\"readme.txt\" delete\n"
                 "fileop folder=\"A/b/C\" mkdir\nfileop folder=\"empty\" delete\n"
                 "fileop file=\"from.txt\" dest=\"to.txt\" copy\n"
                 "fileop file=\"Doc.txt\" params=\"-x\" open\nfileop file=\"tool.exe\" run\nfileop file=\"\" open\n");
    EXPECT_FALSE(std::filesystem::exists(game.Path("save/slot1.sd")));
    EXPECT_TRUE(std::filesystem::exists(game.Path("readme.txt")));  // only ".sd" files go
    EXPECT_TRUE(std::filesystem::is_directory(game.Path("a/b/c")));
    EXPECT_FALSE(std::filesystem::exists(game.Path("empty")));
    EXPECT_EQ(game.Read("to.txt"), Bytes("copied"));
    // open passes the lower-cased name and its params. run has empty params and adds wait, hence
    // the two spaces.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"Shell doc.txt -x", "Shell tool.exe  wait"}));
}

// preload=N fills list N - 1, so preload=2 counts in list 1. The preload=0 line stores nothing and
// raises no error, and preload=5 stops the script with 101000.
TEST_F(FileCommandsTest, PreloadsGoToTheNamedListAndOtherListsAreRefused) {
    game.Write("x.png", "px");
    RunClean("", "fileop file=\"x.png\" preload=2\nfileop file=\"x\" preload=0\n");
    EXPECT_EQ(g_PreloadCount[1], 1u);
    EXPECT_EQ(g_PreloadCount[0], 0u);
    Run("", "fileop file=\"x.png\" preload=5\n");
    EXPECT_EQ(LastCode(), 101000u);
}

// Globals are numbered from 1000 in declaration order, so n is 1000, r is 1001 and s is 1002. An
// image is found without its extension and case-insensitively, while a data name must carry its
// extension (n[6] is 0). A folder's size reads 0, a real output takes 1.0, and an empty associated
// program gives an empty string.
TEST_F(FileCommandsTest, QuestionsAboutFiles) {
    game.Write("bg/a.psd", "psd!");
    game.Write("se/hit.wav", "w");
    host.associatedProgram = "";
    RunClean("global int n[8] = -1\nglobal real r = -1\nglobal str s = \"x\"\n",
             "queryfile image=\"BG/a\" exists out=n[0]\nqueryfile image=\"bg/b\" exists out=n[1]\n"
             "queryfile folder=\"bg\" exists out=n[2]\nqueryfile data=\"bg/a.psd\" size out=n[3]\n"
             "queryfile folder=\"bg\" size out=n[4]\nqueryfile sound=\"se/hit\" exists out=r\n"
             "queryfile data=\"bg/a.psd\" program out=s\nqueryfile data=\"bg/a.psd\" exists out=n[5]\n"
             "queryfile data=\"bg/a\" exists out=n[6]\n");
    EXPECT_EQ(IntVar(1000, 0), 1);
    EXPECT_EQ(IntVar(1000, 1), 0);
    EXPECT_EQ(IntVar(1000, 2), 1);
    EXPECT_EQ(IntVar(1000, 3), 4);
    EXPECT_EQ(IntVar(1000, 4), 0);
    EXPECT_DOUBLE_EQ(RealVar(1001), 1.0);
    EXPECT_EQ(TextVar(1002), "");
    EXPECT_EQ(IntVar(1000, 5), 1);
    EXPECT_EQ(IntVar(1000, 6), 0);

    // Asking exists into a text variable is refused with code 101140.
    Run("global str s\n", "queryfile folder=\"bg\" exists out=s\n");
    EXPECT_EQ(LastCode(), 101140u);
}

// The names of data files, images and sounds follow the resolver's rule: one that would leave
// the game folder is refused (fatal), "..\" stops at the game folder, and a device name is no
// file. A folder may lie anywhere.
TEST_F(FileCommandsTest, QuestionsNameDataFilesAsTheResolverDoes) {
    // The game runs in "game", so that a name can go up and back in.
    for (const char* f : {"game/t.png", "game/aux.png"}) game.Write(f, "png!");
    // Names below resolve against game/game, the current directory from here on.
    std::filesystem::current_path(game.Path("game"));
    host.associatedProgram = "viewer.exe";
    // Each backslash is written four times in the C++ source so that the script's string literal
    // holds two.
    const std::string up = "..\\\\game\\\\";
    struct Case {
        std::string question;
        uint32_t code;  // 100252: refused
        int64_t number;
        const char* program;
    };
    // A refused name (100252) leaves both outputs at their start values, -1 and "-". ..\game\t.png
    // reads as absent because ".." stops at game/game, so the name points to game/game/game/t.png.
    // aux is a device name, absent and without a program although the file exists. /tmp lies
    // outside the game, but folders may, so it exists.
    const Case cases[] = {
        {"data=\"" + game.Path("game/t.png") + "\" exists", 100252, -1, "-"},
        {"image=\"c:t\" exists", 100252, -1, "-"},
        {"sound=\"\\\\\\\\host\\\\t\" exists", 100252, -1, "-"},
        {"data=\"" + game.Path("game/t.png") + "\" size", 100252, -1, "-"},
        {"data=\"" + game.Path("game/t.png") + "\" program", 100252, -1, "-"},
        {"data=\"" + up + "t.png\" exists", 0, 0, "-"},
        {"image=\"" + up + "t\" exists", 0, 0, "-"},
        {"data=\"" + up + "t.png\" size", 0, 0, "-"},
        {"data=\"aux.png\" exists", 0, 0, "-"},
        {"image=\"aux\" exists", 0, 0, "-"},
        {"data=\"aux.png\" size", 0, 0, "-"},
        {"data=\"aux.png\" program", 0, -1, ""},
        {"data=\"t.png\" program", 0, -1, "viewer.exe"},
        {"folder=\"/tmp\" exists", 0, 1, "-"},
    };
    for (const Case& c : cases) {
        // Program questions write to s and the rest to n. The unused output keeps its start value
        // and is checked as well.
        const bool program = c.question.find("program") != std::string::npos;
        Run("global int n = -1\nglobal str s = \"-\"\n",
            "queryfile " + c.question + (program ? " out=s\n" : " out=n\n"));
        EXPECT_EQ(LastCode(), c.code) << c.question;
        EXPECT_EQ(IntVar(1000), c.number) << c.question;
        EXPECT_EQ(TextVar(1001), c.program) << c.question;
    }
}

}  // namespace
}  // namespace vmtest
