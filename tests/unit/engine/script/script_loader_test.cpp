/*
 * Tests the compiled-script loader. ReadScriptBody descrambles and validates a body image and
 * stores the result in g_ScriptTable; FindLabel searches the label table by the top byte of a
 * name's CRC32; ReadVariableFile with InitVariables builds variable records for globals at boot
 * and for locals when their script loads; constant go-to and call targets are bound to label
 * indexes at load; and BootScripts starts the SYSTEM thread at SYSTEM_START. Bodies are built by
 * hand with Body and ByteImage, while every other table comes from a small project compiled with
 * vktest::Compile. Refusals are checked through ReportedCode, g_QuitRequested and the empty script
 * slot.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compiled_fixture.h"
#include "display/window/engine_window.h"
#include "engine/base/named_tree.h"
#include "engine/data/data_file.h"
#include "engine/data/formats.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/expression.h"
#include "engine/script/script_loader.h"
#include "engine/script/variables.h"
#include "game_folder.h"
#include "program/command_handlers.h"

namespace {

using vktest::ByteImage;
using vktest::MallocCopy;
using vktest::ReportedCode;

// A script body written by hand, scrambled as the compiler does.
struct Body {
    // One argument record as it is written: id, a zero byte, expression type and assignment
    // operator, then 32-bit code length and offset, twelve bytes in all.
    struct Arg {
        uint8_t id = 0, exprType = 0, assignOp = 0;
        uint32_t length = 0, offset = 0;
    };
    // One instruction: the handler slot, its argument records and the line number written to the
    // line section.
    struct Instruction {
        uint32_t slot;
        std::vector<Arg> args;
        uint32_t line = 1;
        int argCount = -1;  // the stored count, when it differs from the records given
    };
    // Instructions in order; the index of each is the instruction number that labels and jump
    // targets refer to.
    std::vector<Instruction> code;
    // Raw data section; an argument's offset and length select its code bytes from here.
    std::string data;
    uint32_t commandPad = 0;  // bytes after the command entries
    // Stored sizes that differ from what is written (-1: the real size).
    int64_t commandCount = -1, commandSize = -1, lineSize = -1;

    // XORs each byte with one of four key bytes taken from the CRC32 of a fixed text, most
    // significant first. The cycle restarts at index 0 of whatever section is passed, and applying
    // the call twice gives back the input.
    static void Scramble(std::vector<uint8_t>& section) {
        uint32_t key = Crc32("velkor", 6);
        const uint8_t k[4] = {static_cast<uint8_t>(key >> 24), static_cast<uint8_t>(key >> 16),
                              static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key)};
        for (size_t i = 0; i < section.size(); ++i) section[i] ^= k[i % 4];
    }

    // Writes an unscrambled header, then the command, argument, data and line sections, each
    // scrambled on its own.
    ByteImage Build() const {
        ByteImage commands, args, lines, data;
        for (const Instruction& in : code) {
            // Each command entry is four bytes: slot, argument count and a 16-bit zero; a negative
            // argCount writes the real number of records.
            commands.U8(in.slot).U8(in.argCount < 0 ? static_cast<uint32_t>(in.args.size()) : static_cast<uint32_t>(in.argCount)).U16(0);
            lines.U32(in.line);
            for (const Arg& a : in.args) args.U8(a.id).U8(0).U8(a.exprType).U8(a.assignOp).U32(a.length).U32(a.offset);
        }
        commands.Zeros(commandPad);
        data.Raw(this->data);
        ByteImage b;
        b.Magic("VKB\0").U32(kDataVersion);
        // After magic and version come the command count, the command section size, the argument
        // and data section sizes, the line section size and a zero word; the overrides let a test
        // store sizes that disagree with the sections.
        b.U32(commandCount < 0 ? static_cast<uint32_t>(code.size()) : static_cast<uint32_t>(commandCount));
        b.U32(commandSize < 0 ? static_cast<uint32_t>(commands.v.size()) : static_cast<uint32_t>(commandSize));
        b.U32(static_cast<uint32_t>(args.v.size())).U32(static_cast<uint32_t>(data.v.size()));
        b.U32(lineSize < 0 ? static_cast<uint32_t>(lines.v.size()) : static_cast<uint32_t>(lineSize)).U32(0);
        // Sections follow the header in this order, which is the order the descrambling test
        // expects the loader to find them.
        for (ByteImage* s : {&commands, &args, &data, &lines}) {
            Scramble(s->v);
            b.v.insert(b.v.end(), s->v.begin(), s->v.end());
        }
        return b;
    }
};

// Every table but the bodies, from a small compiled project of three scripts.
class ScriptLoaderTest : public vktest::CompiledDataTest {
protected:
    // Compiles three scripts so that numbers 0 to 2 exist and script 1 has the label B_START at
    // instruction 0; only the tables are loaded, and each test supplies its own body.
    void SetUp() override {
        InitDataDecodeTables();
        vkc::FileSet files = vktest::Compile({
            {"a.vks", "*SYSTEM_START\nnop\n*A_END\nnop"},
            {"b.vks", "*B_START\nnop\nnop\nnop"},
            {"c.vks", "nop"},
        });
        ASSERT_EQ(vktest::LoadCompiledProject(files, false), "");
        // The codes these tests compare against; reports are cleared so each test starts with
        // none.
        vktest::TagErrorCodes({900070, 900071, 901050, 901051, 901052});
        vktest::ResetReports();
    }
    // Passes a fresh heap copy of the image on each call; the result is 1 when the body is loaded
    // and 0 when it is refused or not loaded.
    int32_t Load(uint16_t n, const ByteImage& b) {
        return ReadScriptBody(n, MallocCopy(b.v), static_cast<uint32_t>(b.v.size()));
    }
};

TEST_F(ScriptLoaderTest, DescramblesEverySectionFromItsOwnStart) {
    // Padding and a data section of 7 bytes put the argument and line sections off 4-byte
    // boundaries, and restart the key in the middle of a key cycle.
    for (uint32_t pad : {0u, 2u}) {
        SCOPED_TRACE(pad);
        ReleaseScriptTable();
        Body body;
        body.code = {{9, {{5, 3, 1, 4, 2}}, 11}, {37, {{0, 1, 0, 1, 6}, {1, 2, 4, 0, 0}}, 12}};
        body.data = "abcdefg";
        body.commandPad = pad;
        // The header is 32 bytes, so with pad 2 the 10-byte command section puts the argument
        // records at 42 and, after 36 record bytes and 7 data bytes, the lines at 85.
        ASSERT_EQ(Load(2, body.Build()), 1);
        const ScriptRecord* r = g_ScriptTable[2];
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->commandCount, 2);
        EXPECT_EQ(r->dataSize, 7u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->dataSection), 7), "abcdefg");
        EXPECT_EQ(r->lineTable[0], 11u);
        EXPECT_EQ(r->lineTable[1], 12u);
        EXPECT_EQ(r->argCounts[0], 1);
        EXPECT_EQ(r->argCounts[1], 2);
        const ArgumentRecord& a = r->argRecords[0][0];
        EXPECT_EQ(a.argId, 5);
        EXPECT_EQ(a.exprType, 3);
        EXPECT_EQ(a.assignOp, 1);
        EXPECT_EQ(a.codeLength, 4u);
        EXPECT_EQ(a.codeOffset, 2u);
        EXPECT_EQ(r->argRecords[1][1].argId, 1);
        EXPECT_EQ(r->argRecords[1][1].assignOp, 4);
        // Records and lines come out 4-byte aligned even though their file offsets above are not.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r->argRecords[1]) % 4, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r->lineTable) % 4, 0u);
        // Each instruction has one entry in each handler table, here ReturnZero in table 1 and
        // RunCommandWithPause in table 0 for both slots.
        EXPECT_EQ(r->handlerTables[1][0], ReturnZero);
        EXPECT_EQ(r->handlerTables[1][1], ReturnZero);
        EXPECT_EQ(r->handlerTables[0][0], RunCommandWithPause);
        EXPECT_EQ(r->handlerTables[0][1], RunCommandWithPause);
    }
}

// A second load of script 2, even with a longer body, returns 1 but keeps the first record, whose
// commandCount stays 1.
TEST_F(ScriptLoaderTest, ASecondLoadKeepsTheFirstRecord) {
    Body body;
    body.code = {{9, {}}};
    ASSERT_EQ(Load(2, body.Build()), 1);
    const ScriptRecord* first = g_ScriptTable[2];
    body.code.push_back({9, {}});
    EXPECT_EQ(Load(2, body.Build()), 1);
    EXPECT_EQ(g_ScriptTable[2], first);
    EXPECT_EQ(first->commandCount, 1);
    // LoadScriptBody also reports 1 because the script is already present.
    EXPECT_EQ(LoadScriptBody(2), 1);
}

// The project has three scripts, so numbers 3 and 0xFFFF are past the count: nothing is loaded and
// no error is reported.
TEST_F(ScriptLoaderTest, ScriptNumbersFromTheCountOnAreNotLoaded) {
    Body body;
    body.code = {{9, {}}};
    EXPECT_EQ(Load(3, body.Build()), 0);
    EXPECT_EQ(Load(0xFFFF, body.Build()), 0);
    EXPECT_EQ(LoadScriptBody(3), 0);
    EXPECT_EQ(ReportedCode(), 0u);
}

TEST_F(ScriptLoaderTest, BodiesThatDoNotFitTheirFileOrScriptAreRefused) {
    // A body that loads: one instruction whose record takes all three data bytes as code, and one
    // with no records; each case breaks one thing in it.
    auto base = [] {
        Body b;
        b.code = {{9, {{0, 1, 0, 3, 0}}}, {9, {}}};
        b.data = std::string("B\x01\x00", 3);
        return b;
    };
    struct Case {
        const char* what;
        std::function<void(Body&)> change;
        uint32_t code;
    };
    // Header sizes and counts that do not fit the file report 901050, and bad instructions or
    // records report 901052.
    const Case cases[] = {
        {"more instructions than command bytes", [](Body& b) { b.commandCount = 3; }, 901050},
        {"command section past the file", [](Body& b) { b.commandSize = 1000; }, 901050},
        {"line section shorter than the instructions", [](Body& b) { b.lineSize = 4; }, 901050},
        {"more arguments than records", [](Body& b) { b.code[1].argCount = 1; }, 901052},
        {"100 arguments", [](Body& b) { b.code[0].argCount = 100; }, 901052},
        {"argument id 100", [](Body& b) { b.code[0].args[0].id = 100; }, 901052},
        {"code past the data", [](Body& b) { b.code[0].args[0].length = 4; }, 901052},
        {"code offset past the data", [](Body& b) { b.code[0].args[0].offset = 0xFFFFFFFF; }, 901052},
        {"slot without a definition", [](Body& b) { b.code[1].slot = 100; }, 901052},
        {"if with two records", [](Body& b) { b.code[1] = {30, {{0, 1, 0, 3, 0}, {1}}}; }, 901052},
        {"if exit past the script", [](Body& b) { b.code[1] = {30, {{0, 1, 0, 3, 0}, {1}, {2, 0, 0, 2, 0}}}; }, 901052},
        {"jump target in a record the decoder evaluates",
         [](Body& b) { b.code[1] = {30, {{0, 1, 0, 3, 0}, {0, 0, 0, 1, 0xFFFFFFF0}, {2, 0, 0, 1, 0}}}; }, 901052},
        {"loop end past the script", [](Body& b) { b.code[1] = {41, {{0, 1, 0, 3, 0}, {1, 0, 0, 7, 0}}}; }, 901052},
        {"else-if with one record", [](Body& b) { b.code[1] = {11, {{0, 1, 0, 3, 0}}}; }, 901052},
        {"end of text without its key", [](Body& b) { b.code[1] = {64, {}}; }, 901052},
        {"go to a resolved label that does not exist", [](Body& b) { b.code[1] = {28, {{0, 3, 0, 0x10000000u + 50, 0}}}; }, 901052},
        {"assignment with one record", [](Body& b) { b.code[1] = {39, {{0, 1, 0, 3, 0}}}; }, 901052},
    };
    // Every refusal returns 0, requests quit and leaves the script slot empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vktest::ResetReports();
        Body body = base();
        c.change(body);
        EXPECT_EQ(Load(2, body.Build()), 0);
        EXPECT_EQ(ReportedCode(), c.code);
        EXPECT_EQ(g_QuitRequested, 1);
        EXPECT_EQ(g_ScriptTable[2], nullptr);
    }
    // A header that stops after one count word cannot hold the section sizes, so it is refused
    // with 901050.
    ByteImage header;
    header.Magic("VKB\0").U32(kDataVersion).U32(0);
    vktest::ResetReports();
    EXPECT_EQ(Load(2, header), 0);
    EXPECT_EQ(ReportedCode(), 901050u);
}

// The if, loop and end-of-text records here hold offsets near 0xFFFFFFFF, far past the 3-byte data
// section, yet the body loads because those records are jump targets or keys and not code.
TEST_F(ScriptLoaderTest, JumpTargetsAndKeysAreNotTakenForCode) {
    Body body;
    body.data = std::string("B\x01\x00", 3);
    body.code = {
        {30, {{0, 1, 0, 3, 0}, {1, 0, 0, 0, 0xFFFFFFF0}, {2, 0, 0, 3, 0xFFFFFFF0}}},
        {41, {{0, 1, 0, 3, 0}, {1, 0, 0, 2, 0xFFFFFFF0}}},
        {44, {}},
        {34, {}},
        {64, {{0, 0, 2, 0xFFFFFFFF, 0xFFFFFFFF}}},
        {11, {}},
    };
    EXPECT_EQ(Load(2, body.Build()), 1);
    // On failure, the last dialog text shows what was reported.
    EXPECT_EQ(ReportedCode(), 0u) << DefaultHeadlessHost().errorDialogs.back();
}

TEST_F(ScriptLoaderTest, LabelsMustLandInsideTheirScript) {
    // Script 1 has the label B_START at 0; a body of no instructions cannot hold it.
    Body empty;
    EXPECT_EQ(Load(1, empty.Build()), 0);
    EXPECT_EQ(ReportedCode(), 901051u);
    EXPECT_EQ(g_ScriptTable[1], nullptr);
    Body one;
    one.code = {{9, {}}};
    vktest::ResetReports();
    // One instruction is enough for the label at 0 to fall inside the script.
    EXPECT_EQ(Load(1, one.Build()), 1);
}

class LabelLookupTest : public vktest::CompiledDataTest {
protected:
    // Loads a script name list of a single entry before each test installs its labels.
    void SetUp() override {
        vktest::TagErrorCodes({});
        ByteImage list;
        list.Magic("VKTL").U32(kDataVersion).U32(1).U32(0).U32(1).Raw("a").Zeros(16);
        ASSERT_EQ(ReadScriptFileNames(MallocCopy(list.v), static_cast<uint32_t>(list.v.size())), 0);
    }
    // Labels in the order given, with bucket b of the top hash byte starting at buckets[b].
    void Install(const std::vector<std::string>& names, std::vector<std::pair<int, uint32_t>> buckets) {
        // The label file holds magic, version and label count, then 256 bucket starts and the
        // records.
        ByteImage b;
        b.Magic("VKL\0").U32(kDataVersion).U32(static_cast<uint32_t>(names.size()));
        // Buckets not given start at 0.
        uint32_t table[256] = {};
        for (auto& [top, start] : buckets) table[top] = start;
        for (uint32_t t : table) b.U32(t);
        // Each record is the name length byte, the name, its CRC32, the record index as a word,
        // and four zero bytes.
        for (size_t i = 0; i < names.size(); ++i)
            b.U8(static_cast<uint32_t>(names[i].size())).Raw(names[i])
                .U32(Crc32(names[i].data(), static_cast<uint32_t>(names[i].size())))
                .U32(static_cast<uint32_t>(i)).U16(0).U8(0).U8(0);
        ASSERT_EQ(ReadLabelTable(MallocCopy(b.v), static_cast<uint32_t>(b.v.size())), 0);
    }
    // The bucket of a name is the top byte of its CRC32.
    static int Top(const std::string& name) { return static_cast<int>(Crc32(name.data(), static_cast<uint32_t>(name.size())) >> 24); }
    static int32_t Find(const std::string& name) { return FindLabel(name.c_str(), static_cast<uint32_t>(name.size())); }
};

// With "X" at 0, 2 and 3, the search returns the first match at or after the bucket start: 0 from
// 0, 2 from 1, 3 from 3.
TEST_F(LabelLookupTest, DuplicatesResolveToTheFirstAtOrAfterTheirBucket) {
    Install({"X", "OTHER", "X", "X"}, {{Top("X"), 0}});
    EXPECT_EQ(Find("X"), 0);
    Install({"X", "OTHER", "X", "X"}, {{Top("X"), 1}});
    EXPECT_EQ(Find("X"), 2);
    Install({"X", "OTHER", "X", "X"}, {{Top("X"), 3}});
    EXPECT_EQ(Find("X"), 3);
    // A bucket that starts after every match, or past the table, finds nothing.
    Install({"X", "OTHER"}, {{Top("X"), 1}});
    EXPECT_EQ(Find("X"), -1);
    Install({"X"}, {{Top("X"), 0xFFFFFFFF}});
    EXPECT_EQ(Find("X"), -1);
}

// No bucket is given, so each search starts from the first record.
TEST_F(LabelLookupTest, AbsentNamesAndNamesThatShareAHash) {
    Install({"START", "MIDDLE", "END"}, {});
    EXPECT_EQ(Find("MIDDLE"), 1);
    EXPECT_EQ(Find("END"), 2);
    EXPECT_EQ(Find("NOWHERE"), -1);
    EXPECT_EQ(Find(""), -1);
    EXPECT_EQ(FindLabel("STARTX", 5), -1);  // the hash of "START", but not its name
}

// Tries L0, L1 and so on until a name's CRC32 has top byte 0, then installs bucket 0 with start 1;
// bucket 0 is still stored as 0, so the name at index 0 is found.
TEST_F(LabelLookupTest, BucketZeroIsReadAsZero) {
    std::string zero;
    for (int i = 0; zero.empty(); ++i)
        if (Top("L" + std::to_string(i)) == 0) zero = "L" + std::to_string(i);
    Install({zero, "B"}, {{0, 1}});
    EXPECT_EQ(LabelBucketTable[0], 0u);
    EXPECT_EQ(Find(zero), 0);
}

// The variable definitions of a project with globals in script 0 and locals in scripts 0 and 1.
class InitVariablesTest : public vktest::CompiledDataTest {
protected:
    // Globals g, grid and name get 1000 to 1002 in script 0, mine is a local of script 0 at 1003,
    // and theirs a local of script 1 at 1004.
    void SetUp() override {
        InitDataDecodeTables();
        files = vktest::Compile({
            {"a.vks", "global int g = 7\nglobal real grid[3][4] = -2.5\nglobal str name = \"abc\"\nlocal int mine = 3\n*SYSTEM_START\nnop"},
            {"b.vks", "local str theirs[2] = \"x\" + \"y\"\nnop"},
        });
        ASSERT_EQ(vktest::LoadCompiledProject(files, false), "");
        vktest::TagErrorCodes({900070, 900071, 901050});
        vktest::ResetReports();
    }
    // User variables are numbered from 1000 in declaration order.
    static uint16_t Number(uint16_t offset) { return static_cast<uint16_t>(1000 + offset); }
    // Reads a definition file and initialises the records that match the scope: -1 takes the
    // globals, and a script number takes that script's locals; a bad file gives -1.
    int32_t InitFrom(const ByteImage& vkv, int32_t scope) {
        ReadVariableFile(MallocCopy(vkv.v), static_cast<uint32_t>(vkv.v.size()));
        return InitVariables(scope);
    }
    vkc::FileSet files;
};

// Type 1 is int, 2 real and 3 text; 0 means not yet initialised.
TEST_F(InitVariablesTest, GlobalsAtBootAndLocalsWithTheirScript) {
    const VariableRecord& g = *g_VariableTable[Number(0)];
    const VariableRecord& grid = *g_VariableTable[Number(1)];
    EXPECT_EQ(g.type, 1);
    EXPECT_EQ(g.dimCount, 0);
    EXPECT_EQ(grid.type, 2);
    EXPECT_EQ(grid.dimCount, 2);
    EXPECT_EQ(grid.dims[0], 3u);
    EXPECT_EQ(grid.dims[1], 4u);
    EXPECT_EQ(g_VariableTable[Number(2)]->type, 3);
    // Locals wait for their script.
    EXPECT_EQ(g_VariableTable[Number(3)]->type, 0);
    EXPECT_EQ(g_VariableTable[Number(4)]->type, 0);
    // System variables get their type and size from the same file.
    EXPECT_EQ(g_VariableTable[10]->type, 2);
    EXPECT_EQ(g_VariableTable[0]->dims[0], 16u);

    // Loading script 1 initialises only its own locals, so mine, a local of script 0, stays
    // untyped until script 0 loads.
    std::string body = vktest::BodyName(1);
    ASSERT_EQ(ReadScriptBody(1, MallocCopy(files.at(body)), static_cast<uint32_t>(files.at(body).size())), 1);
    EXPECT_EQ(g_VariableTable[Number(3)]->type, 0);
    const VariableRecord& theirs = *g_VariableTable[Number(4)];
    EXPECT_EQ(theirs.type, 3);
    EXPECT_EQ(theirs.dimCount, 1);
    EXPECT_EQ(theirs.dims[0], 2u);
    body = vktest::BodyName(0);
    ASSERT_EQ(ReadScriptBody(0, MallocCopy(files.at(body)), static_cast<uint32_t>(files.at(body).size())), 1);
    EXPECT_EQ(g_VariableTable[Number(3)]->type, 1);
    EXPECT_EQ(ReportedCode(), 0u);
}

TEST_F(InitVariablesTest, InitialValuesFillEveryElement) {
    EXPECT_EQ(GetIntElement(Number(0), 0), 7);
    // grid is 3 by 4, so the initial value fills all 12 elements.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(GetFloatElement(Number(1), i), -2.5) << i;
    EXPECT_STREQ(GetStringElement(Number(2), 0), "abc");
    std::string body = vktest::BodyName(1);
    ASSERT_EQ(ReadScriptBody(1, MallocCopy(files.at(body)), static_cast<uint32_t>(files.at(body).size())), 1);
    EXPECT_STREQ(GetStringElement(Number(4), 1), "xy");
}

// Magic, version and a 16-bit record count, then the records as given; the count's low byte is at
// offset 8.
ByteImage Definitions(std::vector<ByteImage> records) {
    ByteImage b;
    b.Magic("VKV\0").U32(kDataVersion).U16(static_cast<uint32_t>(records.size()));
    for (ByteImage& r : records) b.v.insert(b.v.end(), r.v.begin(), r.v.end());
    return b;
}

// Scope, script, 16-bit number, type 1, dimension count and dimensions, then the words 5 and 0.
ByteImage IntDefinition(uint8_t scope, uint16_t script, uint32_t number, std::vector<uint32_t> dims) {
    ByteImage r;
    r.U8(scope).U16(script).U16(number).U8(1).U8(static_cast<uint32_t>(dims.size()));
    for (uint32_t d : dims) r.U32(d);
    return r.U32(5).U32(0);
}

TEST_F(InitVariablesTest, EveryRecordIsCheckedWhetherItMatchesOrNot) {
    struct Case {
        const char* what;
        ByteImage vkv;
        uint32_t code;
    };
    // These records stop after the dimension count: 9 is one more than the 8 taken, and 0xFF reads
    // as a negative count.
    ByteImage nineDims;
    nineDims.U8(2).U16(1).U16(1000).U8(1).U8(9);
    ByteImage negativeDims;
    negativeDims.U8(2).U16(1).U16(1000).U8(1).U8(0xFF);
    ByteImage cutValue;
    // A global text record whose value length of 50 runs past the single byte that follows it.
    cutValue.U8(1).U16(0).U16(1000).U8(3).U8(0).U16(50).Raw("M");
    const Case cases[] = {
        {"local of another script numbered past the table", Definitions({IntDefinition(2, 1, g_VariableCount, {})}), 900070},
        {"number 65535", Definitions({IntDefinition(1, 0, 0xFFFF, {})}), 900070},
        {"nine dimensions", Definitions({nineDims}), 900071},
        {"a negative dimension count", Definitions({negativeDims}), 900071},
        {"a string value past the file", Definitions({cutValue}), 901050},
        {"a count past the records", [] {
             ByteImage b = Definitions({IntDefinition(1, 0, 1000, {})});
             // Claims a second record that the file does not contain.
             b.v[8] = 2;
             return b;
         }(), 901050},
        {"no count", ByteImage().Magic("VKV\0").U32(kDataVersion), 901050},
    };
    // Initialising with scope -1 still fails on local records of script 1, because every record is
    // checked even when it would not be initialised.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vktest::ResetReports();
        EXPECT_EQ(InitFrom(c.vkv, -1), -1);
        EXPECT_EQ(ReportedCode(), c.code);
        EXPECT_EQ(g_QuitRequested, 1);
    }
}

TEST_F(InitVariablesTest, DimensionsAreTakenAsWritten) {
    // Eight dimensions from 2 to 9 are kept as written, although their product is 362880 elements.
    ASSERT_EQ(InitFrom(Definitions({IntDefinition(1, 0, 1000, {2, 3, 4, 5, 6, 7, 8, 9})}), -1), 0);
    const VariableRecord& v = *g_VariableTable[1000];
    EXPECT_EQ(v.dimCount, 8);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(v.dims[k], static_cast<uint32_t>(k + 2));
    // Only matching records change anything.
    ASSERT_EQ(InitFrom(Definitions({IntDefinition(2, 1, 1003, {})}), 0), 0);
    EXPECT_EQ(g_VariableTable[1003]->type, 0);
    // Only the script-1 local scope picks up a record of scope 2 for script 1.
    ASSERT_EQ(InitFrom(Definitions({IntDefinition(2, 1, 1003, {})}), 1), 0);
    EXPECT_EQ(g_VariableTable[1003]->type, 1);
}

// Constant labels of go-to and call are bound once, at load, with variables switched off.
class LabelBindingTest : public vktest::CompiledDataTest {
protected:
    void SetUp() override {
        InitDataDecodeTables();
        vktest::TagErrorCodes({901052});
        vktest::ResetReports();
    }
    // Compiles one script, loads its tables and the body of script 0, and returns that record, or
    // nullptr if either step fails.
    const ScriptRecord* LoadMain(const std::string& source) {
        vkc::FileSet files = vktest::Compile({{"main.vks", source}});
        if (!vktest::LoadCompiledProject(files, false).empty()) return nullptr;
        std::string body = vktest::BodyName(0);
        if (ReadScriptBody(0, MallocCopy(files.at(body)), static_cast<uint32_t>(files.at(body).size())) != 1)
            return nullptr;
        return g_ScriptTable[0];
    }
};

TEST_F(LabelBindingTest, GotoAndCallWithConstantLabelsJumpByIndex) {
    const ScriptRecord* r = LoadMain(
        "global str where = \"SYSTEM_START\"\n"
        "*SYSTEM_START\n"
        "goto *SUB\n"
        "goto where\n"
        "call *SUB(1)\n"
        "call *SYSTEM_START\n"
        "call where\n"
        "*SUB\n"
        "return\n");
    ASSERT_NE(r, nullptr);
    auto label = [](const char* name) { return static_cast<uint32_t>(FindLabel(name, static_cast<uint32_t>(std::strlen(name)))); };
    ASSERT_NE(label("SUB"), 0xFFFFFFFFu);
    // A bound go-to stores the label index plus kResolvedLabelBase in codeLength, so code lengths
    // below the base still mean code.
    EXPECT_EQ(r->argRecords[0][0].codeLength, kResolvedLabelBase + label("SUB"));
    // A name that needs a variable stays code for the command to evaluate.
    EXPECT_LT(r->argRecords[1][0].codeLength, kResolvedLabelBase);
    // A bound call keeps the label index in two bytes, exprType as the low byte and assignOp as
    // the high one.
    auto callIndex = [&](int i) { return r->argRecords[i][0].exprType | r->argRecords[i][0].assignOp << 8; };
    EXPECT_EQ(callIndex(2), static_cast<int>(label("SUB")));
    EXPECT_EQ(r->argRecords[2][1].exprType, 1);  // parameters keep their own bytes
    EXPECT_EQ(callIndex(3), static_cast<int>(label("SYSTEM_START")));
    // call where is not bound, so both bytes stay 0.
    EXPECT_EQ(callIndex(4), 0);
    EXPECT_EQ(g_EvalError, 0) << "the binding leaves no evaluation failure behind";
}

TEST_F(LabelBindingTest, CallToLabelIndexZeroIsBoundToo) {
    // With one label, it has index 0: the bytes hold 0, as for an unresolved label, and the mark
    // tells them apart.
    const ScriptRecord* r = LoadMain("*ONLY\ncall *ONLY\ngoto *ONLY\n");
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(FindLabel("ONLY", 4), 0);
    EXPECT_EQ(r->argRecords[0][0].exprType, 0);
    EXPECT_EQ(r->argRecords[0][0].assignOp, 0);
    // Index 0 and unresolved look the same in the two bytes; only kRecordBoundLabel separates
    // them.
    EXPECT_TRUE(r->argRecords[0][0].marks & kRecordBoundLabel);
    EXPECT_EQ(r->argRecords[1][0].codeLength, kResolvedLabelBase);
}

// Constant texts that name no label keep their code and get no mark.
TEST_F(LabelBindingTest, UnknownConstantNamesStayUnresolved) {
    const ScriptRecord* r = LoadMain("*START\ngoto \"NOWHERE\"\ncall \"NOWHERE\"\n");
    ASSERT_NE(r, nullptr);
    EXPECT_LT(r->argRecords[0][0].codeLength, kResolvedLabelBase);
    EXPECT_EQ(r->argRecords[1][0].exprType, 0);
    EXPECT_EQ(r->argRecords[1][0].assignOp, 0);
    EXPECT_EQ(r->argRecords[1][0].marks, 0);
}

// A call or return is marked plain only when it has records and every value is an integer; the
// computed label of instruction 4 keeps it unmarked.
TEST_F(LabelBindingTest, CallsAndReturnsOfIntegersOnlyAreMarkedPlain) {
    const ScriptRecord* r = LoadMain(
        "global int x\nglobal str where = \"SUB\"\n"
        "*SYSTEM_START\n"
        "call *SUB\n"              // 0: the label alone
        "call *SUB(x, 2, x + 1)\n"  // 1
        "call *SUB(x, 2.5)\n"      // 2: a real
        "call *SUB(\"t\")\n"       // 3: a text
        "call where, 1\n"          // 4: a computed label
        "*SUB\n"
        "return x, 1\n"            // 5
        "return\n"                 // 6: no records to mark
        "return 1, \"t\"\n");      // 7
    ASSERT_NE(r, nullptr);
    const bool plain[] = {true, true, false, false, false, true, false, false};
    for (int i = 0; i < 8; ++i) {
        const bool marked = r->argCounts[i] > 0 && (r->argRecords[i][0].marks & kRecordPlainIntegers);
        EXPECT_EQ(marked, plain[i]) << "instruction " << i;
    }
}

}  // namespace

namespace {

// The boot from files: a compiled game in a folder of its own, a thread tree with "SYSTEM".
class BootTest : public vktest::CompiledDataTest {
protected:
    // Builds a fresh thread tree whose only child is SYSTEM, with this test's context as its
    // payload; the global root is saved for TearDown.
    void SetUp() override {
        InitDataDecodeTables();
        InstallExpressionOperators(true);  // as start-up does before the boot
        vktest::ResetReports();
        savedRoot = g_ThreadRoot;
        g_ThreadRoot = CreateNamedNode("", 0, true);
        system = CreateNamedNode("SYSTEM", 6, false);
        InsertChildSorted(g_ThreadRoot, system, 100);
        system->payload = &context;
    }
    // Unlinks and frees the two nodes made in SetUp before restoring the saved root.
    void TearDown() override {
        UnlinkNode(system);
        for (NamedNode* n : {system, g_ThreadRoot}) {
            std::free(n->name);
            std::free(n);
        }
        g_ThreadRoot = savedRoot;
        vktest::CompiledDataTest::TearDown();
    }
    // Writes the game as loose files.
    void WriteGame(const vkc::FileSet& files) {
        std::string error;
        ASSERT_TRUE(vkc::WriteFileSet(files, game.Root(), &error)) << error;
    }
    GameFolder game;
    NamedNode* savedRoot = nullptr;
    NamedNode* system = nullptr;
    ThreadContext context{};
};

// main.vks is script 1, and SYSTEM_START sits at instruction 4 inside one if and one loop, so the
// context starts with pc 4 and a depth of 1 for both.
TEST_F(BootTest, SystemThreadStartsAtSystemStart) {
    vkc::FileSet files = vktest::Compile({
        {"first.vks", "nop\n"},
        {"main.vks", "nop\nnop\nif 1\nloop 2\n*SYSTEM_START\nnop\nend\nend\n"},
    });
    WriteGame(files);
    ASSERT_EQ(BootScripts(), 0);
    EXPECT_EQ(context.scriptNumber, 1);
    EXPECT_EQ(context.pc, 4u);
    EXPECT_EQ(context.blockDepth, 1);
    EXPECT_EQ(context.loopDepth, 1);
    ASSERT_NE(g_ScriptTable[1], nullptr);
    EXPECT_EQ(context.commandCount, static_cast<uint32_t>(g_ScriptTable[1]->commandCount));
    EXPECT_EQ(context.handlerTables, g_ScriptTable[1]->handlerTables);
    EXPECT_EQ(context.argRecords, g_ScriptTable[1]->argRecords);
    EXPECT_EQ(context.dataSection, g_ScriptTable[1]->dataSection);
    EXPECT_EQ(context.lineTable, g_ScriptTable[1]->lineTable);
    EXPECT_EQ(g_ScriptTable[0], nullptr) << "scripts load on first use";
}

// A missing SYSTEM_START makes BootScripts return 1 and leaves the context without handler tables.
TEST_F(BootTest, GameWithoutSystemStartDoesNotBoot) {
    vkc::FileSet files = vktest::Compile({{"main.vks", "*ELSEWHERE\nnop\n"}});
    WriteGame(files);
    EXPECT_EQ(BootScripts(), 1);
    // The game's own error texts are loaded by now: the label-not-found text names the label.
    ASSERT_FALSE(DefaultHeadlessHost().errorDialogs.empty());
    EXPECT_EQ(DefaultHeadlessHost().errorDialogs.back(), "ラベル[SYSTEM_START]が見つかりません。");
    EXPECT_EQ(context.handlerTables, nullptr);
}

// Without a context on the SYSTEM node the boot returns -1.
TEST_F(BootTest, NoSystemThreadFailsTheBoot) {
    vkc::FileSet files = vktest::Compile({{"main.vks", "*SYSTEM_START\nnop\n"}});
    WriteGame(files);
    system->payload = nullptr;
    EXPECT_EQ(BootScripts(), -1);
}

}  // namespace

namespace {

// The same boot from a pack: the pack index is built first, the project config then sets window
// size and title, and the only script starts at pc 0.
TEST_F(BootTest, PackedGameBootsFromItsPack) {
    vkc::ProjectConfig config;
    config.width = 320;
    config.height = 240;
    config.title = "パック";
    vkc::FileSet files = vktest::Compile({{"main.vks", "*SYSTEM_START\nnop\n"}}, config);
    std::string error;
    ASSERT_TRUE(vkc::WritePackFile(files, game.Path("data.vkp"), &error)) << error;
    ASSERT_EQ(BuildPackIndex(), 0);
    vktest::TestMainWindow main;
    ASSERT_EQ(LoadProjectConfig(), 0);
    EXPECT_EQ(main.record.width, 320);
    EXPECT_STREQ(g_WindowTitle, "パック");
    ASSERT_EQ(BootScripts(), 0);
    EXPECT_EQ(context.scriptNumber, 0);
    EXPECT_EQ(context.pc, 0u);
    EXPECT_TRUE(FirstDialog().empty()) << FirstDialog();
}

}  // namespace
