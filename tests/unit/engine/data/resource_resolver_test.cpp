/*
 * Tests how a script's resource name becomes a file. ResolveResourceFile normalises and
 * lower-cases the name, builds candidates from the extension-order tables, and asks in turn each
 * source that the index built by BuildPackIndex knows about. Its results are the return value (0
 * found, 1 not found, -1 refused), the resolved name, and a ResourceSource giving the kind, the
 * type and, for packs, where the entry lies. Each case builds a fresh GameFolder and rebuilds the
 * index, and several swap g_Host for a recording host to see which files are opened. Names that
 * leave the game folder or name Windows devices must be refused.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game_folder.h"
#include "engine/base/error_codes.h"
#include "engine/data/resource_resolver.h"

namespace {

// On a miss, resolved keeps the last candidate tried, or stays empty when no code named one. {2,
// 2, 2, 2} leaves "a.bmp"; {0, 0, 0, 0, 1} leaves "" because its 1 sits in a fifth, uncounted
// slot. A name already ending in an extension known to the mode gives one lower-cased candidate
// whatever the order; any other extension gets one appended.
TEST(ResourceResolver, CandidatesByExtensionOrder) {
    struct Case {
        const char* what;
        const char* name;
        int32_t mode;
        std::vector<uint8_t> order;
        std::vector<const char*> loose;  // files in the game folder
        int32_t result;
        const char* resolved;
        uint8_t fileType;
    };
    const Case cases[] = {
        {"order 1, 2 tries png then bmp only", "bg/a", kResolveImage, {1, 2, 0, 0}, {"bg/a.jpg", "bg/a.gif"}, 1, "bg\\a.bmp", 0},
        {"first candidate found", "bg/a", kResolveImage, {1, 2, 0, 0}, {"bg/a.bmp", "bg/a.png"}, 0, "bg\\a.png", kFilePng},
        {"second candidate found", "bg/a", kResolveImage, {1, 2, 0, 0}, {"bg/a.bmp"}, 0, "bg\\a.bmp", kFileBmp},
        {"codes 3 and 4, others skipped", "a", kResolveImage, {9, 3, 0, 4}, {"a.gif"}, 0, "a.gif", kFileGif},
        {"a repeated code is tried again", "a", kResolveImage, {2, 2, 2, 2}, {}, 1, "a.bmp", 0},
        {"only the first four image codes count", "a", kResolveImage, {0, 0, 0, 0, 1}, {"a.png"}, 1, "", 0},
        {"known extension: one candidate", "BG/A.PNG", kResolveImage, {2, 0, 0, 0}, {"bg/a.png", "bg/a.png.bmp"}, 0, "bg\\a.png", kFilePng},
        {"known extension missing", "BG/A.PNG", kResolveImage, {2, 0, 0, 0}, {"bg/a.png.bmp"}, 1, "bg\\a.png", 0},
        {"four-letter jpeg is no known extension", "a.jpeg", kResolveImage, {1, 2, 3, 4}, {"a.jpeg", "a.jpeg.gif"}, 0, "a.jpeg.gif", kFileGif},
        {"a sound extension in image mode", "se.ogg", kResolveImage, {1, 0, 0, 0}, {"se.ogg"}, 1, "se.ogg.png", 0},
        {"psd is no known extension", "x.psd", kResolveImage, {1, 0, 0, 0}, {"x.psd"}, 1, "x.psd.png", 0},
        {"sound order 2, 1", "bgm/x", kResolveSound, {2, 1}, {"bgm/x.ogg"}, 0, "bgm\\x.ogg", kFileOgg},
        {"sound codes 3 and 4 are skipped", "x", kResolveSound, {3, 4}, {"x.jpg", "x.gif"}, 1, "", 0},
        {"only the first two sound codes count", "x", kResolveSound, {0, 0, 2}, {"x.wav"}, 1, "", 0},
        {"known sound extension", "SE/X.WAV", kResolveSound, {1, 0}, {"se/x.wav"}, 0, "se\\x.wav", kFileWav},
        {"path normalised first", "bg/../ev/./b", kResolveImage, {1, 0, 0, 0}, {"ev/b.png"}, 0, "ev\\b.png", kFilePng},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        for (const char* f : c.loose) game.Write(f, "x");
        ASSERT_EQ(BuildPackIndex(), 0);
        // The order arrays are global, and only the first c.order.size() bytes are replaced. Image
        // cases write at least the four counted codes and sound cases at least the two, so no
        // counted slot is left over from an earlier case.
        uint8_t* order = c.mode == kResolveImage ? ImageExtensionOrder : SoundExtensionOrder;
        std::memcpy(order, c.order.data(), c.order.size());
        ResourceSource s{};
        char resolved[kResolvedNameSize] = "";
        EXPECT_EQ(ResolveResourceFile(&s, resolved, c.name, c.mode), c.result);
        EXPECT_STREQ(resolved, c.resolved);
        // Found names come from loose files here, since the folder holds no pack.
        EXPECT_EQ(s.kind, c.result == 0 ? kSourceLooseFile : kSourceNone);
        EXPECT_EQ(s.fileType, c.fileType);
    }
}

TEST(ResourceResolver, SourcePrecedence) {
    struct Case {
        const char* what;
        bool loose, pack, compiler, packsInExe;
        int kind;
        uint8_t fileType;
    };
    const Case cases[] = {
        {"loose file over a pack entry", true, true, false, false, kSourceLooseFile, kFilePng},
        {"pack entry over a loose file behind the executable", true, true, false, true, kSourcePackEntry, kFileWav},
        {"pack entry keeps its directory's type", false, true, false, false, kSourcePackEntry, kFileWav},
        {"compiler file over both, type 0", true, true, true, false, kSourceCompilerFile, kFileOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        if (c.loose) game.Write("bg/a.png", "loose");
        std::vector<uint8_t> pack;
        std::vector<vkpack::EntryLayout> layout;
        std::string error;
        ASSERT_TRUE(vkpack::BuildPack({{"bg\\a.png", Bytes("pack")}}, {}, &pack, &layout, &error));
        // The byte just before the entry's tail position holds its file type. Setting it to WAV
        // under a .png name shows whether a result took its type from the pack directory or from
        // the extension.
        pack[layout[0].tailPos - 1] = kFileWav;  // whatever the extension says
        if (c.packsInExe) {
            WritePackagedExe(game, pack);
        } else if (c.pack) {
            game.Write("data.vkp", pack);
        }
        ASSERT_EQ(BuildPackIndex(), 0);
        // Registered under an upper-case name, the compiler file is still found for "bg/a", and
        // its type is kFileOther whatever its extension.
        if (c.compiler) {
            CompilerOutput output({{"BG\\A.PNG", "compiler"}}, "c:\\p");
            ASSERT_EQ(output.Accept(), 0);
        }
        ImageExtensionOrder[0] = 1;
        ResourceSource s{};
        char resolved[kResolvedNameSize];
        ASSERT_EQ(ResolveResourceFile(&s, resolved, "bg/a", kResolveImage), 0);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.fileType, c.fileType);
        // Pack hits also record where the entry lies: its tail position, and pack number 0, the
        // only pack.
        if (c.kind == kSourcePackEntry) {
            EXPECT_EQ(s.entryTailPos, layout[0].tailPos);
            EXPECT_EQ(s.packNumber, 0u);
        }
    }
}

TEST(ResourceResolver, FailuresLeaveOrReportNothing) {
    GameFolder game;
    game.WritePack("data.vkp", {{"bg\\a.png", Bytes("pack")}});
    ASSERT_EQ(BuildPackIndex(), 0);
    ImageExtensionOrder[0] = 1;

    // An unknown mode touches neither output.
    ResourceSource s{};
    // A sentinel kind shows whether the call wrote to s at all.
    s.kind = 77;
    char resolved[kResolvedNameSize] = "before";
    EXPECT_EQ(ResolveResourceFile(&s, resolved, "bg/a", 2), -1);
    EXPECT_EQ(s.kind, 77);
    EXPECT_STREQ(resolved, "before");

    // A name too long for the resolved-name buffer names no file.
    std::string longName(300, 'x');
    // The too-long name returns 1 and clears resolved, unlike the unknown mode, which left both
    // outputs alone.
    EXPECT_EQ(ResolveResourceFile(&s, resolved, longName.c_str(), kResolveImage), 1);
    EXPECT_STREQ(resolved, "");

    // Names are read from the index's own copy of the directory: a pack gone since the build is
    // not asked, and nothing is reported.
    std::filesystem::remove(game.Path("data.vkp"));
    ClosePackFiles();
    EXPECT_EQ(ResolveResourceFile(&s, resolved, "bg/a", kResolveImage), 0);
    EXPECT_EQ(s.kind, kSourcePackEntry);
    EXPECT_TRUE(DefaultHeadlessHost().errorDialogs.empty());
}

// Records every file the resolver asks the host to open.
class OpenRecordingHost : public HeadlessHost {
public:
    // Forwards every open to the headless host unchanged and records only the path.
    FILE* OpenFile(const char* path, const char* mode) override {
        opened.push_back(path);
        return HeadlessHost::OpenFile(path, mode);
    }
    std::vector<std::string> opened;
};

// After the index build, finding and loading packed names opens only the loose-file probes:
// names come from the index's copy of the directory, bytes through the pack kept open.
TEST(ResourceResolver, PackedNamesCostNoOpenOfTheirPack) {
    GameFolder game;
    game.WritePack("data.vkp", {{"bg\\a.png", Bytes("first")}, {"bg\\b.bmp", Bytes("second")}});
    ASSERT_EQ(BuildPackIndex(), 0);
    ImageExtensionOrder[0] = 1;
    ImageExtensionOrder[1] = 2;
    OpenRecordingHost host;
    Host* saved = g_Host;
    g_Host = &host;
    std::vector<std::string> loaded;
    for (const char* name : {"bg/a", "bg/b", "BG/A.PNG"}) {
        ResourceSource s{};
        char resolved[kResolvedNameSize] = "";
        ASSERT_EQ(ResolveResourceFile(&s, resolved, name, kResolveImage), 0) << name;
        EXPECT_EQ(s.kind, kSourcePackEntry);
        // The loaded buffer belongs to the caller, hence the free after copying it.
        ASSERT_EQ(LoadDataFile(&s, resolved, 1, 0), 0) << name;
        loaded.emplace_back(reinterpret_cast<char*>(s.data), s.size);
        std::free(s.data);
    }
    g_Host = saved;
    EXPECT_EQ(loaded, (std::vector<std::string>{"first", "second", "first"}));
    // The expected opens trace the loose probes. bg/a tries bg\a.png once and finds it packed;
    // bg/b tries .png, then .bmp, its packed type; BG/A.PNG has a known extension and tries only
    // bg\a.png. Loading the three pack entries adds no open.
    EXPECT_EQ(host.opened, (std::vector<std::string>{"bg\\a.png", "bg\\b.png", "bg\\b.bmp", "bg\\a.png"}));
    EXPECT_TRUE(host.errorDialogs.empty());
}

// Whatever a script names, the files asked for stay inside the game folder: '\' separates like
// '/', and a drive, a colon or a leading separator is refused before any file is opened.
TEST(ResourceResolver, NamesStayInsideTheGameFolder) {
    struct Case {
        const char* name;
        int32_t result;  // -1 refused
        const char* resolved;
    };
    const Case cases[] = {
        {"..\\..\\x.png", 0, "x.png"},
        {"a/..\\..\\x.png", 0, "x.png"},
        {"bg\\..\\..\\x", 0, "x.png"},
        {"\x95\\/x", 1, "\x95\\\\x.png"},  // 表 ends in the byte of '\': one character, not a separator
        {"C:\\Windows\\win.ini.png", -1, ""},
        {":C:/x.png", -1, ""},
        {"x.png:stream", -1, ""},
        {"\\\\host\\share\\x.png", -1, ""},
        {"//host/share/x.png", -1, ""},
        {"\\x.png", -1, ""},
        {"/x.png", -1, ""},
    };
    // '..' past the root is dropped rather than refused, so three cases reach x.png at the top of
    // the folder. The \x95 case keeps its two-byte character and turns the following '/' into a
    // second backslash, which names no existing file, so it returns 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFolder game;
        game.Write("x.png", "x");
        ASSERT_EQ(BuildPackIndex(), 0);
        ImageExtensionOrder[0] = 1;
        OpenRecordingHost host;
        Host* saved = g_Host;
        g_Host = &host;
        ResourceSource s{};
        char resolved[kResolvedNameSize] = "";
        const int32_t result = ResolveResourceFile(&s, resolved, c.name, kResolveImage);
        // g_Host is restored before any assertion, so a failing case cannot leave the local host
        // installed.
        g_Host = saved;
        EXPECT_EQ(result, c.result);
        // A refusal opens nothing and reports exactly one dialog, built from
        // kErrNameOutsideGameFolder and the name as given.
        if (c.result < 0) {
            EXPECT_TRUE(host.opened.empty());
            ASSERT_EQ(host.errorDialogs.size(), 1u);
            EXPECT_EQ(host.errorDialogs[0], ReportText(kErrNameOutsideGameFolder, {c.name}));
            continue;
        }
        EXPECT_STREQ(resolved, c.resolved);
        EXPECT_TRUE(host.errorDialogs.empty());
        // Every path opened for a permitted name must be relative and free of colons and '..'.
        for (const std::string& path : host.opened) {
            EXPECT_EQ(path.find(':'), std::string::npos) << path;
            EXPECT_EQ(path.find(".."), std::string::npos) << path;
            EXPECT_NE(path[0], '\\') << path;
        }
    }
}

// Under Windows a name whose part before its first dot is a device name opens the device (AUX
// is the sound card's auxiliary line), in any folder and with any extension. Such a name is
// never a data file: here ordinary files of those names stand where the devices would answer.
TEST(ResourceResolver, DeviceNamesAreNeverDataFiles) {
    struct Case {
        const char* name;
        int32_t mode;
        bool device;
    };
    const Case cases[] = {
        {"aux", kResolveSound, true},      {"AUX.OGG", kResolveSound, true}, {"se/con", kResolveSound, true},
        {"nul.wav", kResolveSound, true},  {"prn", kResolveImage, true},     {"com1", kResolveImage, true},
        {"lpt9.png", kResolveImage, true}, {"aux .png", kResolveImage, true}, {"con.x.png", kResolveImage, true},
        {"nul/a", kResolveImage, true},     {"conin$", kResolveSound, true}, {"CONOUT$.wav", kResolveSound, true},
        {"bg/clock$.png", kResolveImage, true}, {"conin$ .x.png", kResolveImage, true},
        // Not devices: other lengths, another number, a name that only starts like one.
        {"auxx", kResolveSound, false}, {"aux_", kResolveSound, false}, {"com0", kResolveImage, false},
        {"com10", kResolveImage, false}, {"coma", kResolveImage, false}, {"xaux", kResolveImage, false},
        {"conin", kResolveSound, false}, {"conout$x", kResolveSound, false}, {"clock", kResolveImage, false},
        {"con$", kResolveImage, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFolder game;
        // Every case sees the same files, so a device name always has an ordinary file to find,
        // and only the device rule can make it miss.
        for (const char* f : {"aux.ogg", "se/con.ogg", "nul.wav", "prn.png", "com1.png", "lpt9.png", "aux .png",
                              "con.x.png", "nul/a.png", "auxx.ogg", "aux_.ogg", "com0.png", "com10.png", "coma.png",
                              "xaux.png", "conin$.ogg", "conout$.wav", "bg/clock$.png", "conin$ .x.png", "conin.ogg",
                              "conout$x.ogg", "clock.png", "con$.png"})
            game.Write(f, "x");
        // A pack entry of such a name is no data file either.
        std::vector<uint8_t> pack;
        std::string error;
        ASSERT_TRUE(vkpack::BuildPack({{"se\\aux.ogg", Bytes("pack")}}, {}, &pack, nullptr, &error));
        game.Write("data.vkp", pack);
        ASSERT_EQ(BuildPackIndex(), 0);
        ImageExtensionOrder[0] = 1;
        SoundExtensionOrder[0] = 1;
        ResourceSource s{};
        char resolved[kResolvedNameSize] = "";
        EXPECT_EQ(ResolveResourceFile(&s, resolved, c.name, c.mode), c.device ? 1 : 0);
        // A device name returns 1 with kind none, and NamesDevice must agree about the resolved
        // name in both outcomes.
        EXPECT_EQ(s.kind, c.device ? kSourceNone : kSourceLooseFile);
        EXPECT_EQ(NamesDevice(resolved), c.device);
        s = {};
        // The pack entry se\aux.ogg is not found either. No case, device or not, raises a dialog,
        // unlike names outside the folder.
        EXPECT_EQ(FindDataSource(&s, "se\\aux.ogg", 0), 0);
        EXPECT_TRUE(DefaultHeadlessHost().errorDialogs.empty());
    }
}

TEST(ResourceResolver, LooseFileTypesByExtension) {
    GameFolder game;
    const std::pair<const char*, uint8_t> cases[] = {
        {"x.bmp", kFileBmp}, {"x.png", kFilePng}, {"x.jpg", kFileJpeg}, {"x.gif", kFileGif}, {"X.PSD", kFilePsd},
        {"x.wav", kFileWav}, {"x.ogg", kFileOgg}, {"x.txt", 99},  // unknown: left as it was
    };
    // The game folder is shared by all rows; each row writes its own file.
    for (const auto& [name, type] : cases) {
        SCOPED_TRACE(name);
        game.Write(name, "x");
        ResourceSource s{};
        s.fileType = 99;
        // With the third argument 1, the type follows the extension regardless of case. With 0 the
        // type is left as it was, though the file is still found.
        EXPECT_EQ(FindPlainFile(&s, name, 1), kSourceLooseFile);
        EXPECT_EQ(s.fileType, type);
        s.fileType = 99;
        EXPECT_EQ(FindPlainFile(&s, name, 0), kSourceLooseFile);
        EXPECT_EQ(s.fileType, 99);
    }
    ResourceSource s{};
    // An absent file returns 0 and sets kind to none.
    EXPECT_EQ(FindPlainFile(&s, "absent.png", 1), 0);
    EXPECT_EQ(s.kind, kSourceNone);
}

TEST(ResourceResolver, LowerCasingStepsOverDoubleByteCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"BG/Sub/A.PNG", "bg\\sub\\a.png"},
        {"\x83\x41/B", "\x83\x41\\b"},   // katakana A: its trail byte is an 'A'
        {"\x81ZA", "\x81Za"},            // a trail byte 'Z' stays
        {"\x83/A", "\x83/a"},            // a trail byte '/' stays
        {"\x95\x5C/C", "\x95\x5C\\c"},   // a trail byte '\'
        {"A\x83", "a\x83"},              // a lead byte at the end
    };
    // '/' becomes '\' and ASCII letters become lower case, except a byte that follows a Shift-JIS
    // lead byte, which is passed over as the second half of one character. A lead byte at the very
    // end has no second half, and the name ends normally.
    for (const auto& [in, out] : cases) {
        std::string name = in;
        LowerFileNameInPlace(name.data());
        EXPECT_EQ(name, out) << in;
    }
}

}  // namespace
