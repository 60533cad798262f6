/*
 * Tests the script engine's argument handling: the assignment operators with 64-bit wrap-around
 * and their clamped forms, the per-code range checks of ArgumentRangeError, and the decoding of an
 * instruction's argument records into the global argument tables. Decoding is observed from inside
 * a running script. The VmTest fixture runs a thread whose instructions call test handlers, and
 * DecodeAndRecord calls DecodeCommandArgs for slot 95 and copies g_ArgPosition into file-level
 * vectors that each DecodeTest clears in SetUp. The argument kinds for each slot come from the
 * fixture's defs tables, which each test sets before its script runs.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "program/command_handlers.h"
#include "tests/support/variable_table.h"
#include "vm_fixture.h"

namespace vmtest {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Op codes in the rows: 0 assigns, 1 adds, 2 subtracts, 3 multiplies, 4 divides, and any other
// keeps the old value. Overflow wraps: kMax + 1 gives kMin, 2^62 * 4 gives 0, and kMin / -1 stays
// kMin.
TEST(AssignOpTest, AppliesEachOperatorWithWrappingArithmetic) {
    struct Case {
        uint32_t op;
        int64_t old, operand, expected;
    };
    const Case cases[] = {
        {0, 5, -7, -7},
        {1, 5, 3, 8},
        {1, kMax, 1, kMin},
        {2, 5, 8, -3},
        {2, kMin, 1, kMax},
        {3, -4, 6, -24},
        {3, int64_t{1} << 62, 4, 0},
        {4, 7, 2, 3},
        {4, -7, 2, -3},  // truncates toward zero
        {4, 7, 0, 7},    // a zero divisor keeps the old value
        {4, kMin, -1, kMin},
        {4, kMin, 1, kMin},
        {5, 9, 1, 9},
        {255, 9, 1, 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplyAssignOp(c.op, c.old, c.operand), c.expected) << c.op << " " << c.old << " " << c.operand;
}

// Each operator clamps a fixed side. += clamps only to max and -= only to min, even when a
// negative operand moves the value the other way. *= clamps both sides (300 to 255, -300 to 0),
// and /= raises 50 to min 60. The Min form applies the lower bound alone, so 100 * 3 gives 300. An
// unknown op or a zero divisor returns old unclamped, so 77 stays above max 10.
TEST(AssignOpTest, ClampedFormsClampOnlyTheDirectionsTheirOperatorCanMove) {
    struct Case {
        uint32_t op;
        int64_t old, operand, min, max, clamped, withMin;
    };
    const Case cases[] = {
        {1, 250, 10, 0, 255, 255, 260},  // += clamps to max only
        {1, 10, -20, 0, 255, -10, -10},  // += never raises to min
        {2, 5, 10, 0, 255, 0, 0},
        {2, 5, -300, 0, 255, 305, 305},  // -= never lowers to max
        {0, 0, 999, 0, 255, 999, 999},   // = is never clamped
        {0, 0, -9, 0, 255, -9, -9},
        {3, 100, 3, 0, 255, 255, 300},
        {3, 100, -3, 0, 255, 0, 0},
        {4, 100, 0, 120, 255, 100, 100},  // a zero divisor keeps old, unclamped
        {4, 100, 2, 60, 255, 60, 60},
        {4, -100, 2, 0, 255, 0, 0},
        {4, kMin, -1, 0, 255, 0, 0},
        {3, kMin, -1, -5, 5, -5, -5},  // wraps to kMin, then clamps
        {9, 77, 1, 0, 10, 77, 77},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplyAssignOpClamped(c.op, c.old, c.operand, c.min, c.max), c.clamped)
            << c.op << " " << c.old << " " << c.operand;
        EXPECT_EQ(ApplyAssignOpMin(c.op, c.old, c.operand, c.min), c.withMin) << c.op << " " << c.old << " " << c.operand;
    }
}

class RangeCheckTest : public VmTest {};

// Each row gives a value and the error its check code reports, where 0 means accepted. Code 3
// looks only at the low 32 bits, so 2^32 + 1 passes as 1. Code 27 compares the whole value, so it
// rejects 2^32 and kMin with its two different errors for too high and too low.
TEST_F(RangeCheckTest, EdgeValuesOfEveryCheckCode) {
    constexpr int64_t k2p32 = int64_t{1} << 32;
    struct Case {
        uint8_t code;
        int64_t value;
        uint32_t error;
    };
    const Case cases[] = {
        {0, kMin, 0},
        {1, 0, 0},
        {1, -1, 101010},
        {1, k2p32, 0},
        {2, 1, 0},
        {2, 0, 101010},
        {2, kMin, 101010},
        {3, 0, 0},
        {3, 1, 0},
        {3, 2, 101000},
        {3, -1, 101000},
        {3, k2p32 + 1, 0},  // only the low 32 bits are tested
        {3, k2p32 + 2, 101000},
        {6, 0, 101000},
        {6, 3, 0},
        {10, 18, 0},
        {10, 19, 101000},
        {16, 127, 101000},
        {16, 128, 0},
        {16, 1024, 0},
        {16, 1025, 101000},
        {22, 8192, 0},
        {22, 8193, 101000},
        {23, -1, 0},
        {23, 0xFFFFFF, 0},
        {23, 0x1000000, 101020},
        {23, -2, 101020},
        {24, 0, 0},
        {24, 0xFFFFFF, 0},
        {24, 0x1000000, 101030},
        {24, -1, 101030},
        {25, 639, 0},  // the main window is 640 x 480
        {25, 640, 101000},
        {25, -1, 101000},
        {26, 479, 0},
        {26, 480, 101000},
        {27, 0, 0},
        {27, 3, 0},
        {27, 4, 101210},
        {27, -1, 101220},
        {27, k2p32, 101210},
        {27, kMin, 101220},
        {28, -1, 0},
        {255, kMax, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArgumentRangeError(c.code, c.value), c.error) << int(c.code) << " " << c.value;
}

using Positions = std::array<uint8_t, kArgPositions>;
// These are file-level because handlers are plain functions with no captures. Each call adds one
// snapshot of g_ArgPosition and one decode result.
std::vector<Positions> g_Seen;
std::vector<int32_t> g_DecodeResults;

// The command slot whose argument kinds the decoding tests set; error texts name it cmd95.
constexpr uint8_t kSlot = 95;

int32_t DecodeAndRecord() {
    g_DecodeResults.push_back(DecodeCommandArgs(kSlot));
    Positions p;
    std::copy(std::begin(g_ArgPosition), std::end(g_ArgPosition), p.begin());
    g_Seen.push_back(p);
    return 0;
}

// Ends each script; it returns 1 where the recording handlers return 0.
int32_t Stop() { return 1; }

class DecodeTest : public VmTest {
protected:
    // The recordings are shared by all DecodeTest tests, so each test starts with them empty.
    void SetUp() override {
        VmTest::SetUp();
        g_Seen.clear();
        g_DecodeResults.clear();
    }
};

TEST_F(DecodeTest, PositionsOfAbsentArgumentsAreClearedBetweenInstructions) {
    defs.kinds[kSlot][0] = kArgRaw;
    defs.kinds[kSlot][3] = kArgRaw;
    defs.kinds[kSlot][1] = kArgRaw;
    // The first instruction holds id 3 then id 0, at positions 1 and 2, and id 1 is absent. The
    // second holds only id 1, so the positions of ids 0 and 3 left by the first must drop back to
    // 0.
    Instr first = Call(DecodeAndRecord);
    first.args = {Arg{3, 1, 0, {'B', 1, 0, 7}}, Arg{0, 2, 3, {'B', 1, 0, 9, ',', 0, 0}}};
    Instr second = Call(DecodeAndRecord);
    second.args = {Arg{1, 4, 1, {'B', 1, 0, 5}}};
    Script s({first, second, Call(Stop)});
    NamedNode* t = AddThread(Root(), "t", 1, &s);
    g_CurrentContext = Ctx(t);
    Pass();

    ASSERT_EQ(g_Seen.size(), 2u);
    EXPECT_EQ(g_DecodeResults, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(g_Seen[0][3], 1);
    EXPECT_EQ(g_Seen[0][0], 2);
    EXPECT_EQ(g_Seen[0][1], 0);
    EXPECT_EQ(g_Seen[1][1], 1);
    EXPECT_EQ(g_Seen[1][0], 0);
    EXPECT_EQ(g_Seen[1][3], 0);
    // The last decoding is still in the table: one argument, its record copied, its code located.
    EXPECT_EQ(g_ArgCount, 1);
    EXPECT_EQ(g_ArgId[1], 1u);
    EXPECT_EQ(g_ArgExprType[1], 4u);
    EXPECT_EQ(g_ArgAssignOp[1], 1u);
    EXPECT_EQ(g_ArgCodeLength[1], 4u);
    // The code offset is the one the script recorded for instruction 1, argument 0, and the raw
    // pointer points into the script's own data at that offset.
    EXPECT_EQ(g_ArgCodeOffset[1], s.Record(1, 0).codeOffset);
    EXPECT_EQ(g_ArgRawCode[1], s.Data() + s.Record(1, 0).codeOffset);
}

TEST_F(DecodeTest, DamagedArgumentRecordsAreRefusedWithANumberedError) {
    SetErrorText(900052, "bad arguments of [%s]");
    struct Case {
        const char* what;
        std::vector<Arg> args;
        uint8_t kind = kArgNone;
    };
    std::vector<Arg> tooMany;
    // 100 records with ids below 100, so only their number can be at fault.
    for (int i = 0; i < 100; ++i) tooMany.push_back(Arg{static_cast<uint8_t>(i % 10), 1, 0, {}});
    const Case cases[] = {
        {"id 100", {Arg{100, 1, 0, {}}}},
        {"id 255", {Arg{255, 1, 0, {}}}},
        {"integer of type 0", {Arg{0, 0, 0, {}}}, kArgInteger},
        {"integer of type 5", {Arg{0, 5, 0, {}}}, kArgInteger},
        {"string of type 9", {Arg{0, 9, 0, {}}}, kArgString},
        {"100 arguments", tooMany},
    };
    // Each case resets the quit and dialog flags and the threads, so one refusal cannot carry into
    // the next. The case must produce the result -1, a quit request and the numbered message
    // naming cmd95.
    for (const Case& c : cases) {
        g_QuitRequested = 0;
        g_ErrorDialogShown = 0;
        host.errorDialogs.clear();
        g_DecodeResults.clear();
        defs.kinds[kSlot][0] = c.kind;
        Instr in = Call(DecodeAndRecord);
        in.args = c.args;
        Script s({in, Call(Stop)});
        ClearThreads();
        AddThread(Root(), "t", 1, &s);
        Pass();
        EXPECT_EQ(g_DecodeResults, (std::vector<int32_t>{-1})) << c.what;
        EXPECT_EQ(g_QuitRequested, 1) << c.what;
        EXPECT_NE(LastDialog().find("bad arguments of [cmd95]"), std::string::npos) << c.what;
    }
}

TEST_F(DecodeTest, ArgumentsOfOtherKindsAreNeitherEvaluatedNorStored) {
    // Kind 7 is none of the decoded kinds. Its position is still recorded, but the preset value
    // and code pointer must survive unchanged.
    defs.kinds[kSlot][2] = 7;
    Instr in = Call(DecodeAndRecord);
    in.args = {Arg{2, 1, 0, {'B', 1, 0, 1}}};
    Script s({in, Call(Stop)});
    AddThread(Root(), "t", 1, &s);
    g_ArgIntValue[1] = 1234;
    g_ArgRawCode[1] = nullptr;
    Pass();
    EXPECT_EQ(g_DecodeResults, (std::vector<int32_t>{0}));
    EXPECT_EQ(g_Seen[0][2], 1);
    EXPECT_EQ(g_ArgIntValue[1], 1234);
    EXPECT_EQ(g_ArgRawCode[1], nullptr);
}

TEST_F(DecodeTest, IntegerAndStringArgumentsAreEvaluatedWithTheirReferences) {
    ScopedVariableTable vars(1002);
    ASSERT_EQ(vars.Int(1000, {4}, 7), 0);
    ASSERT_EQ(vars.Text(1001, {}, "hello"), 0);
    defs.kinds[kSlot][0] = kArgInteger;
    defs.kinds[kSlot][1] = kArgInteger;
    defs.kinds[kSlot][2] = kArgInteger;
    defs.kinds[kSlot][3] = kArgString;
    defs.kinds[kSlot][5] = kArgString;
    defs.kinds[kSlot][7] = kArgInteger;
    // Positions follow record order: ids 0, 1, 2, 3, 5 and 7 land in slots 1 to 6. That is why the
    // checks read index 1 for id 0 and why g_Seen[0][7] is 6.
    Instr in = Call(DecodeAndRecord);
    in.args = {
        IntArg(0, "V1000 B2 )"),
        IntArg(1, "v1000"),
        Arg{2, 2, 0, Asm("F2.75").bytes},  // a real expression gives its integer part
        Arg{3, 1, 0, Asm("H1001 M\" world\" +").bytes},
        Arg{5, 1, 0, Asm("B9").bytes},  // a string argument whose value is a number
        IntArg(7, "L-9000000000"),
    };
    Script s({in, Call(Stop)});
    AddThread(Root(), "t", 1, &s);
    Pass();
    ASSERT_EQ(g_DecodeResults, (std::vector<int32_t>{0}));
    // Id 0 reads element 2 of variable 1000 and records that reference; id 1 names the whole
    // variable, so g_ArgRefWhole is set for it.
    EXPECT_EQ(g_ArgIntValue[1], 7);
    EXPECT_EQ(g_ArgRefVariable[1], 1000u);
    EXPECT_EQ(g_ArgRefIndex[1], 2u);
    EXPECT_EQ(g_ArgRefWhole[1], 0);
    EXPECT_EQ(g_ArgRefVariable[2], 1000u);
    EXPECT_EQ(g_ArgRefWhole[2], 1);
    EXPECT_EQ(g_ArgIntValue[3], 2);
    EXPECT_STREQ(g_ArgStringValue[4], "hello world");
    EXPECT_EQ(g_ArgRefVariable[4], 1001u);
    ASSERT_NE(g_ArgStringValue[5], nullptr);
    // A string argument that evaluates to a number yields an empty, non-null string.
    EXPECT_STREQ(g_ArgStringValue[5], "");
    // A value beyond 32 bits keeps all 64 bits.
    EXPECT_EQ(g_ArgIntValue[6], -9000000000);
    EXPECT_EQ(g_Seen[0][7], 6);
}

std::vector<std::string> g_CallTexts;
int32_t DecodeCallAndRecord() {
    g_DecodeResults.push_back(DecodeCallArgs(kSlot));
    g_CallTexts.push_back(g_ArgStringValue[1] ? g_ArgStringValue[1] : "<none>");
    return 0;
}

TEST_F(DecodeTest, CallArgumentsTakeEveryStringThroughTheStringEvaluatorWhateverItsType) {
    defs.kinds[kSlot][0] = kArgString;
    // The loader keeps a resolved label index in the type bytes of the call's label argument.
    const Arg label{0, 0x2A, 0x01, Asm("M\"LABEL\"").bytes};
    Instr asCall = Call(DecodeCallAndRecord);
    asCall.args = {label};
    Instr asCommand = Call(DecodeAndRecord);
    asCommand.args = {label};
    Script s({asCall, asCommand, Call(Stop)});
    AddThread(Root(), "t", 1, &s);
    g_CallTexts.clear();
    Pass();
    // Only the call decoder passes the label record of type 0x2A to the string evaluator.
    EXPECT_EQ(g_CallTexts, (std::vector<std::string>{"LABEL"}));
    EXPECT_EQ(g_DecodeResults, (std::vector<int32_t>{0, -1}));  // any other command refuses the type
}

TEST_F(DecodeTest, ArgumentOnlyCommandsDecodeAndCheckButDoNothingElse) {
    SetErrorText(101000, "range");
    const std::pair<int, CommandHandler> commands[] = {{0, CmdArgsOnly0},   {14, CmdArgsOnly14}, {52, CmdArgsOnly52},
                                                       {53, CmdArgsOnly53}, {54, CmdArgsOnly54}, {59, CmdArgsOnly59},
                                                       {71, CmdArgsOnly71}, {83, CmdArgsOnly83}};
    for (auto [slot, handler] : commands) {
        defs.Integers(slot);
        // Check code 3 on argument 1 accepts only 0 and 1, so of the two values only "B1" passes.
        defs.checks[slot][1] = 3;
        for (const char* value : {"B1", "B2"}) {
            g_QuitRequested = 0;
            g_ErrorDialogShown = 0;
            host.errorDialogs.clear();
            // The log entry appears only when the check passes; a failing check leaves the log
            // empty and requests quit.
            Script s({Op(slot, {IntArg(1, value)}), Call(LogEachPass)});
            ClearThreads();
            AddThread(Root(), "t", 1, &s);
            RunLog().clear();
            Pass();
            const bool ok = value[1] == '1';
            EXPECT_EQ(RunLog().size(), ok ? 1u : 0u) << slot << " " << value;
            EXPECT_EQ(g_QuitRequested, ok ? 0 : 1) << slot;
            // Decoding ran in both outcomes, so argument 1 always sits at position 1.
            EXPECT_EQ(g_ArgPosition[1], 1) << slot;
        }
    }
}

}  // namespace
}  // namespace vmtest
