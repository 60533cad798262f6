// Save files: their exact layout when created, appended to and rewritten, loading back into
// variables and pictures, refusal of damaged or hostile saves, and that no failed write ever
// damages the save that was there before.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "compiled_vm_fixture.h"
#include "layers/layer_image.h"
#include "save/save_data.h"
#include "tests/unit/game_folder.h"

namespace vmtest {
namespace {

// Reads a little-endian 32-bit value, where at() throws rather than reading past the vector. For
// example, bytes 10 11 00 00 give 0x1110.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | b.at(at + static_cast<size_t>(i));
    return v;
}

// Appends v low byte first, the order the save layout uses for its numbers.
void Put32(std::vector<uint8_t>* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put64(std::vector<uint8_t>* b, uint64_t v) {
    for (int i = 0; i < 8; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Bodies as the layout table gives them, built independently of the engine.
std::vector<uint8_t> IntBody(std::vector<uint32_t> dims, std::vector<int64_t> values) {
    std::vector<uint8_t> b;
    // Type 1 marks an integer body and 3 a text body. Both go on with the dimension count, the
    // dimensions and the data's byte length. IntBody({}, {5}) is 1, 0, 8 and then 5 in eight
    // bytes, 20 bytes in all.
    Put32(&b, 1);
    Put32(&b, static_cast<uint32_t>(dims.size()));
    for (uint32_t d : dims) Put32(&b, d);
    // Eight bytes per value, so four values give 32.
    Put32(&b, static_cast<uint32_t>(values.size() * 8));
    for (int64_t v : values) Put64(&b, static_cast<uint64_t>(v));
    return b;
}
std::vector<uint8_t> TextBody(std::vector<uint32_t> dims, std::vector<std::string> texts) {
    std::vector<uint8_t> data;
    for (const std::string& t : texts) {
        // Each text is a 4-byte length followed by its bytes with no terminator, so {"hello"}
        // gives a data length of 9.
        Put32(&data, static_cast<uint32_t>(t.size()));
        data.insert(data.end(), t.begin(), t.end());
    }
    std::vector<uint8_t> b;
    Put32(&b, 3);
    Put32(&b, static_cast<uint32_t>(dims.size()));
    for (uint32_t d : dims) Put32(&b, d);
    Put32(&b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}
std::vector<uint8_t> PictureBody(int32_t w, int32_t h, const std::vector<uint8_t>& pixels, uint32_t pixelBytes) {
    std::vector<uint8_t> b;
    // A picture body is the record size, the pixel byte count, a record that is zero except for
    // width and height, and then the pixels.
    Put32(&b, kSavedRecordSize);
    Put32(&b, pixelBytes);
    std::vector<uint8_t> record(kSavedRecordSize, 0);
    std::memcpy(&record[kSavedRecordWidthAt], &w, 4);
    std::memcpy(&record[kSavedRecordHeightAt], &h, 4);
    b.insert(b.end(), record.begin(), record.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// One entry for MakeSave. slot is 1-based, kind is 0 for a variable body and 1 for a picture in
// these tests, and a nonzero rawSize claims an inflated size other than the body's.
struct FileEntry {
    uint32_t slot;
    uint8_t kind;
    std::vector<uint8_t> body;
    uint32_t rawSize = 0;  // 0: the body's length
};

// A save file written from the layout table alone.
std::vector<uint8_t> MakeSave(const std::vector<FileEntry>& entries) {
    // The header holds the magic, 192 at offset 4 (the version case shows another value refused),
    // the entry count, and 1024 at offset 12. Then comes one 4-byte offset per slot 1 to 1024,
    // starting at 16 and ending at 16 + 4096 = 4112, where the entries begin.
    std::vector<uint8_t> f = {'V', 'K', 'S', 'D'};
    Put32(&f, 192);
    Put32(&f, static_cast<uint32_t>(entries.size()));
    Put32(&f, 1024);
    f.resize(4112, 0);
    for (const FileEntry& e : entries) {
        const uint32_t at = static_cast<uint32_t>(f.size());
        // Slot s's offset goes at 16 + 4 (s - 1), so slot 9's is at 48. Slots never written stay
        // 0.
        for (int i = 0; i < 4; ++i) f[16 + 4 * (e.slot - 1) + static_cast<size_t>(i)] = static_cast<uint8_t>(at >> (8 * i));
        std::vector<uint8_t> stream(compressBound(static_cast<uLong>(e.body.size())));
        uLongf n = static_cast<uLongf>(stream.size());
        // Deflated at level 1 into a buffer of compressBound size; n becomes the stream's real
        // length.
        compress2(stream.data(), &n, e.body.data(), static_cast<uLong>(e.body.size()), 1);
        // The entry header is 16 bytes: slot, kind, format 1, two zero bytes, compressed size and
        // inflated size. The stream follows at once.
        Put32(&f, e.slot);
        f.insert(f.end(), {e.kind, 1, 0, 0});
        Put32(&f, static_cast<uint32_t>(n));
        Put32(&f, e.rawSize ? e.rawSize : static_cast<uint32_t>(e.body.size()));
        f.insert(f.end(), stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return f;
}

// One entry of a file as it stands, with its body inflated.
struct ReadEntry {
    uint32_t slot = 0, compressedSize = 0;
    uint8_t kind = 0xFF;
    std::vector<uint8_t> body;
};
// Reads the 16-byte entry header at offset and inflates the stream. The expectations fail if
// inflation errors or yields a size other than the stored raw size.
ReadEntry EntryAt(const std::vector<uint8_t>& f, uint32_t offset) {
    ReadEntry e;
    e.slot = U32At(f, offset);
    e.kind = f.at(offset + 4);
    e.compressedSize = U32At(f, offset + 8);
    e.body.resize(U32At(f, offset + 12));
    uLongf n = static_cast<uLongf>(e.body.size());
    EXPECT_EQ(uncompress(e.body.data(), &n, &f.at(offset + 16), e.compressedSize), Z_OK);
    EXPECT_EQ(n, e.body.size());
    return e;
}
// 0 means the slot is empty.
uint32_t OffsetOf(const std::vector<uint8_t>& f, uint32_t slot) { return U32At(f, 16 + 4 * (slot - 1)); }

class SaveDataTest : public CompiledVmTest {
protected:
    // Staged entries live in a global (g_SaveStaging), so SetUp and TearDown both drop them to
    // keep one test's staging out of the next.
    void SetUp() override {
        CompiledVmTest::SetUp();
        g_ProjectFolder[0] = 0;
        FreeStagedSaveEntry(-1);
    }
    void TearDown() override {
        FreeStagedSaveEntry(-1);
        host.writeLimit = -1;
        CompiledVmTest::TearDown();
    }
    // Globals are numbered from 1000 in this order: a 1000, s 1001, r 1002, big 1003, names 1004,
    // grid 1005, list 1006. The IntVar, RealVar and TextVar checks rely on these numbers.
    static constexpr const char* kGlobals =
        "global int a = 5\nglobal str s = \"hello\"\nglobal real r = 2.5\nglobal int big[4] = 7\n"
        "global str names[3] = \"\"\nglobal int grid[10][21]\nglobal str list[10] = \"-\"\n";
    void Run(const std::string& body) {
        StartProject({{"main.vks", std::string(kGlobals) + "*SYSTEM_START\n" + body + "endprogram\n"}});
        // The tagged codes include each one that a case below compares with LastCode.
        TagCodes({100010, 101000, 101250, 102100, 102110, 102120, 102140, 102150, 102160, 102170, 108030, 108040,
                  108050, 108060, 108070, 108080, 108090, 108100, 108110, 900000});
        Passes(4);
    }
    void RunClean(const std::string& body) {
        Run(body);
        EXPECT_EQ(g_QuitRequested, 1) << "the script did not end";
        EXPECT_TRUE(host.errorDialogs.empty()) << LastDialog();
    }
    std::vector<uint8_t> File(const char* name = "save/game.sd") { return game.Read(name); }
    GameFolder game;
};

// writesave with only var stages an entry, and one with file writes all staged entries to
// save/<name>.sd, the name lower-cased. Here slots 1 and 3 go out together: slot 1 lands at 4112,
// and slot 3 right after slot 1's 16-byte header and stream.
TEST_F(SaveDataTest, CreateAppendAndRewriteLayTheFileOutExactly) {
    RunClean("writesave slot=1 var=a\nwritesave slot=3 var=s\nwritesave file=\"Game\"\n");
    std::vector<uint8_t> f = File();
    ASSERT_GE(f.size(), 4112u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "VKSD");
    EXPECT_EQ(U32At(f, 4), 192u);
    EXPECT_EQ(U32At(f, 8), 2u);
    EXPECT_EQ(U32At(f, 12), 1024u);
    const ReadEntry one = EntryAt(f, 4112);
    EXPECT_EQ(OffsetOf(f, 1), 4112u);
    EXPECT_EQ(OffsetOf(f, 3), 4112u + 4 + 12 + one.compressedSize);
    EXPECT_EQ(OffsetOf(f, 2), 0u);
    EXPECT_EQ(one.slot, 1u);
    EXPECT_EQ(one.kind, 0);
    EXPECT_EQ(f[4112 + 5], 1);  // format
    EXPECT_EQ(one.body, IntBody({}, {5}));
    const ReadEntry three = EntryAt(f, OffsetOf(f, 3));
    EXPECT_EQ(three.slot, 3u);
    EXPECT_EQ(three.body, TextBody({}, {"hello"}));
    // The file ends exactly after slot 3.
    EXPECT_EQ(f.size(), OffsetOf(f, 3) + 16u + three.compressedSize);
    EXPECT_FALSE(std::filesystem::exists(game.Path("save/game.sd.tmp")));

    // Slot 2 is new: appended behind the old entries, which stay byte for byte.
    RunClean("writesave slot=2 var=big[] file=\"game\"\n");
    std::vector<uint8_t> g = File();
    EXPECT_EQ(U32At(g, 8), 3u);
    // The new entry starts where the old file ended, at 4112 plus both old entries.
    EXPECT_EQ(OffsetOf(g, 2), f.size());
    EXPECT_TRUE(std::equal(f.begin() + 4112, f.end(), g.begin() + 4112));
    EXPECT_EQ(EntryAt(g, OffsetOf(g, 2)).body, IntBody({4}, {7, 7, 7, 7}));

    // Slot 1 again: replaced in place, the later entries move and their offsets follow.
    RunClean("writesave slot=1 var=names[] file=\"game.sd\"\n");
    std::vector<uint8_t> h = File();
    EXPECT_EQ(U32At(h, 8), 3u);
    EXPECT_EQ(OffsetOf(h, 1), 4112u);
    const ReadEntry newOne = EntryAt(h, 4112);
    EXPECT_EQ(newOne.body, TextBody({3}, {"", "", ""}));
    EXPECT_EQ(OffsetOf(h, 3), 4112u + 4 + 12 + newOne.compressedSize);
    EXPECT_EQ(EntryAt(h, OffsetOf(h, 3)).body, TextBody({}, {"hello"}));
    EXPECT_EQ(EntryAt(h, OffsetOf(h, 2)).body, IntBody({4}, {7, 7, 7, 7}));
}

// -9000000000 needs more than 32 bits and -0.125 is exact in binary, so both must come back
// unchanged. names[1] was never set and returns empty. Slot 4 holds a single text, loaded into
// list[7] alone, so list[6] and list[8] keep "-".
TEST_F(SaveDataTest, ValuesComeBackAsTheyWereSaved) {
    RunClean("a = -9000000000\nr = -0.125\nnames[0] = \"one\"\nnames[2] = \"three\"\ns = \"elem\"\n"
             "writesave slot=1 var=a\nwritesave slot=2 var=r\nwritesave slot=3 var=names[]\n"
             "writesave slot=4 var=s file=\"rt\"\n"
             "a = 0\nr = 0\nnames[0] = \"x\"\nnames[2] = \"x\"\n"
             "loadsave file=\"rt\" slot=1 var=a\nloadsave file=\"rt\" slot=2 var=r\n"
             "loadsave file=\"rt\" slot=3 var=names[]\nloadsave file=\"rt\" slot=4 var=list[7]\n");
    EXPECT_EQ(IntVar(1000), -9000000000);
    EXPECT_DOUBLE_EQ(RealVar(1002), -0.125);
    EXPECT_EQ(TextVar(1004, 0), "one");
    EXPECT_EQ(TextVar(1004, 1), "");
    EXPECT_EQ(TextVar(1004, 2), "three");
    EXPECT_EQ(TextVar(1006, 7), "elem");
    EXPECT_EQ(TextVar(1006, 6), "-");
    EXPECT_EQ(TextVar(1006, 8), "-");
}

// The file is built by MakeSave rather than the engine, with slot 9 stored first and slot 2
// second. Loading finds each entry through the offset table, not by its place in the file.
TEST_F(SaveDataTest, AFileFromAnotherWriterLoads) {
    game.Write("save/other.sd", MakeSave({{9, 0, IntBody({4}, {1, -2, 3, -4})}, {2, 0, TextBody({}, {"ok"})}}));
    RunClean("loadsave file=\"other\" slot=9 var=big[]\nloadsave file=\"other\" slot=2 var=s\n");
    EXPECT_EQ(IntVar(1003, 0), 1);
    EXPECT_EQ(IntVar(1003, 3), -4);
    EXPECT_EQ(TextVar(1001), "ok");
}

// Each case writes save/bad.sd when it has a file, then runs one command that must stop with the
// code shown. Refused here: a 10 x 20 array into a 10 x 21 one, an array into a single variable, a
// different dimension count, a picture into a variable, and text into an integer. A body of type 7
// gives 900000, and the magic is checked on write as well as on load.
TEST_F(SaveDataTest, RefusalsAreNumberedErrors) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;  // save/bad.sd, when not empty
        const char* body;
        uint32_t code;
    };
    std::vector<uint8_t> badMagic = MakeSave({}), badVersion = MakeSave({});
    // Byte 3 is the magic's last letter, and byte 4 is the low byte of 192.
    badMagic[3] = 'X';
    badVersion[4] = 191;
    const std::vector<uint8_t> pixels(10 * 4 * 2, 0x55);
    // Also refused: a name over 32 characters, a name with a folder in it, the same slot staged
    // twice before a write, and slot 0 or 1025, outside the 1 to 1024 table.
    const Case cases[] = {
        {"empty slot", MakeSave({{1, 0, IntBody({}, {1})}}), "loadsave file=\"bad\" slot=2 var=a\n", 102110},
        {"10x20 into 10x21", MakeSave({{1, 0, IntBody({10, 20}, std::vector<int64_t>(200, 1))}}),
         "loadsave file=\"bad\" slot=1 var=grid[]\n", 108090},
        {"array into element", MakeSave({{1, 0, IntBody({4}, {1, 2, 3, 4})}}), "loadsave file=\"bad\" slot=1 var=a\n",
         108080},
        {"dimension count", MakeSave({{1, 0, IntBody({4}, {1, 2, 3, 4})}}), "loadsave file=\"bad\" slot=1 var=grid[]\n",
         108080},
        {"image into variable", MakeSave({{1, 1, PictureBody(10, 2, pixels, 80)}}), "loadsave file=\"bad\" slot=1 var=a\n",
         108050},
        {"type", MakeSave({{1, 0, TextBody({}, {"x"})}}), "loadsave file=\"bad\" slot=1 var=a\n", 102120},
        {"type outside 1 to 3", MakeSave({{1, 0, {7, 0, 0, 0, 0, 0, 0, 0}}}), "loadsave file=\"bad\" slot=1 var=a\n",
         900000},
        {"magic", badMagic, "loadsave file=\"bad\" slot=1 var=a\n", 108030},
        {"version", badVersion, "loadsave file=\"bad\" slot=1 var=a\n", 108040},
        {"magic on write", badMagic, "writesave slot=1 var=a file=\"bad\"\n", 108030},
        {"missing file", {}, "loadsave file=\"nothing\" slot=1 var=a\n", 102100},
        {"33 characters", {}, "writesave slot=1 var=a file=\"abcdefghijabcdefghijabcdefghijabc\"\n", 102160},
        {"folder in the name", {}, "writesave slot=1 var=a file=\"sub/x\"\n", 102150},
        {"staged again", {}, "writesave slot=5 var=a\nwritesave slot=5 var=a\n", 102170},
        {"slot 0", {}, "loadsave file=\"bad\" slot=0 var=a\n", 101000},
        {"slot 1025", {}, "writesave slot=1025 var=a\n", 101000},
    };
    // Staging and the file are cleared after each case, so a case that stops after staging, like
    // the slot 5 one, leaves no entry for the next.
    for (const Case& c : cases) {
        if (!c.file.empty()) game.Write("save/bad.sd", c.file);
        Run(c.body);
        EXPECT_EQ(LastCode(), c.code) << c.name;
        FreeStagedSaveEntry(-1);
        std::filesystem::remove(game.Path("save/bad.sd"));
    }
    // 32 characters are fine and get ".sd".
    RunClean("writesave slot=1 var=a file=\"abcdefghijabcdefghijabcdefghijab\"\n");
    EXPECT_TRUE(std::filesystem::exists(game.Path("save/abcdefghijabcdefghijabcdefghijab.sd")));
}

// The name is lower-cased before its length is checked, so the report names the file as it
// would have been written.
TEST_F(SaveDataTest, ANameTooLongIsReportedLowerCased) {
    // The report shows save, a backslash and the whole name in lower case; both commands report it
    // the same way.
    for (const char* command : {"writesave slot=1 var=a", "loadsave slot=1 var=a"}) {
        StartProject({{"main.vks", std::string(kGlobals) + "*SYSTEM_START\n" + command +
                                       " file=\"Save/ABCDEFGHIJabcdefghijabcdefghijXYZ\"\nendprogram\n"}});
        Passes(4);
        ASSERT_EQ(host.errorDialogs.size(), 1u) << command;
        EXPECT_NE(host.errorDialogs[0].find("[save\\abcdefghijabcdefghijabcdefghijxyz]"), std::string::npos)
            << command << ": " << host.errorDialogs[0];
    }
}

// Saves that claim more than they hold: each is refused without reading or writing outside a
// buffer (the sanitizers watch), and nothing is stored.
TEST_F(SaveDataTest, HostileSavesAreRefused) {
    // withTable overwrites one slot's table offset and patched overwrites any 4 bytes. Both write
    // little-endian and work on a copy of the file.
    auto withTable = [](std::vector<uint8_t> f, uint32_t slot, uint32_t offset) {
        for (int i = 0; i < 4; ++i) f[16 + 4 * (slot - 1) + static_cast<size_t>(i)] = static_cast<uint8_t>(offset >> (8 * i));
        return f;
    };
    auto patched = [](std::vector<uint8_t> f, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        return f;
    };
    const std::vector<uint8_t> good = MakeSave({{1, 0, IntBody({4}, {1, 2, 3, 4})}});
    std::vector<uint8_t> shortBody = IntBody({4}, {1, 2, 3, 4});
    shortBody.resize(shortBody.size() - 8);  // dataLength says 32, 24 bytes follow
    std::vector<uint8_t> longText = TextBody({}, {"abc"});
    // Offset 12 is the low byte of the text's own length, after the type, the dimension count and
    // the data length (7).
    longText[12] = 200;  // the text claims 200 bytes
    std::vector<uint8_t> lengthNot8 = IntBody({4}, {1, 2, 3, 4});
    // Offset 12 is dataLength, after the type, dimension count 1 and dimension 4. Setting it to 24
    // leaves four elements with 6 bytes each.
    lengthNot8[12] = 24;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* target;
        uint32_t code;  // 0: a "Load Error." box
    };
    // 4112 + 8 and 4112 + 12 are the first entry's compressed and raw sizes. Code 0 marks the two
    // cases where the raw size disagrees with what the stream inflates to; they end in a "Load
    // Error." box rather than an error dialog. Every other case is refused with 108060, except a
    // dataLength of 40000001 (108070) and a dimension count of 9 (900000).
    const Case cases[] = {
        {"offset past the end", withTable(good, 1, 1u << 30), "big[]", 108060},
        {"offset inside the table", withTable(good, 1, 100), "big[]", 108060},
        {"compressed size past the end", patched(good, 4112 + 8, 1u << 20), "big[]", 108060},
        {"raw size larger than inflated", patched(good, 4112 + 12, U32At(good, 4112 + 12) + 1), "big[]", 0},
        {"raw size smaller than inflated", patched(good, 4112 + 12, U32At(good, 4112 + 12) - 1), "big[]", 0},
        {"raw size beyond any stream", patched(good, 4112 + 12, 0xFFFFFFF0u), "big[]", 108060},
        {"truncated entry", std::vector<uint8_t>(good.begin(), good.begin() + 4112 + 20), "big[]", 108060},
        {"body shorter than dataLength", MakeSave({{1, 0, shortBody}}), "big[]", 108060},
        {"dataLength not 8 per element", MakeSave({{1, 0, lengthNot8}}), "big[]", 108060},
        {"text past the body", MakeSave({{1, 0, longText}}), "s", 108060},
        {"dataLength above the limit", MakeSave({{1, 0, patched(IntBody({}, {1}), 8, 40000001)}}), "a", 108070},
        {"dimension count above 8", MakeSave({{1, 0, patched(IntBody({}, {1}), 4, 9)}}), "a", 900000},
        {"short table", std::vector<uint8_t>(good.begin(), good.begin() + 100), "a", 108060},
    };
    for (const Case& c : cases) {
        game.Write("save/bad.sd", c.file);
        Run(std::string("loadsave file=\"bad\" slot=1 var=") + c.target + "\n");
        if (c.code) {
            EXPECT_EQ(LastCode(), c.code) << c.name;
        } else {
            EXPECT_TRUE(host.errorDialogs.empty()) << c.name;
            ASSERT_EQ(host.boxes.size(), 1u) << c.name;
            EXPECT_EQ(host.boxes[0].text, "Load Error.") << c.name;
        }
        // big[0] and s keep their kGlobals values, so nothing was stored.
        EXPECT_EQ(IntVar(1003, 0), 7) << c.name;
        EXPECT_EQ(TextVar(1001), "hello") << c.name;
    }
}

TEST_F(SaveDataTest, ARewriteOverAHostileOldFileLeavesItAlone) {
    const std::vector<uint8_t> good = MakeSave({{1, 0, IntBody({}, {1})}, {2, 0, IntBody({}, {2})}});
    std::vector<uint8_t> badSlot = good, badLength = good;
    // Offset 4112 is the first entry's slot field. 4112 + 10 is the third byte of its compressed
    // size, which becomes at least 0x7F0000.
    badSlot[4112] = 0;                    // an entry of slot 0
    badLength[4112 + 10] = 0x7F;          // its stream runs past the end
    for (const auto& f : {badSlot, badLength}) {
        game.Write("save/bad.sd", f);
        Run("writesave slot=1 var=a file=\"bad\"\n");
        // Freed before the next pass, which would otherwise find slot 1 already staged and stop
        // with 102170.
        FreeStagedSaveEntry(-1);  // a failed write keeps it for another try
        EXPECT_EQ(LastCode(), 108060u);
        EXPECT_EQ(game.Read("save/bad.sd"), f);
        EXPECT_FALSE(std::filesystem::exists(game.Path("save/bad.sd.tmp")));
    }
}

// The save is written beside the old one and put in its place only once whole: a write that
// fails after any number of bytes, as a full disk or a killed process leaves it, keeps the old
// save as it was and the staged entries for another try.
TEST_F(SaveDataTest, AWriteCutShortAtAnyByteKeepsTheOldSave) {
    // Slots 1, 2 and 3 go to save/game.sd. a and s then change, and only the loop below writes
    // them.
    RunClean("writesave slot=1 var=a\nwritesave slot=2 var=big[]\nwritesave slot=3 var=s file=\"game\"\n"
             "a = 77\ns = \"changed\"\n");
    const std::vector<uint8_t> old = File();
    // Each pass stages the same two entries and lets the host accept only k bytes. The first k at
    // least as large as the whole file succeeds and ends the loop.
    for (int64_t k = 0;; ++k) {
        ASSERT_LT(k, 100000) << "the write never succeeded";
        FreeStagedSaveEntry(-1);
        // The first argument is the zero-based slot, so 0 and 4 stage slots 1 and 5, from globals
        // 1000 (a) and 1001 (s). The size comes from GetSaveEntrySize with the same arguments.
        ASSERT_EQ(StageSaveEntry(0, false, 1000, 0, false, nullptr, GetSaveEntrySize(1000, false, 0, false, nullptr)), 0);
        ASSERT_EQ(StageSaveEntry(4, false, 1001, 0, false, nullptr, GetSaveEntrySize(1001, false, 0, false, nullptr)), 0);
        host.writeLimit = k;
        host.writesRefused = 0;
        // The quit flag, dialogs and error state are reset so that LastCode and the checks see
        // this pass alone.
        g_QuitRequested = 0;
        host.errorDialogs.clear();
        ResetErrorState();
        const int32_t result = WriteStagedSaveFile("save\\game.sd", "writesave");
        host.writeLimit = -1;
        EXPECT_FALSE(std::filesystem::exists(game.Path("save/game.sd.tmp"))) << k;
        // Success means no write was refused and the whole file fit in k bytes.
        if (result == 0) {
            EXPECT_EQ(host.writesRefused, 0);
            EXPECT_GE(static_cast<size_t>(k), File().size());
            break;
        }
        // A cut-off write reports 102140, leaves the old file exactly as it was and keeps the
        // staged entries.
        EXPECT_EQ(LastCode(), 102140u) << k;
        ASSERT_EQ(File(), old) << "after " << k << " bytes";
        EXPECT_GT(g_SaveStaging.counts[0], 0u) << "the staging was dropped";
    }
    // The result merges old and new: slot 1 is replaced by 77, slot 5 is added and slot 2 is
    // untouched, four entries in all.
    const std::vector<uint8_t> now = File();
    EXPECT_EQ(EntryAt(now, OffsetOf(now, 1)).body, IntBody({}, {77}));
    EXPECT_EQ(EntryAt(now, OffsetOf(now, 5)).body, TextBody({}, {"changed"}));
    EXPECT_EQ(EntryAt(now, OffsetOf(now, 2)).body, IntBody({4}, {7, 7, 7, 7}));
    EXPECT_EQ(U32At(now, 8), 4u);
}

// The entry is staged directly at index 6, which is slot 7. Its size is 1540 plus the 24 pixel
// bytes.
TEST_F(SaveDataTest, APictureRoundTripsWithItsSizeAlone) {
    RunClean("");
    LayerImage layer{};
    layer.width = 3;
    layer.height = 2;
    layer.x = 99;
    // Ten words, width x (height + 1) + 1. Only the six pixels are set, and only they are saved.
    std::vector<uint32_t> pixels(3 * 3 + 1);
    for (size_t i = 0; i < 6; ++i) pixels[i] = 0x01020304u * static_cast<uint32_t>(i + 1);
    layer.pixels = pixels.data();
    // x is set as well. The expected record below holds only width and height and is zero
    // elsewhere.
    layer.rulePath = reinterpret_cast<char*>(&layer);  // an address that must not reach the file
    const uint64_t size = GetSaveEntrySize(0, true, 0, false, &layer);
    EXPECT_EQ(size, 1540u + 24u);
    ASSERT_EQ(StageSaveEntry(6, true, 0, 0, false, &layer, size), 0);
    ASSERT_EQ(WriteStagedSaveFile("save\\pic.sd", "writesave"), 0);

    const std::vector<uint8_t> f = File("save/pic.sd");
    const ReadEntry e = EntryAt(f, OffsetOf(f, 7));
    EXPECT_EQ(e.kind, 1);
    std::vector<uint8_t> expectedPixels(24);
    std::memcpy(expectedPixels.data(), pixels.data(), 24);
    EXPECT_EQ(e.body, PictureBody(3, 2, expectedPixels, 24));

    SaveBody body;
    // ReadSaveBody fills body with the slot's inflated bytes, and TakeSavedPicture checks them and
    // hands back newly allocated pixels. The caller frees both body.bytes and the pixels.
    ASSERT_EQ(ReadSaveBody("save\\pic.sd", 7, "loadsave", "file", "slot", &body), 0);
    int32_t w = 0, h = 0;
    uint32_t* loaded = nullptr;
    ASSERT_EQ(TakeSavedPicture(body, "save\\pic.sd", &w, &h, &loaded), 0);
    std::free(body.bytes);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(std::memcmp(loaded, pixels.data(), 24), 0);
    std::free(loaded);
}

// ReadSaveBody accepts every one of these bodies. TakeSavedPicture must then refuse each with
// 108110, or 108100 for a variable body, and leave loaded unset.
TEST_F(SaveDataTest, ABadPictureIsRefusedBeforeAnythingIsAllocated) {
    RunClean("");
    const std::vector<uint8_t> pixels(24, 1);
    struct Case {
        const char* name;
        FileEntry entry;
        uint32_t code;
    };
    std::vector<uint8_t> wrongRecord = PictureBody(3, 2, pixels, 24);
    // Byte 0 is the low byte of the record size, so the record no longer has its expected length.
    wrongRecord[0] = 0x10;
    // The rules these cases show: pixel bytes must equal w x h x 4 and lie within the body, both
    // sides must be at least 1 and at most 8192, and the record size is fixed.
    const Case cases[] = {
        {"pixel bytes not w x h x 4", {1, 1, PictureBody(3, 2, pixels, 20)}, 108110},
        {"pixels past the body", {1, 1, PictureBody(3, 3, pixels, 36)}, 108110},
        {"negative width", {1, 1, PictureBody(-3, 2, pixels, 24)}, 108110},
        {"huge", {1, 1, PictureBody(70000, 70000, pixels, 0)}, 108110},
        // No pixels, but a buffer of width x 4 x (height + 1) + 4 bytes: 8 GiB.
        {"a long side over no rows", {1, 1, PictureBody(2147483647, 0, {}, 0)}, 108110},
        {"no columns", {1, 1, PictureBody(0, 3, {}, 0)}, 108110},
        {"a side past 8192", {1, 1, PictureBody(8193, 1, std::vector<uint8_t>(8193 * 4, 1), 8193 * 4)}, 108110},
        {"record size", {1, 1, wrongRecord}, 108110},
        {"a variable into a layer", {1, 0, IntBody({}, {1})}, 108100},
    };
    for (const Case& c : cases) {
        game.Write("save/bad.sd", MakeSave({c.entry}));
        host.errorDialogs.clear();
        ResetErrorState();
        SaveBody body;
        ASSERT_EQ(ReadSaveBody("save\\bad.sd", 1, "loadsave", "file", "slot", &body), 0) << c.name;
        int32_t w = 0, h = 0;
        uint32_t* loaded = nullptr;
        EXPECT_EQ(TakeSavedPicture(body, "bad", &w, &h, &loaded), -1) << c.name;
        std::free(body.bytes);
        // loaded still being null shows that no buffer was handed back before the refusal.
        EXPECT_EQ(loaded, nullptr) << c.name;
        EXPECT_EQ(LastCode(), c.code) << c.name;
    }
}

// The writer keeps to the loader's rule, so that no save the engine wrote is refused as damaged.
TEST_F(SaveDataTest, APictureTheLoaderWouldRefuseIsNeverStaged) {
    RunClean("");
    uint32_t pixels[4] = {};
    for (const auto& [w, h] : {std::pair{0, 3}, std::pair{3, 0}, std::pair{8193, 0}}) {
        LayerImage layer{};
        layer.width = w;
        layer.height = h;
        layer.pixels = pixels;
        host.boxes.clear();
        EXPECT_EQ(StageSaveEntry(6, true, 0, 0, false, &layer, GetSaveEntrySize(0, true, 0, false, &layer)), -1)
            << w << " x " << h;
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, "Compress Error.");
        EXPECT_EQ(g_SaveStaging.counts[6], 0u);
    }
}

// Slot 1 goes to game.sd at once, while slot 2 is staged and then dropped by discardsave. Writing
// game with nothing staged keeps its one entry. Writing fresh with nothing staged creates a file
// of only the header and offset table: 4112 bytes with a count of 0.
TEST_F(SaveDataTest, DiscardingDropsTheStagingAndAnEmptyWriteKeepsTheCount) {
    RunClean("writesave slot=1 var=a file=\"game\"\nwritesave slot=2 var=a\ndiscardsave\nwritesave file=\"game\"\n"
             "writesave file=\"fresh\"\n");
    const std::vector<uint8_t> f = File();
    EXPECT_EQ(U32At(f, 8), 1u);
    EXPECT_EQ(OffsetOf(f, 2), 0u);
    const std::vector<uint8_t> fresh = File("save/fresh.sd");
    ASSERT_EQ(fresh.size(), 4112u);
    EXPECT_EQ(U32At(fresh, 8), 0u);
}

}  // namespace
}  // namespace vmtest
