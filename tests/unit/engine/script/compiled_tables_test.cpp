/*
 * Builds compiled data images byte by byte and feeds them to the table readers: project
 * configuration, script list, error texts, variable table, command table and labels. The tests
 * check what each reader keeps, what it refuses and which code it reports. Each image is chained
 * through ByteImage writers and starts with a four-byte magic and kDataVersion. Read hands the
 * reader a malloc'd copy of the bytes and their size. Cases that expect several refusals clear
 * reports before each one, so ReportedCode shows only that case. Several tests load a good table
 * first to show that a refused read leaves the earlier table in place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiled_fixture.h"
#include "display/window/engine_window.h"
#include "engine/base/run_state.h"
#include "engine/data/data_file.h"
#include "engine/data/formats.h"
#include "engine/data/resource_resolver.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/script_loader.h"
#include "engine/script/variables.h"
#include "engine/script/vm.h"
#include "media/sound/sound.h"
#include "program/command_handlers.h"

namespace {

using vktest::ByteImage;
using vktest::MallocCopy;
using vktest::ReportedCode;

class CompiledTablesTest : public vktest::CompiledDataTest {
protected:
    void SetUp() override {
        // These are the codes the tests below expect to see reported; every code they check is in
        // this list.
        vktest::TagErrorCodes({901000, 901020, 901030, 901050, 901051, 105000});
        vktest::ResetReports();
    }
    template <class F>
    int32_t Read(F read, const ByteImage& b) {
        return read(MallocCopy(b.v), static_cast<uint32_t>(b.v.size()));
    }
};

// Field values of a project configuration image. The defaults describe a shown, framed 640 x 480
// window with sound on, and the reader accepts them as they stand.
struct ConfigImage {
    int32_t width = 640, height = 480;
    uint32_t show = 1;
    int32_t frameThread = 0;
    uint32_t debug = 0, sound = 1, resizable = 0, framed = 1;
    std::string title = "game";
    int titleLength = -1;  // the stored length, when it differs from the text's

    ByteImage Build() const {
        ByteImage b;
        // Magic and version, then two words written as 1 and 0 ahead of the screen size.
        b.Magic("VKCF").U32(kDataVersion).U32(1).U32(0);
        b.U32(static_cast<uint32_t>(width)).U32(static_cast<uint32_t>(height)).U32(show);
        // Two fixed byte sequences, eight bytes then four. The flags test expects them back
        // unchanged as ImageExtensionOrder and SoundExtensionOrder.
        b.Raw(std::string("\x02\x01\x03\x04\x07\x00\x00\x09", 8)).Raw(std::string("\x06\x05\x00\x08", 4));
        b.U32(static_cast<uint32_t>(frameThread)).U32(debug).U32(sound).U32(resizable).U32(framed).U32(0);
        // A 16-bit title length, normally the text's byte count. A nonnegative titleLength
        // overrides it, so the stored length can disagree with the bytes that follow.
        b.U16(titleLength < 0 ? static_cast<uint32_t>(title.size()) : static_cast<uint32_t>(titleLength));
        return b.Raw(title);
    }
};

class ProjectConfigTest : public CompiledTablesTest {
protected:
    void SetUp() override {
        CompiledTablesTest::SetUp();
        // A known desktop size lets a 0 x 0 screen be checked against it. Zeroing the frame
        // texture sizes lets the reader choose them.
        g_DesktopWidth = 1366;
        g_DesktopHeight = 768;
        g_FrameTextureWidth = 0;
        g_FrameTextureHeight = 0;
    }
    WindowRecord* MainWindow() { return &main.record; }
    vktest::TestMainWindow main;
    int32_t ReadConfig(const ConfigImage& c) { return Read(ReadProjectConfig, c.Build()); }
};

TEST_F(ProjectConfigTest, ScreenSizeWithinLimitsOrTheDesktopSize) {
    struct Case {
        int32_t width, height;
        int32_t expectWidth, expectHeight;  // 0 when refused
    };
    // When both sides are 0, the reader takes the desktop size, 1366 x 768. Otherwise the width
    // must lie in 128..8192 and the height in 16..8192. A negative width, or 0 on only one side,
    // is refused.
    const Case cases[] = {
        {0, 0, 1366, 768},     {0, 600, 0, 0},        {127, 600, 0, 0},   {128, 16, 128, 16},
        {8192, 8192, 8192, 8192}, {8193, 600, 0, 0},  {640, 15, 0, 0},    {640, 8193, 0, 0},
        {-640, 480, 0, 0},     {640, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        vktest::ResetReports();
        // -1 marks the window size as untouched, so each refusal can be shown to leave it alone.
        MainWindow()->width = MainWindow()->height = -1;
        ConfigImage image;
        image.width = c.width;
        image.height = c.height;
        int32_t result = ReadConfig(image);
        if (c.expectWidth) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(MainWindow()->width, c.expectWidth);
            EXPECT_EQ(MainWindow()->height, c.expectHeight);
            EXPECT_EQ(ReportedCode(), 0u);
        } else {
            // A refusal returns 1, reports 901020 and requests quit, all three together.
            EXPECT_EQ(result, 1);
            EXPECT_EQ(ReportedCode(), 901020u);
            EXPECT_EQ(g_QuitRequested, 1);
            EXPECT_EQ(MainWindow()->width, -1);
        }
    }
}

TEST_F(ProjectConfigTest, TitleUpTo128BytesAndABlankForNone) {
    struct Case {
        std::string stored;
        int32_t result;
        std::string title;
    };
    // Stored text over 128 bytes is refused with 901000. The title ends at the first zero byte,
    // and an empty result becomes a single space. Multibyte UTF-8 text is kept byte for byte.
    const Case cases[] = {
        {std::string(128, 'a'), 0, std::string(128, 'a')},
        {std::string(129, 'a'), 1, ""},
        {"", 0, " "},
        {std::string("abc\0def", 7), 0, "abc"},
        {std::string("\0abc", 4), 0, " "},
        {std::string(5, 'b') + '\0' + std::string(200, 'c'), 0, "bbbbb"},  // the text ends at the zero
        {"ゲーム", 0, "ゲーム"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.size());
        vktest::ResetReports();
        // A marker title shows whether a refused read left the global unchanged.
        std::strcpy(g_WindowTitle, "before");
        ConfigImage image;
        image.title = c.stored;
        EXPECT_EQ(ReadConfig(image), c.result);
        if (c.result == 0) {
            EXPECT_EQ(std::string(g_WindowTitle), c.title);
        } else {
            EXPECT_EQ(ReportedCode(), 901000u);
            EXPECT_STREQ(g_WindowTitle, "before");
        }
    }
}

TEST_F(ProjectConfigTest, FrameTextureHoldsTheGameSize) {
    struct Case {
        int32_t width, height;
        uint32_t textureWidth, textureHeight;
    };
    // Each texture side is the smallest power of two no smaller than the game side, capped at
    // 4096. For example, 640 gives 1024, 480 gives 512, 2049 gives 4096, 257 gives 512, 2048 stays
    // 2048 and 8192 gives 4096.
    const Case cases[] = {
        {640, 480, 1024, 512}, {2049, 100, 4096, 256}, {256, 257, 256, 512}, {2048, 8192, 2048, 4096},
    };
    for (const Case& c : cases) {
        g_FrameTextureWidth = g_FrameTextureHeight = 0;
        ConfigImage image;
        image.width = c.width;
        image.height = c.height;
        ASSERT_EQ(ReadConfig(image), 0);
        EXPECT_EQ(g_FrameTextureWidth, c.textureWidth) << c.width;
        EXPECT_EQ(g_FrameTextureHeight, c.textureHeight) << c.height;
    }
    // A size chosen before the configuration is read stays.
    g_FrameTextureWidth = 512;
    // Only the width is preset. The height, left at 0, is still computed from the default 480 and
    // comes out as 512.
    g_FrameTextureHeight = 0;
    ASSERT_EQ(ReadConfig(ConfigImage{}), 0);
    EXPECT_EQ(g_FrameTextureWidth, 512u);
    EXPECT_EQ(g_FrameTextureHeight, 512u);
}

TEST_F(ProjectConfigTest, FlagsTakeTheirLowByteAndFrameThreadIsZeroOrOne) {
    ConfigImage image;
    // Only the low byte of each flag word counts: 0x301 reads as 1, 0x101 as 1 and 0x200 as 0.
    image.show = 0x301;
    image.debug = 0x101;
    image.sound = 0x200;
    image.resizable = 1;
    image.framed = 0;
    image.frameThread = 1;
    ASSERT_EQ(ReadConfig(image), 0);
    EXPECT_EQ(MainWindow()->shown, 1);
    EXPECT_EQ(g_DebugMode, 1);
    EXPECT_EQ(g_SoundEnabled, 0);
    EXPECT_EQ(g_WindowResizable, 1);
    EXPECT_EQ(g_MainWindowFramed, 0);
    EXPECT_EQ(g_UseFrameThread, 1);
    const uint8_t imageOrder[8] = {2, 1, 3, 4, 7, 0, 0, 9}, soundOrder[4] = {6, 5, 0, 8};
    EXPECT_EQ(0, std::memcmp(ImageExtensionOrder, imageOrder, 8));
    EXPECT_EQ(0, std::memcmp(SoundExtensionOrder, soundOrder, 4));

    // frameThread must be exactly 0 or 1. Both 2 and -1 are refused with 901020, the same code a
    // bad screen size gets.
    for (int32_t bad : {2, -1}) {
        vktest::ResetReports();
        image.frameThread = bad;
        EXPECT_EQ(ReadConfig(image), 1);
        EXPECT_EQ(ReportedCode(), 901020u);
    }
    // Clears the debug mode this test turned on, so later tests start with it off.
    g_DebugMode = 0;
}

TEST_F(ProjectConfigTest, ShortFileIsRefusedAsDamaged) {
    ConfigImage image;
    image.titleLength = 10;  // four bytes of text stored
    // A title length longer than the bytes that remain counts as damage (901050), not as a shorter
    // title.
    EXPECT_EQ(ReadConfig(image), 1);
    EXPECT_EQ(ReportedCode(), 901050u);
    vktest::ResetReports();
    ByteImage shortImage = ConfigImage{}.Build();
    // The header and fields take 64 bytes, so cutting to 65 ends inside the 16-bit title length
    // itself.
    shortImage.v.resize(65);
    EXPECT_EQ(Read(ReadProjectConfig, shortImage), 1);
    EXPECT_EQ(ReportedCode(), 901050u);
}

// Script list image: magic, version and a count (entries.size() unless count is given). Each entry
// then holds its number, its name length, the name bytes and 16 zero bytes.
ByteImage ScriptList(std::vector<std::pair<uint32_t, std::string>> entries, int count = -1) {
    ByteImage b;
    b.Magic("VKTL").U32(kDataVersion).U32(count < 0 ? static_cast<uint32_t>(entries.size()) : static_cast<uint32_t>(count));
    for (auto& e : entries) b.U32(e.first).U32(static_cast<uint32_t>(e.second.size())).Raw(e.second).Zeros(16);
    return b;
}

TEST_F(CompiledTablesTest, ScriptListKeepsNamesByNumberAndRefusesNumbersPastTheCount) {
    // The entries are stored out of order, and the reader places each by its own number. An empty
    // name stays empty.
    ASSERT_EQ(Read(ReadScriptFileNames, ScriptList({{2, "c.vks"}, {0, "a.vks"}, {1, ""}})), 0);
    ASSERT_EQ(g_ScriptCount, 3u);
    EXPECT_STREQ(g_ScriptFileNames[0], "a.vks");
    EXPECT_STREQ(g_ScriptFileNames[1], "");
    EXPECT_STREQ(g_ScriptFileNames[2], "c.vks");
    // Reading the names loads no scripts, so every table slot is still null.
    for (uint32_t n = 0; n < 3; ++n) EXPECT_EQ(g_ScriptTable[n], nullptr);

    // With a count of 2, numbers must be below 2. The entry numbered 2 is therefore refused with
    // 901030.
    EXPECT_EQ(Read(ReadScriptFileNames, ScriptList({{0, "a"}, {2, "c"}})), 1);
    EXPECT_EQ(ReportedCode(), 901030u);
}

TEST_F(CompiledTablesTest, ScriptListThatDoesNotFitItsFileIsDamaged) {
    // In the last image, one entry claims a name of 50 bytes, but only the five bytes of "short"
    // follow it.
    const ByteImage cases[] = {
        ScriptList({{0, "a"}}, 1000),              // more entries than bytes
        ScriptList({{0, "a"}, {1, "b"}}, 3),       // the count runs past the entries
        ByteImage().Magic("VKTL").U32(kDataVersion),          // no count
        ByteImage().Magic("VKTL").U32(kDataVersion).U32(1).U32(0).U32(50).Raw("short"),
    };
    for (const ByteImage& b : cases) {
        vktest::ResetReports();
        EXPECT_EQ(Read(ReadScriptFileNames, b), 1);
        EXPECT_EQ(ReportedCode(), 901050u);
    }
}

TEST_F(CompiledTablesTest, ErrorTextsKeepTheFirst256) {
    ByteImage b;
    // The image declares 300 entries, each a code followed by a text. Only the first 256 are kept,
    // and the read still succeeds.
    b.Magic("VKE\0").U32(kDataVersion).U32(300).U32(0);
    for (uint32_t i = 0; i < 300; ++i) b.U32(500000 + i).Text("text " + std::to_string(i));
    ASSERT_EQ(Read(ReadErrorMessages, b), 0);
    EXPECT_EQ(ErrorMessageTable.count, 256u);
    EXPECT_EQ(ErrorMessageTable.codes[0], 500000u);
    EXPECT_EQ(ErrorMessageTable.codes[255], 500255u);
    EXPECT_STREQ(ErrorMessageTable.texts[255], "text 255");
    // GetErrorMessage finds a text by its code, not by its position.
    EXPECT_STREQ(GetErrorMessage(500010), "text 10");

    ByteImage few;
    few.Magic("VKE\0").U32(kDataVersion).U32(2).U32(0).U32(7).Text("seven").U32(8).Text("");
    ASSERT_EQ(Read(ReadErrorMessages, few), 0);
    EXPECT_EQ(ErrorMessageTable.count, 2u);
    EXPECT_STREQ(ErrorMessageTable.texts[0], "seven");
    // A smaller table leaves every unused text empty, including those filled by the 256-entry read
    // just before.
    for (int i = 1; i < 256; ++i) ASSERT_STREQ(ErrorMessageTable.texts[i], "") << i;
}

TEST_F(CompiledTablesTest, ErrorTextsThatRunPastTheFileAreRefusedAndTheOldTableStays) {
    ByteImage good;
    good.Magic("VKE\0").U32(kDataVersion).U32(1).U32(0).U32(901050).Text("E901050 %s");
    ASSERT_EQ(Read(ReadErrorMessages, good), 0);
    ByteImage unterminated;
    unterminated.Magic("VKE\0").U32(kDataVersion).U32(1).U32(0).U32(5).Raw("no end");
    // A text with no terminating zero before the file ends refuses the whole table with -1 and
    // 901050. The count stays 1 from the good read.
    EXPECT_EQ(Read(ReadErrorMessages, unterminated), -1);
    EXPECT_EQ(ReportedCode(), 901050u);
    EXPECT_EQ(ErrorMessageTable.count, 1u);
}

TEST_F(CompiledTablesTest, VariableTableNeedsVersion453) {
    ByteImage wrong;
    static_assert(kDataVersion == 453, "shipped games carry this version");
    // A version one below kDataVersion is refused with 105000.
    wrong.Magic("VKT\0").U32(kDataVersion - 1).U32(1200).U32(0);
    EXPECT_EQ(Read(ReadVariableTable, wrong), -1);
    EXPECT_EQ(ReportedCode(), 105000u);

    ByteImage right;
    right.Magic("VKT\0").U32(kDataVersion).U32(1200).U32(0xCAFE);
    ASSERT_EQ(Read(ReadVariableTable, right), 0);
    // The stored 1200 is the highest variable number, so there are 1201 entries. Each sampled
    // entry, 0, 999 and 1200, holds a record with type 0 and no elements.
    EXPECT_EQ(g_VariableCount, 1201u);
    // The fourth header word is kept as g_CompiledDataWord.
    EXPECT_EQ(g_CompiledDataWord, 0xCAFEu);
    for (uint32_t n : {0u, 999u, 1200u}) {
        ASSERT_NE(g_VariableTable[n], nullptr);
        EXPECT_EQ(g_VariableTable[n]->type, 0);
        EXPECT_EQ(g_VariableTable[n]->elementCount, 0);
    }
}

TEST_F(CompiledTablesTest, VariableTableBeyondSixteenBitNumbersOrCutShortIsDamaged) {
    // 0xFFFFFFFF would wrap the entry count to 0.
    for (uint32_t count : {0x10000u, 0xFFFFFFFFu}) {
        vktest::ResetReports();
        ByteImage b;
        b.Magic("VKT\0").U32(kDataVersion).U32(count).U32(0);
        // 0x10000 is already past 16-bit numbers. Both values are refused as damage with -1.
        EXPECT_EQ(Read(ReadVariableTable, b), -1);
        EXPECT_EQ(ReportedCode(), 901050u);
    }
    vktest::ResetReports();
    ByteImage cut;
    // This header stops after the count, with its fourth word missing.
    cut.Magic("VKT\0").U32(kDataVersion).U32(5);
    EXPECT_EQ(Read(ReadVariableTable, cut), -1);
    EXPECT_EQ(ReportedCode(), 901050u);
}

// Command table image: a header with a count, then for each command its name, an argument count
// byte and, per argument, a name, a kind byte and a check byte. Finish appends 37 errno texts and
// a 256-byte input map.
struct CommandImage {
    ByteImage b;
    explicit CommandImage(uint32_t count) { b.Magic("VKC\0").U32(kDataVersion).U32(count).U32(0); }
    CommandImage& Command(const std::string& name, std::vector<std::tuple<std::string, uint8_t, uint8_t>> args) {
        b.Text(name).U8(static_cast<uint32_t>(args.size()));
        for (auto& [n, kind, check] : args) b.Text(n).U8(kind).U8(check);
        return *this;
    }
    ByteImage Finish() {
        for (int i = 0; i < 37; ++i) b.Text("errno " + std::to_string(i));
        // The map is written reversed, 255 down to 0, so the read order can be checked at both
        // ends.
        for (int i = 0; i < 256; ++i) b.U8(255 - i);
        return b;
    }
};

TEST_F(CompiledTablesTest, CommandTableKeepsNamesKindsAndChecksBySlotAndId) {
    CommandImage c(3);
    c.Command("zero", {{"a", 0, 3}, {"b", 1, 0}})
        .Command("one", {})
        .Command("two", {{"x", 2, 27}, {"y", 3, 0}, {"z", 0, 23}});
    ASSERT_EQ(Read(ReadCommandTable, c.Finish()), 0);
    EXPECT_EQ(g_CommandDefinitionCount, 3u);
    EXPECT_STREQ(CommandNameTable[0], "zero");
    EXPECT_STREQ(CommandNameTable[2], "two");
    EXPECT_STREQ(ArgumentNameTable[0][1], "b");
    // Kind byte 1 reads as kArgString, and kind byte 2, read at ArgumentKindTable[2][0], reads as
    // kArgRaw.
    EXPECT_EQ(ArgumentKindTable[0][1], kArgString);
    EXPECT_EQ(ArgumentCheckTable[0][0], 3);
    EXPECT_STREQ(ArgumentNameTable[2][2], "z");
    EXPECT_EQ(ArgumentCheckTable[2][2], 23);
    EXPECT_EQ(ArgumentKindTable[2][0], kArgRaw);
    // What the file leaves out reads as an unnamed, unevaluated argument.
    EXPECT_STREQ(CommandNameTable[3], "");
    EXPECT_STREQ(ArgumentNameTable[1][0], "");
    EXPECT_EQ(ArgumentKindTable[0][2], kArgNone);
    EXPECT_EQ(ArgumentKindTable[99][99], kArgNone);
    EXPECT_STREQ(ErrnoTextTable[0], "errno 0");
    EXPECT_STREQ(ErrnoTextTable[36], "errno 36");
    // The reversed map comes back as written: entry 0 holds 255 and entry 255 holds 0.
    EXPECT_EQ(InputIdMap[0], 255);
    EXPECT_EQ(InputIdMap[255], 0);
}

TEST_F(CompiledTablesTest, HandlerSlotsAreFixedWhateverTheFileHolds) {
    CommandImage empty(0);
    // An empty command table still leaves the handler table filled.
    ASSERT_EQ(Read(ReadCommandTable, empty.Finish()), 0);
    struct Case {
        int slot;
        CommandHandler handler;
    };
    // These are the slots with named handlers, plus samples of slots that hold CmdUnknown.
    const Case cases[] = {
        {0, CmdArgsOnly0},    {9, ReturnZero},     {23, CmdSetFrameRate}, {24, CmdUnknown},   {27, CmdUnknown},
        {28, CmdGotoLabel},   {29, CmdCallLabel},  {39, CmdAssign},       {45, CmdUnknown},   {62, CmdReturn},
        {68, CmdUnknown},     {87, CmdWait},       {91, CmdText},         {94, CmdGetFrameArchiveInfo},
        {95, CmdUnknown},     {99, CmdUnknown},
    };
    for (const Case& c : cases) EXPECT_EQ(CommandHandlerTable[c.slot], c.handler) << c.slot;
    // No slot below kCommandSlots is left null.
    for (int s = 0; s < kCommandSlots; ++s) EXPECT_NE(CommandHandlerTable[s], nullptr) << s;
}

TEST_F(CompiledTablesTest, CommandRecordsPastTheHundredSlotsAreWalkedNotKept) {
    CommandImage c(102);
    for (int s = 0; s < 102; ++s) c.Command("c" + std::to_string(s), {{"a", 0, 0}});
    ASSERT_EQ(Read(ReadCommandTable, c.Finish()), 0);
    // All 102 records are read through, so the errno texts and the map after them are still found.
    // Only the first 100 are kept.
    EXPECT_EQ(g_CommandDefinitionCount, 100u);
    EXPECT_STREQ(CommandNameTable[99], "c99");
    EXPECT_STREQ(ErrnoTextTable[36], "errno 36");
}

TEST_F(CompiledTablesTest, CommandTableThatRunsPastItsFileIsRefusedAndTheOldOneStays) {
    CommandImage good(1);
    good.Command("kept", {});
    ASSERT_EQ(Read(ReadCommandTable, good.Finish()), 0);

    ByteImage noMap = CommandImage(1).Command("lost", {}).Finish();
    // Dropping the last map byte leaves the file one byte short.
    noMap.v.resize(noMap.v.size() - 1);
    // A count of 5 with only one command written does not fit the bytes that follow.
    CommandImage tooMany(5);
    tooMany.Command("lost", {});
    ByteImage unterminated;
    unterminated.Magic("VKC\0").U32(kDataVersion).U32(1).U32(0).Raw("name");
    for (const ByteImage& b : {noMap, tooMany.Finish(), unterminated}) {
        vktest::ResetReports();
        EXPECT_EQ(Read(ReadCommandTable, b), -1);
        EXPECT_EQ(ReportedCode(), 901050u);
        // Every refusal leaves the earlier table, so slot 0 still reads "kept".
        EXPECT_STREQ(CommandNameTable[0], "kept");
    }
}

// One label record: its name, target, script number, and the block and loop depths at the label.
struct LabelSpec {
    std::string name;
    uint32_t target;
    uint16_t script;
    uint8_t blockDepth, loopDepth;
};

// Label image: a header with the count, then 256 bucket words, where bucket 0 comes from bucket0
// and bucket i holds i. Each label then adds a length byte, the name, its Crc32, the target, a
// 16-bit script number and two depth bytes.
ByteImage Labels(const std::vector<LabelSpec>& labels, uint32_t bucket0 = 0, int count = -1) {
    ByteImage b;
    b.Magic("VKL\0").U32(kDataVersion).U32(count < 0 ? static_cast<uint32_t>(labels.size()) : static_cast<uint32_t>(count));
    b.U32(bucket0);
    for (int i = 1; i < 256; ++i) b.U32(static_cast<uint32_t>(i));
    for (const LabelSpec& l : labels)
        b.U8(static_cast<uint32_t>(l.name.size())).Raw(l.name).U32(Crc32(l.name.data(), static_cast<uint32_t>(l.name.size())))
            .U32(l.target).U16(l.script).U8(l.blockDepth).U8(l.loopDepth);
    return b;
}

TEST_F(CompiledTablesTest, LabelsAreReadWithTheirDepthsAndBucketZeroStartsAtZero) {
    // Labels are checked against the script list, so two scripts are loaded first.
    ASSERT_EQ(Read(ReadScriptFileNames, ScriptList({{0, "a"}, {1, "b"}})), 0);
    // Bucket 0 is written as 77 but reads back as 0. The other buckets keep their stored values,
    // and a loop depth of 63 is accepted.
    ASSERT_EQ(Read(ReadLabelTable, Labels({{"START", 4, 1, 2, 3}, {"ラベル", 0, 0, 0, 63}}, 77)), 0);
    ASSERT_EQ(g_LabelCount, 2u);
    EXPECT_STREQ(g_LabelTable[0].name, "START");
    EXPECT_EQ(g_LabelTable[0].nameHash, Crc32("START", 5));
    EXPECT_EQ(g_LabelTable[0].target, 4u);
    EXPECT_EQ(g_LabelTable[0].scriptNumber, 1);
    EXPECT_EQ(g_LabelTable[0].blockDepth, 2);
    EXPECT_EQ(g_LabelTable[0].loopDepth, 3);
    EXPECT_STREQ(g_LabelTable[1].name, "ラベル");
    EXPECT_EQ(LabelBucketTable[0], 0u);
    EXPECT_EQ(LabelBucketTable[200], 200u);
}

TEST_F(CompiledTablesTest, LabelsThatNoThreadCanEnterOrThatRunPastTheFileAreRefused) {
    ASSERT_EQ(Read(ReadScriptFileNames, ScriptList({{0, "a"}, {1, "b"}})), 0);
    struct Case {
        ByteImage image;
        uint32_t code;
    };
    ByteImage cut = Labels({{"A", 0, 0, 0, 0}});
    cut.v.pop_back();
    // Script 2 is past the two-script list. A depth of 64 is refused, while 63 passes in the test
    // above. The count 100000 runs far past the one stored label.
    const Case cases[] = {
        {Labels({{"A", 0, 2, 0, 0}}), 901051},   // script 2 of 2
        {Labels({{"A", 0, 0, 64, 0}}), 901051},  // deeper than the block stack
        {Labels({{"A", 0, 0, 0, 64}}), 901051},  // deeper than the loop stack
        {cut, 901050},
        {Labels({{"A", 0, 0, 0, 0}}, 0, 100000), 901050},
        {ByteImage().Magic("VKL\0").U32(kDataVersion).U32(0).Zeros(100), 901050},  // buckets cut short
    };
    for (const Case& c : cases) {
        vktest::ResetReports();
        // Only a nonzero result is required here, since the reported code tells the cases apart.
        EXPECT_NE(Read(ReadLabelTable, c.image), 0);
        EXPECT_EQ(ReportedCode(), c.code);
    }
}

}  // namespace
