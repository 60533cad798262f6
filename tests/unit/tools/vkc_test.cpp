/*
 * Checks the script compiler against the engine that runs what it produces. Sources are compiled
 * with vktest::Compile or a vkc::Compiler, the file set is loaded with LoadCompiledProject, and
 * the tests then read the engine's global tables (scripts, labels, variables and each
 * instruction's argument records) to see what each source became. Expression code is compared as
 * the text vkc::DescribeExpression renders. Other tests feed sources the compiler must refuse and
 * compare its exact error text, and they check its limits on nesting, block depth, label count and
 * text encoding. A loop that loads several projects calls ReleaseCompiledTables between loads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "compiled_fixture.h"
#include "game_folder.h"
#include "display/window/engine_window.h"
#include "engine/script/compiled_tables.h"
#include "engine/data/data_file.h"
#include "engine/data/formats.h"
#include "engine/script/script_loader.h"
#include "engine/script/variables.h"
#include "engine/script/vm.h"
#include "engine/data/resource_resolver.h"
#include "media/sound/sound.h"
#include "vkc/vkc.h"

namespace {

using vktest::Compile;

// Every helper reads script 0 of the last loaded project, so tests put the code under test in the
// first script.
class VkcTest : public vktest::CompiledDataTest {
protected:
    // Readies the data decode tables that loading a compiled project relies on, and clears the
    // recorded reports; both are shared across tests.
    void SetUp() override {
        InitDataDecodeTables();
        vktest::ResetReports();
    }
    // The records of instruction i of script 0 after the engine loaded the project.
    static const ArgumentRecord* Records(int i) { return g_ScriptTable[0]->argRecords[i]; }
    // Renders codeLength bytes of script 0's data section, starting at codeOffset, as
    // blank-separated postfix items such as "B1 B2 +".
    static std::string Code(const ArgumentRecord& a) {
        return vkc::DescribeExpression(g_ScriptTable[0]->dataSection + a.codeOffset, a.codeLength);
    }
    // Compared with CommandHandlerTable[slot] to tell which command an instruction became.
    static CommandHandler Handler(int i) { return g_ScriptTable[0]->handlerTables[1][i]; }
    // Negative when no label has the name, which is why tests assert that the result is at least
    // 0.
    static int32_t Label(const std::string& name) { return FindLabel(name.c_str(), static_cast<uint32_t>(name.size())); }
};

// Every setting in config is written into the compiled project and must reach the engine's globals
// and window record on load. The test also checks the compiler's data tables and the variables,
// scripts, labels and instructions of a two-script project.
TEST_F(VkcTest, ProjectRoundTripsThroughTheReaders) {
    vkc::ProjectConfig config;
    config.width = 800;
    config.height = 600;
    config.showAtStart = 0;
    config.frameThread = 1;
    config.debugMode = 1;
    config.soundEnabled = 0;
    config.resizable = 1;
    config.framed = 0;
    config.title = "テスト ゲーム";
    config.dataWord = 0x12345678;
    const uint8_t imageOrder[8] = {3, 2, 1, 0, 0, 0, 0, 0}, soundOrder[4] = {5, 0, 0, 0};
    std::memcpy(config.imageOrder, imageOrder, 8);
    std::memcpy(config.soundOrder, soundOrder, 4);
    vkc::FileSet files = Compile(
        {
            {"main.vks", "global int score = -3\nglobal str who[2][3] = \"誰\"\n*SYSTEM_START\nscore += 1\ncall *SUB\n"},
            {"sub\\second.vks", "local real r = 0.25\n*SUB\nif 1\n*DEEP\nreturn\nend\n"},
        },
        config);
    g_FrameTextureWidth = g_FrameTextureHeight = 0;
    // The test window records the size and shown flag that the load asks for.
    vktest::TestMainWindow window;
    ASSERT_EQ(vktest::LoadCompiledProject(files), "");

    EXPECT_EQ(window.record.width, 800);
    EXPECT_EQ(window.record.height, 600);
    EXPECT_EQ(window.record.shown, 0);
    EXPECT_EQ(g_UseFrameThread, 1);
    EXPECT_EQ(g_DebugMode, 1);
    EXPECT_EQ(g_SoundEnabled, 0);
    EXPECT_EQ(g_WindowResizable, 1);
    EXPECT_EQ(g_MainWindowFramed, 0);
    EXPECT_STREQ(g_WindowTitle, "テスト ゲーム");
    EXPECT_EQ(0, std::memcmp(ImageExtensionOrder, imageOrder, 8));
    EXPECT_EQ(0, std::memcmp(SoundExtensionOrder, soundOrder, 4));
    // These globals outlive the test, so they are set back after the check.
    g_DebugMode = 0;
    g_UseFrameThread = 0;

    vkc::Tables tables;
    std::string error;
    // The compiler's own definitions. The loops below require the engine to have loaded the same
    // error texts, command slots, argument names, kinds and checks, errno texts and input map.
    ASSERT_TRUE(tables.Load(vkc::DefaultDataDir(), &error)) << error;
    ASSERT_EQ(ErrorMessageTable.count, tables.errorTexts.size());
    for (uint32_t i = 0; i < ErrorMessageTable.count; ++i) {
        EXPECT_EQ(ErrorMessageTable.codes[i], tables.errorTexts[i].first);
        EXPECT_EQ(ErrorMessageTable.texts[i], tables.errorTexts[i].second);
    }
    EXPECT_EQ(g_CommandDefinitionCount, 100u);
    for (int s = 0; s < 100; ++s) {
        const vkc::CommandDef& c = tables.commands.slots[s];
        EXPECT_EQ(CommandNameTable[s], c.name);
        for (size_t id = 0; id < c.args.size(); ++id) {
            // An argument slot the compiler leaves undefined must load as kArgNone.
            if (!c.args[id].defined) {
                EXPECT_EQ(ArgumentKindTable[s][id], kArgNone);
                continue;
            }
            EXPECT_EQ(ArgumentNameTable[s][id], c.args[id].name) << s << " " << id;
            EXPECT_EQ(ArgumentKindTable[s][id], c.args[id].kind) << s << " " << id;
            EXPECT_EQ(ArgumentCheckTable[s][id], c.args[id].check) << s << " " << id;
        }
    }
    for (int e = 0; e < kErrnoTexts; ++e) EXPECT_EQ(ErrnoTextTable[e], tables.errnoTexts[e]);
    EXPECT_EQ(0, std::memcmp(InputIdMap, tables.inputIdMap, 256));

    EXPECT_EQ(g_CompiledDataWord, 0x12345678u);
    EXPECT_EQ(g_VariableCount, 1003u);  // system variables up to 512, then score, who and r
    ASSERT_EQ(g_ScriptCount, 2u);
    EXPECT_STREQ(g_ScriptFileNames[0], "main.vks");
    EXPECT_STREQ(g_ScriptFileNames[1], "sub\\second.vks");

    struct LabelCase {
        const char* name;
        uint32_t target;
        uint16_t script;
        uint8_t blocks, loops;
    };
    // SYSTEM_START and SUB are each the first instruction of their script. DEEP follows the if in
    // second.vks, so it is instruction 1 with a block depth of 1.
    for (const LabelCase& l : {LabelCase{"SYSTEM_START", 0, 0, 0, 0}, LabelCase{"SUB", 0, 1, 0, 0},
                               LabelCase{"DEEP", 1, 1, 1, 0}}) {
        int32_t i = Label(l.name);
        ASSERT_GE(i, 0) << l.name;
        EXPECT_EQ(g_LabelTable[i].target, l.target) << l.name;
        EXPECT_EQ(g_LabelTable[i].scriptNumber, l.script) << l.name;
        EXPECT_EQ(g_LabelTable[i].blockDepth, l.blocks) << l.name;
        EXPECT_EQ(g_LabelTable[i].loopDepth, l.loops) << l.name;
    }

    const VariableRecord& who = *g_VariableTable[1001];
    // Type codes as these tests use them: 1 for integer, 2 for real, 3 for text. who is declared
    // [2][3].
    EXPECT_EQ(g_VariableTable[1000]->type, 1);
    EXPECT_EQ(who.type, 3);
    EXPECT_EQ(who.dimCount, 2);
    EXPECT_EQ(who.dims[1], 3u);
    EXPECT_EQ(g_VariableTable[1002]->type, 2);  // the local of script 1, loaded with its body

    const ScriptRecord& main = *g_ScriptTable[0];
    ASSERT_EQ(main.commandCount, 2);
    EXPECT_EQ(main.lineTable[0], 4u);
    EXPECT_EQ(main.lineTable[1], 5u);
    // Slot 39 is the assignment (the "x *= 3" below takes it too), and slot 29 is the call.
    EXPECT_EQ(Handler(0), CommandHandlerTable[39]);
    EXPECT_EQ(Handler(1), CommandHandlerTable[29]);
    ASSERT_EQ(main.argCounts[0], 2);
    // The target is the plain global score with assignOp 1 for +=, and the value is the one-byte
    // constant 1.
    EXPECT_EQ(Code(Records(0)[0]), "H`1000");
    EXPECT_EQ(Records(0)[0].assignOp, 1);
    EXPECT_EQ(Code(Records(0)[1]), "B1");
    EXPECT_EQ(Code(Records(1)[0]), "M\"SUB\"");
    // if, return and end.
    EXPECT_EQ(g_ScriptTable[1]->commandCount, 3);
}

// A project without orders names pictures and sounds by name alone: the engine must find them,
// PNG before BMP and Ogg Vorbis before WAV.
TEST_F(VkcTest, DefaultExtensionOrdersFindPngBeforeBmpAndOggBeforeWav) {
    // After the load, each case writes its files into the shared folder and asks the resolver for
    // the bare name. With b.bmp and b.jpg present the answer is b.bmp, so BMP also comes before
    // JPEG, and c.jpg comes before c.gif. The names differ between cases, so earlier files do not
    // affect later ones.
    GameFolder game;
    vktest::TestMainWindow window;
    ASSERT_EQ(vktest::LoadCompiledProject(Compile({{"main.vks", "*SYSTEM_START\nendprogram\n"}})), "");
    struct Case {
        std::vector<const char*> files;
        const char* name;
        int32_t mode;
        const char* resolved;
    };
    const Case cases[] = {
        {{"a.bmp", "a.png"}, "a", kResolveImage, "a.png"},
        {{"b.bmp", "b.jpg"}, "b", kResolveImage, "b.bmp"},
        {{"c.jpg", "c.gif"}, "c", kResolveImage, "c.jpg"},
        {{"se.wav", "se.ogg"}, "se", kResolveSound, "se.ogg"},
        {{"bgm.wav"}, "bgm", kResolveSound, "bgm.wav"},
    };
    for (const Case& c : cases) {
        for (const char* f : c.files) game.Write(f, "x");
        ResourceSource source{};
        char resolved[kResolvedNameSize] = {};
        EXPECT_EQ(ResolveResourceFile(&source, resolved, c.name, c.mode), 0) << c.name;
        EXPECT_STREQ(resolved, c.resolved);
    }
}

// Each expression as the argument of a command, and the code the engine finds in the body.
struct ExpressionCase {
    const char* source;
    // The text Code() renders for the argument's record; exprType is the type recorded for it.
    const char* code;
    int exprType;
};

TEST_F(VkcTest, ExpressionsCompileToPostfixCodeWithCPrecedence) {
    const ExpressionCase cases[] = {
        {"1 + 2 * 3", "B1 B2 B3 * +", 1},
        {"(1 + 2) * 3", "B1 B2 + B3 *", 1},
        {"1 - 2 - 3", "B1 B2 - B3 -", 1},
        {"7 / 2 % 4", "B7 B2 / B4 %", 1},
        {"1 | 2 & 3", "B1 B2 B3 A O", 1},
        {"1 ^ 2 | 3", "B1 B2 ^ B3 O", 1},
        {"1 == 2 & 3", "B1 B2 = B3 A", 1},
        {"1 < 2 == 3 >= 4", "B1 B2 < B3 B4 Z =", 1},
        {"1 > 2 != 3 <= 4", "B1 B2 > B3 B4 S !", 1},
        {"1 || 2 && 3", "B1 B2 B3 & |", 1},
        {"-5", "B-5", 1},
        {"-(5)", "B5 R", 1},
        {"- g", "H`1000 R", 1},
        {"!g", "H`1000 B0 =", 1},
        {"~g", "H`1000 B-1 ^", 1},
        {"+127", "B127", 1},
        {"128", "W128", 1},
        {"-32769", "I-32769", 1},
        {"2147483648", "L2147483648", 1},
        {"-9223372036854775808", "L-9223372036854775808", 1},
        {"0xFFFFFFFFFFFFFFFF", "B-1", 1},
        {"0x7fffffff", "I2147483647", 1},
        {"1.5", "F1.5", 2},
        {"-2.5e3", "F-2500", 2},
        {"g * 1.5", "H`1000 F1.5 *", 2},
        {"-rr", "H`1002 R", 2},
        {"\"abc\"", "M\"abc\"", 3},
        {"\"a\" + s", "M\"a\" H`1001 +", 3},
        {"str(g)", "H`1000 s", 3},
        {"str(0.5)", "F0.5 s", 4},
        {"num(\"0x1F\")", "M\"0x1F\" i", 1},
        {"arr[1][2]", "V`1003 B1 B2 )", 1},
        {"arr[1, g]", "V`1003 B1 , H`1000 )", 1},
        {"arr[1.5][0]", "V`1003 F1.5 B0 )", 1},
        {"arr[]", "v`1003", 1},
        {"mine", "H#1004", 1},
        {"sys_pi", "H`10", 2},
        {"sys_clock[2]", "V`1 B2 )", 1},
        {"key_return", "H`117", 1},
        {"@1500", "H`1500", 1},
        {"@1500[3]", "V`1500 B3 )", 1},
        {"int(1.5 + 1)", "F1.5 B1 +", 1},
        {"real(1 / 2)", "B1 B2 /", 2},
        {"\"a\\\\b\"", "M\"a\\\\b\"", 3},
        {"'say \"hi\"'", "M\"say \"hi\"\"", 3},
    };
    // g is 1000, s 1001, rr 1002 and arr 1003; mine, the one local, is written H#1004 where the
    // globals use a backtick.
    std::string source = "global int g\nglobal str s\nglobal real rr\nglobal int arr[4][4]\nlocal int mine\n*S\n";
    // Case i becomes instruction i of the single script, with its expression as the a0 argument.
    for (const ExpressionCase& c : cases) source += std::string("argsonly14 a0=") + c.source + "\n";
    ASSERT_EQ(vktest::LoadCompiledProject(Compile({{"e.vks", source}})), "");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].source);
        const ArgumentRecord& a = Records(static_cast<int>(i))[0];
        std::string code = Code(a);
        // Each code item is an opcode byte and a two-byte length before its payload. For a text,
        // the payload is a delimiter, the text and the delimiter again, so the text starts at byte
        // 4 and is codeLength - 5 bytes long.
        if (std::string(cases[i].code) == "M\"say \"hi\"\"") {
            // The text holds the double quote, so another delimiter stands around it.
            const uint8_t* p = g_ScriptTable[0]->dataSection + a.codeOffset;
            EXPECT_EQ(p[0], 'M');
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(p) + 4, a.codeLength - 5), "say \"hi\"");
            EXPECT_EQ(p[3], p[a.codeLength - 1]);
            EXPECT_NE(p[3], '"');
        } else {
            EXPECT_EQ(code, cases[i].code);
        }
        EXPECT_EQ(a.exprType, cases[i].exprType);
    }
}

// Compiles six expressions that together use every operator, then walks their code and collects
// each item's opcode byte.
TEST_F(VkcTest, EveryOpcodeIsReachable) {
    const char* expressions[] = {
        "\"a\" + str(1.5) + str(num(\"1\"))", "1 + 300 + 70000 + 5000000000", "-g - 1 * 2 / 3 % 4",
        "g == 1 != 2 > 3 < 4 >= 5 <= 6", "g & 1 | 2 ^ 3 && 4 || 5", "arr[1, 2] + arr[]",
    };
    std::string source = "global int g\nglobal int arr[4][4]\n*S\n";
    for (const char* e : expressions) source += std::string("argsonly14 a0=") + e + "\n";
    ASSERT_EQ(vktest::LoadCompiledProject(Compile({{"e.vks", source}})), "");
    std::set<char> seen;
    for (size_t i = 0; i < std::size(expressions); ++i) {
        const ArgumentRecord& a = Records(static_cast<int>(i))[0];
        const uint8_t* p = g_ScriptTable[0]->dataSection + a.codeOffset;
        // Each item is one opcode byte, a little-endian 16-bit length and that many payload bytes,
        // so the next item starts 3 + length further on.
        for (uint32_t at = 0; at < a.codeLength; at += 3 + (p[at + 1] | p[at + 2] << 8)) seen.insert(static_cast<char>(p[at]));
    }
    const std::string all = "MBWILFHV)vRsi+-*/%=!><ZSAO^&|,";
    ASSERT_EQ(all.size(), 30u);
    for (char op : all) EXPECT_TRUE(seen.count(op)) << op;
    // Exactly 30 distinct opcodes also rules out any opcode outside the list.
    EXPECT_EQ(seen.size(), 30u);
}

// block compiles to an if on B1, and a bare loop to a loop on B-1. Jump targets are instruction
// indices kept in the codeLength of an instruction's later records: an if's record 1 is its next
// branch and record 2 its exit, an else-if's record 1 is its next branch, and a loop's record 1 is
// its end.
TEST_F(VkcTest, ControlFlowGetsItsJumpTargetsAndLabelsTheirDepths) {
    vkc::FileSet files = Compile({{"flow.vks",
                                   "global int a\n"
                                   "*SYSTEM_START\n"
                                   "if a == 1\n"        // 0: if, next 3, exit 10
                                   "    nop\n"          // 1
                                   "elif a == 2\n"      // 2: end of branch, 3: else-if, next 6
                                   "    nop\n"          // 4
                                   "else\n"             // 5: end of branch, 6: else
                                   "    loop 3\n"       // 7: loop, end 9
                                   "*INNER\n"
                                   "        nop\n"      // 8
                                   "    end\n"          // 9: loop end
                                   "end\n"              // 10: end of block
                                   "block\n"            // 11: if 1, exit 13
                                   "    loop\n"         // 12: endless loop, end 13... see below
                                   "    end\n"
                                   "end\n"}});
    ASSERT_EQ(vktest::LoadCompiledProject(files), "");
    // One slot per instruction: 30 if, 9 nop, 31 end of a branch, 11 both else-if and else, 41
    // loop, 44 loop end, 34 end of a block.
    const int slots[] = {30, 9, 31, 11, 9, 31, 11, 41, 9, 44, 34, 30, 41, 44, 34};
    ASSERT_EQ(g_ScriptTable[0]->commandCount, static_cast<int32_t>(std::size(slots)));
    for (size_t i = 0; i < std::size(slots); ++i) EXPECT_EQ(Handler(static_cast<int>(i)), CommandHandlerTable[slots[i]]) << i;
    EXPECT_EQ(Code(Records(0)[0]), "H`1000 B1 =");
    EXPECT_EQ(Records(0)[1].codeLength, 3u);
    EXPECT_EQ(Records(0)[2].codeLength, 10u);
    EXPECT_EQ(Records(3)[1].codeLength, 6u);
    // The else carries no records.
    EXPECT_EQ(g_ScriptTable[0]->argCounts[6], 0);
    EXPECT_EQ(Code(Records(7)[0]), "B3");
    EXPECT_EQ(Records(7)[1].codeLength, 9u);
    EXPECT_EQ(Code(Records(11)[0]), "B1");
    EXPECT_EQ(Records(11)[2].codeLength, 14u);
    EXPECT_EQ(Code(Records(12)[0]), "B-1");
    EXPECT_EQ(Records(12)[1].codeLength, 13u);
    // INNER stands on the nop at instruction 8, inside both the if and the loop.
    int32_t inner = Label("INNER");
    ASSERT_GE(inner, 0);
    EXPECT_EQ(g_LabelTable[inner].target, 8u);
    EXPECT_EQ(g_LabelTable[inner].blockDepth, 1);
    EXPECT_EQ(g_LabelTable[inner].loopDepth, 1);
}

// Traces: in "wait frames:real+=1.5, ms" the forced :real gives exprType 2 and += gives assignOp
// 1, while the bare ms is a switch stored as B1. "#5" names argument 5 by number, and "a1:7"
// forces type 7. "> Hi {x}{{!}}" becomes three instructions: the text "Hi ", the value of x, and
// the text "{!}", where the doubled braces stand for single ones.
TEST_F(VkcTest, CommandsCallsReturnsTextAndDeclarations) {
    vkc::FileSet files = Compile({{"cmd.vks",
                                   "global int x\n"
                                   "*SYSTEM_START\n"
                                   "wait frames:real+=1.5, ms\n"        // 0
                                   "argsonly14 #5=3 a1:7=\"t\"\n"       // 1
                                   "call *SUB(1, 2.5, \"s\", x)\n"      // 2
                                   "call \"SU\" + \"B\", 4\n"           // 3
                                   "> Hi {x}{{!}}\n"                    // 4, 5, 6
                                   "endtext\n"                          // 7
                                   "dim int grid[10][x] = 5\n"          // 8
                                   "x *= 3\n"                           // 9
                                   "*SUB\n"
                                   "return 1, 2.5, \"s\"\n"}});         // 10
    ASSERT_EQ(vktest::LoadCompiledProject(files), "");
    const ArgumentRecord* wait = Records(0);
    ASSERT_EQ(g_ScriptTable[0]->argCounts[0], 2);
    EXPECT_EQ(wait[0].argId, 0);
    EXPECT_EQ(wait[0].exprType, 2);
    EXPECT_EQ(wait[0].assignOp, 1);
    EXPECT_EQ(Code(wait[0]), "F1.5");
    EXPECT_EQ(wait[1].argId, 1);
    EXPECT_EQ(Code(wait[1]), "B1");
    EXPECT_EQ(Records(1)[0].argId, 5);
    EXPECT_EQ(Records(1)[1].argId, 1);
    EXPECT_EQ(Records(1)[1].exprType, 7);

    struct Param {
        uint8_t id, exprType;
    };
    auto params = [&](int i, std::vector<Param> expected) {
        ASSERT_EQ(g_ScriptTable[0]->argCounts[i], expected.size());
        for (size_t p = 0; p < expected.size(); ++p) {
            EXPECT_EQ(Records(i)[p].argId, expected[p].id) << i << " " << p;
            EXPECT_EQ(Records(i)[p].exprType, expected[p].exprType) << i << " " << p;
        }
    };
    // The loader puts the label's index into the label record's type bytes.
    uint8_t sub = static_cast<uint8_t>(Label("SUB"));
    // The label record comes first. The parameters' argIds differ by type as well as by position,
    // as the expected pairs show.
    params(2, {{0, sub}, {1, 1}, {12, 2}, {23, 3}, {4, 1}});
    params(3, {{0, sub}, {1, 1}});
    // A computed label name is stored as its expression code, here the joining of two texts.
    EXPECT_EQ(Code(Records(3)[0]), "M\"SU\" M\"B\" +");
    // return numbers its values the same way, without a label record.
    params(10, {{0, 1}, {11, 2}, {22, 3}});

    EXPECT_EQ(Handler(4), CommandHandlerTable[91]);
    // A text instruction's record holds the raw bytes rather than opcode items.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_ScriptTable[0]->dataSection) + Records(4)[0].codeOffset,
                          Records(4)[0].codeLength),
              "Hi ");
    EXPECT_EQ(Handler(5), CommandHandlerTable[86]);
    EXPECT_EQ(Code(Records(5)[0]), "H`1000");
    EXPECT_EQ(Records(6)[0].codeLength, 3u);  // "{!}"
    EXPECT_EQ(Handler(7), CommandHandlerTable[64]);
    EXPECT_EQ(Records(7)[0].argId, 0);
    EXPECT_EQ(Records(7)[0].codeLength, 1u);  // the first text block of its script

    EXPECT_EQ(Handler(8), CommandHandlerTable[36]);
    // grid is variable 1001, after x, so its dimension list holds 10 and the value of x.
    EXPECT_EQ(Code(Records(8)[0]), "V`1001 B10 H`1000 )");
    EXPECT_EQ(Code(Records(8)[1]), "B5");
    EXPECT_EQ(Handler(9), CommandHandlerTable[39]);
    EXPECT_EQ(Records(9)[0].assignOp, 3);
}

// Each source is compiled alone. A message without a file and line only needs to appear somewhere
// in the errors.
TEST_F(VkcTest, SourceMistakesAreReportedWithTheirLine) {
    struct Case {
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"x = ", "e.vks:1: unknown variable x"},
        {"global int x\nx = ", "e.vks:2: expected an expression"},
        {"nosuchcommand", "unknown command nosuchcommand"},
        {"wait bogus=1", "command wait has no argument bogus"},
        {"wait frames=1 frames=2", "argument given twice"},
        {"if 1\nnop", "e.vks:1: this block has no end"},
        {"end", "end without an open block"},
        {"else", "else outside an if"},
        {"if 1\nelse\nelif 1\nend", "elif after else"},
        {"goto *NOWHERE", "e.vks:1: unknown label *NOWHERE"},
        {"*A\nnop\n*A\nnop", "e.vks:3: label *A defined twice"},
        {"nop\n*LAST", "a label must be followed by an instruction"},
        {"*a.b\nnop", "a label name holds"},
        {"global str s = 5", "a string variable starts with a text"},
        {"global int i = 1.5", "an integer variable starts with a whole number"},
        {"global int i\ni = \"x\"", "a number variable takes a number"},
        {"global str s\ns -= \"x\"", "a string variable takes only = and +="},
        {"global int i\nglobal int i", "variable i declared twice"},
        {"global int sys_pi", "variable sys_pi declared twice"},
        {"global int a[0]", "a dimension is a whole number"},
        {"> {1", "'{' without its '}'"},
        {"command if cond=1", "command if is written with its statement"},
        {"call *L(1,2,3,4,5,6,7,8,9,10,11)\n*L\nnop", "at most 10 parameters"},
        {"argsonly14 a0=int(1) + 1", "may only stand around a whole expression"},
        {"argsonly14 a0=1 + int(1)", "may only stand around a whole expression"},
        {"argsonly14 a0=\"unterminated", "string without its closing quote"},
        {"argsonly14 a0=99999999999999999999", "integer out of range"},
        {"argsonly14 a0=$", "unexpected character"},
        {"if \"text\"\nend", "a condition is a number"},
    };
    for (const Case& c : cases) {
        vkc::Compiler compiler;
        compiler.AddScript("e.vks", c.source);
        vkc::FileSet files;
        EXPECT_FALSE(compiler.Compile(&files)) << c.source;
        EXPECT_NE(compiler.Errors().find(c.message), std::string::npos) << c.source << "\n" << compiler.Errors();
    }
}

// Sources are UTF-8 and this file's narrow literals are Shift-JIS: the cases are written as u8.
std::string Utf8(std::u8string_view s) { return std::string(s.begin(), s.end()); }

TEST_F(VkcTest, TextsWhereTheEngineWantsNumbersAreReportedByLineAndColumn) {
    // What the engine would stop at (a text beside a number in + == !=) or read as 0 (a text given
    // to a command's number, or under any other operator).
    const std::string head = "global str s\nglobal int n\n";
    struct Case {
        std::string source;
        std::string message;  // "" when it compiles
    };
    const Case cases[] = {
        {"wait frames=\"abc\"", "e.vks:3:13: argument frames of wait takes a number, not a text"},
        {"wait frames=\"1\" + s", "e.vks:3:13: argument frames of wait takes a number, not a text"},
        {"layer path=\"a\" x=str(n)", "e.vks:3:18: argument x of layer takes a number, not a text"},
        {"> {s + 1}", "e.vks:3:6: a text and a number cannot be added (use str(...) or num(...))"},
        {Utf8(u8"> \u3042\u3044{1 + s}"), "e.vks:3:8: a text and a number cannot be added (use str(...) or num(...))"},
        {"s = \"x\" + n", "e.vks:3:9: a text and a number cannot be added (use str(...) or num(...))"},
        {"if s == 1\nend", "e.vks:3:6: a text and a number cannot be compared (use str(...) or num(...))"},
        {"n = 1 - s", "e.vks:3:7: '-' takes numbers, not a text"},
        {"n = sys_arg[1] * 2", "e.vks:3:16: '*' takes numbers, not a text"},
        {"if s < \"b\"\nend", "e.vks:3:6: '<' takes numbers, not a text"},
        {"if n && s\nend", "e.vks:3:6: '&&' takes numbers, not a text"},
        {"n = -s", "e.vks:3:5: '-' takes a number, not a text"},
        {"\tn = !s", "e.vks:3:6: '!' takes a number, not a text"},
        {"call *L(s + 1)\n*L\nnop", "e.vks:3:11: a text and a number cannot be added (use str(...) or num(...))"},
        // What the engine defines: texts joined and compared with texts, conversions, a number
        // for a text's number, a variable where a command stores its answer, a forced type, the
        // commands that only decode, and a variable that no declaration types.
        {"s = \"a\" + str(n) + s\ns += str(1.5)", ""},
        {"n = num(\"12\") + 1\nif s == \"x\" && s != \"\" || n > 1\nend", ""},
        {"querythread name=\"t\" out=s file\nquerythread name=\"t\" out=n exists", ""},
        {"wait frames:int=\"1\"\nargsonly14 a0=\"abc\" a1=s + \"b\"", ""},
        {"s = @1500 + \"a\"\nn = @1500 + 1", ""},
        {"> {s}{n}{s + str(n)}", ""},
    };
    for (const Case& c : cases) {
        vkc::Compiler compiler;
        compiler.AddScript("e.vks", head + c.source);
        vkc::FileSet files;
        EXPECT_EQ(compiler.Compile(&files), c.message.empty()) << c.source << "\n" << compiler.Errors();
        // The errors must equal the one message exactly, so each case reports a single error.
        EXPECT_EQ(compiler.Errors(), c.message.empty() ? "" : c.message + "\n") << c.source;
    }
}

// Joins n copies of s; when n is 0 the result is empty.
std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

TEST_F(VkcTest, ExpressionNestingIsBoundedAndRefusedWithItsLine) {
    // Each form nests n levels around one value; 20,000 levels overflowed the parser's stack.
    struct Form {
        const char* name;
        std::string (*build)(size_t n);
    };
    const Form forms[] = {
        {"parentheses", [](size_t n) { return Repeat("(", n) + "1" + Repeat(")", n); }},
        {"right operands", [](size_t n) { return Repeat("1+(", n) + "1" + Repeat(")", n); }},
        {"negation", [](size_t n) { return Repeat("-", n) + "x"; }},
        {"not", [](size_t n) { return Repeat("!", n) + "x"; }},
        {"subscripts", [](size_t n) { return Repeat("a[", n) + "0" + Repeat("]", n); }},
        {"conversions", [](size_t n) { return Repeat("num(", n) + "\"1\"" + Repeat(")", n); }},
    };
    for (const Form& f : forms) {
        for (size_t n : {size_t{200}, size_t{300}, size_t{20000}}) {
            vkc::Compiler compiler;
            compiler.AddScript("e.vks", "global int x\nglobal int a[2]\n*SYSTEM_START\nargsonly14 a0=" + f.build(n) +
                                            "\n> {" + f.build(n) + "}\n");
            vkc::FileSet files;
            bool compiled = compiler.Compile(&files);
            if (n == 200) {
                ASSERT_TRUE(compiled) << f.name << "\n" << compiler.Errors();
                EXPECT_EQ(vktest::LoadCompiledProject(files), "") << f.name;
                // Frees the loaded tables before the next load in this loop.
                ReleaseCompiledTables();
            } else {
                EXPECT_FALSE(compiled) << f.name << " " << n;
                EXPECT_EQ(compiler.Errors(), "e.vks:4: expression nested deeper than 256 levels\n") << f.name << " " << n;
            }
        }
    }
}

// Each case nests depth openings around *IN. At 63 the source compiles and loads with the depth
// recorded on the label. At 64 and above it is refused with an error naming the label's line,
// depth + 2: for example, d.vks:66 for 64.
TEST_F(VkcTest, LabelsDeeperThanTheThreadStacksAreRefused) {
    struct Case {
        const char* open;
        size_t depth;
        bool compiles;
    };
    // 256 blocks used to wrap the recorded depth to 0.
    const Case cases[] = {
        {"if 1", 63, true},   {"if 1", 64, false}, {"block", 64, false}, {"loop 1", 63, true},
        {"loop 1", 64, false}, {"if 1", 256, false}, {"loop", 256, false},
    };
    for (const Case& c : cases) {
        std::string source = "*SYSTEM_START\n" + Repeat(std::string(c.open) + "\n", c.depth) + "*IN\nnop\n" +
                             Repeat("end\n", c.depth);
        vkc::Compiler compiler;
        compiler.AddScript("d.vks", source);
        vkc::FileSet files;
        bool compiled = compiler.Compile(&files);
        ASSERT_EQ(compiled, c.compiles) << c.open << " " << c.depth << "\n" << compiler.Errors();
        if (compiled) {
            ASSERT_EQ(vktest::LoadCompiledProject(files), "");
            const LabelRecord& in = g_LabelTable[Label("IN")];
            // Loop cases are checked through loopDepth, and if and block cases through blockDepth.
            EXPECT_EQ(c.open[0] == 'l' ? in.loopDepth : in.blockDepth, c.depth);
            ReleaseCompiledTables();
            continue;
        }
        std::string where = "d.vks:" + std::to_string(c.depth + 2) + ": label *IN lies inside ";
        // rfind at position 0 checks that the errors start with this text.
        EXPECT_EQ(compiler.Errors().rfind(where, 0), 0u) << compiler.Errors();
    }

    // Blocks and loops have stacks of their own: 63 of each fit together.
    vkc::Compiler both;
    // 63 pairs of an if and a loop, with 126 ends closing all of them.
    both.AddScript("d.vks", "*S\n" + Repeat("if 1\nloop 1\n", 63) + "*IN\nnop\n" + Repeat("end\n", 126));
    vkc::FileSet files;
    ASSERT_TRUE(both.Compile(&files)) << both.Errors();
    EXPECT_EQ(vktest::LoadCompiledProject(files), "");
}

TEST_F(VkcTest, ManyLabelsCompileInLinearTime) {
    // Names with a long common prefix: comparing each new one with every earlier one took
    // minutes here.
    constexpr int kLabels = 30000;
    std::string source;
    for (int i = 0; i < kLabels; ++i) source += "*L" + std::string(200, 'X') + std::to_string(i) + "\nnop\n";
    vkc::Compiler compiler;
    compiler.AddScript("a.vks", source);
    compiler.AddScript("b.vks", "nop\n*L" + std::string(200, 'X') + "0\nnop\n");
    vkc::FileSet files;
    // std::clock measures the processor time used.
    std::clock_t start = std::clock();  // processor time: a busy machine does not count
    EXPECT_FALSE(compiler.Compile(&files));
    double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    EXPECT_EQ(compiler.Errors(), "b.vks:2: label *L" + std::string(200, 'X') + "0 defined twice\n");
    EXPECT_LT(seconds, 10.0);
}

TEST_F(VkcTest, TextsAreConvertedToShiftJis) {
    vkc::Compiler compiler;
    compiler.AddScript("utf8.vks", "*SYSTEM_START\nargsonly14 a0=\"\xE3\x81\x82\\\\\"\n");  // あ and a backslash
    vkc::FileSet files;
    ASSERT_TRUE(compiler.Compile(&files)) << compiler.Errors();
    ASSERT_EQ(vktest::LoadCompiledProject(files), "");
    // The UTF-8 text reaches the code in Shift-JIS, and the escaped backslash stays as the
    // expected text shows.
    EXPECT_EQ(Code(Records(0)[0]), "M\"\x82\xA0\\\\\"");

    // マ ends in the byte of '}': the value's end is still found.
    vkc::Compiler braces;
    braces.AddScript("b.vks", "*S\n> {\"\xE3\x83\x9E}\"}!\n");
    ASSERT_TRUE(braces.Compile(&files)) << braces.Errors();
    ASSERT_EQ(vktest::LoadCompiledProject(files), "");
    // Record 0 is the string inside the braces: the character's two bytes followed by the string's
    // own brace.
    EXPECT_EQ(Code(Records(0)[0]), "M\"\x83\x7D}\"");

    vkc::Compiler bad;
    bad.AddScript("bad.vks", "argsonly14 a0=\"\xF0\x9F\x98\x80\"");  // no Shift-JIS form
    // A text with no Shift-JIS form makes Compile return false.
    EXPECT_FALSE(bad.Compile(&files));
}

// Each case compares the whole error text. Columns count characters, and messages quote the source
// in UTF-8.
TEST_F(VkcTest, EncodingFaultsAreNamedByFileLineColumnAndCharacter) {
    struct Case {
        const char* what;
        std::string source;
        std::string message;  // "" when it compiles
    };
    const Case cases[] = {
        {"a byte-order mark is skipped", Utf8(u8"\uFEFF*SYSTEM_START\n> \u3042\n"), ""},
        {"a character without a Shift-JIS form, by line and column",
         Utf8(u8"*SYSTEM_START\nnop\nargsonly14 a0=\"\U0001F600\"\n"),
         Utf8(u8"e.vks:3:16: the character \"\U0001F600\" (U+1F600) has no Shift-JIS form\n")},
        {"columns count characters, not bytes", Utf8(u8"*S\n> \u3042\u3044\u3046\u00E9\n"),
         Utf8(u8"e.vks:2:6: the character \"\u00E9\" (U+00E9) has no Shift-JIS form\n")},
        {"a Shift-JIS file is named so", "*SYSTEM_START\n> \x82\xA0\x82\xA2\n",
         "e.vks: this file looks like Shift-JIS; sources are UTF-8\n"},
        {"a byte that is neither", "nop\n\x82", "e.vks:2:1: byte 0x82 is not UTF-8\n"},
        {"a full-width space after a command's name", Utf8(u8"layer\u3000file=\"a\"\n"),
         Utf8(u8"e.vks:1: unknown variable layer\u3000file (a full-width space stands in it and counts as part "
              u8"of the name; separate with an ASCII space)\n")},
        {"a full-width space before an argument", Utf8(u8"wait frames=1\u3000ms=2\n"),
         Utf8(u8"e.vks:1: command wait has no argument \u3000ms (a full-width space stands in it and counts as "
              u8"part of the name; separate with an ASCII space)\n")},
        {"messages quote the source in UTF-8", Utf8(u8"goto *\u306F\u3058\u3081\n"),
         Utf8(u8"e.vks:1: unknown label *\u306F\u3058\u3081\n")},
    };
    for (const Case& c : cases) {
        vkc::Compiler compiler;
        compiler.AddScript("e.vks", c.source);
        vkc::FileSet files;
        EXPECT_EQ(compiler.Compile(&files), c.message.empty()) << c.what << "\n" << compiler.Errors();
        EXPECT_EQ(compiler.Errors(), c.message) << c.what;
    }

    // The same mark and the same Shift-JIS check on a project file.
    GameFolder folder;
    // The project file starts with a UTF-8 byte-order mark. The title after it must be read and
    // stored converted to Shift-JIS.
    folder.Write("bom.txt", std::vector<uint8_t>{0xEF, 0xBB, 0xBF, 't', 'i', 't', 'l', 'e', ' ', '=', ' ', 0xE3, 0x81, 0x82, '\n'});
    vkc::Compiler bom;
    EXPECT_TRUE(bom.ReadProjectFile(folder.Path("bom.txt"))) << bom.Errors();
    EXPECT_EQ(bom.Config().title, "\x82\xA0");
    folder.Write("sjis.txt", std::vector<uint8_t>{'t', 'i', 't', 'l', 'e', ' ', '=', ' ', 0x82, 0xA0, '\n'});
    vkc::Compiler sjis;
    // The same title written in Shift-JIS is refused, with the file's full path in the message.
    EXPECT_FALSE(sjis.ReadProjectFile(folder.Path("sjis.txt")));
    EXPECT_EQ(sjis.Errors(), folder.Path("sjis.txt") + ": this file looks like Shift-JIS; sources are UTF-8\n");
}

// Scrambling an all-zero section must give the key's bytes, high byte first, repeating every four
// bytes. The key is the CRC-32 of a six-byte name, so changing either the name or the byte order
// on one side alone makes the compiler and engine disagree.
TEST_F(VkcTest, ScrambledBodyMatchesTheEngineKey) {
    uint32_t key = Crc32("velkor", 6);
    uint8_t bytes[6] = {};
    vkc::ScrambleSection(bytes, sizeof bytes);
    const uint8_t expected[6] = {static_cast<uint8_t>(key >> 24), static_cast<uint8_t>(key >> 16),
                                 static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key),
                                 static_cast<uint8_t>(key >> 24), static_cast<uint8_t>(key >> 16)};
    EXPECT_EQ(0, std::memcmp(bytes, expected, 6));
}

}  // namespace

namespace {

// Compiles the demo project found two folders above the compiler's data folder, loads it, and
// checks its title, its second script and two of its labels. g_DebugMode is set back afterwards,
// since a project load sets it from the project's settings.
TEST_F(VkcTest, DemoGameCompilesAndLoads) {
    vkc::Compiler compiler;
    ASSERT_TRUE(compiler.ReadProjectFile(vkc::DefaultDataDir() + "/../../demo/project.txt")) << compiler.Errors();
    vkc::FileSet files;
    ASSERT_TRUE(compiler.Compile(&files)) << compiler.Errors();
    vktest::TestMainWindow window;
    ASSERT_EQ(vktest::LoadCompiledProject(files), "");
    EXPECT_STREQ(g_WindowTitle, "Velkor デモ");
    EXPECT_STREQ(g_ScriptFileNames[1], "scenes.vks");
    EXPECT_GE(Label("SYSTEM_START"), 0);
    EXPECT_GE(Label("SCENE"), 0);
    g_DebugMode = 0;
}

}  // namespace
