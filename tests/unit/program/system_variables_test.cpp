/*
 * Unit tests for reading and writing the numbered system variables that scripts see. They cover
 * clocks and dates, engine constants, command-line arguments, key names and key states, call,
 * thread and loop values, dropped files and writable paths. The fixture installs a host whose
 * clock moves only when the test sets it and whose local date is fixed. It also fills InputIdMap
 * with 255 - k so that any lookup through the map shows up in the results. Read-only numbers must
 * refuse writes with error 101150.
 */
#include <cstring>
#include <string>

#include "engine/data/formats.h"
#include "display/window/input.h"
#include "display/window/window_input.h"
#include "engine/base/run_state.h"
#include "engine/base/named_tree.h"
#include "tests/unit/eval_fixture.h"

namespace {

// A clock that moves only when told, and a fixed local date.
class FixedTimeHost : public FakeClockHost {
public:
    HostLocalTime LocalTime() override { return now_; }
    HostLocalTime now_{2024, 5, 3, 16, 13, 45, 30, 250};  // Wednesday 16 May 2024, 13:45:30.250
};

// g_Host is swapped before EvalTest::SetUp runs and restored after its TearDown, so the evaluator
// sees the fixed host for the whole test. Teardown also clears the command-line slots, InputIdMap
// and the window input state, because the tests write them directly.
class SystemVariablesTest : public EvalTest {
protected:
    void SetUp() override {
        savedHost = g_Host;
        g_Host = &host;
        EvalTest::SetUp();
        ResetWindowInputState();
        for (int i = 0; i < 256; ++i) InputIdMap[i] = static_cast<uint8_t>(255 - i);
    }
    void TearDown() override {
        EvalTest::TearDown();
        g_Host = savedHost;
        ResetRunState();
        for (char*& a : CommandLineArgs) a = nullptr;
        g_CommandLineArgCount = 0;
        std::memset(InputIdMap, 0, sizeof InputIdMap);
        ResetWindowInputState();
    }
    // The buffer is pre-filled with 'X' before the call. The returned std::string stops at the
    // first zero byte, so the result shows whether the call wrote a terminator, and where.
    std::string String(uint32_t number, int64_t index = 0) {
        char buffer[kExprTextSize];
        std::memset(buffer, 'X', sizeof buffer);
        GetSystemStringVariable(number, index, buffer);
        return buffer;
    }

    FixedTimeHost host;
    Host* savedHost = nullptr;
};

// Variable 0 reports the date with the day ahead of the weekday. Indices 2 and 3 therefore come
// out swapped relative to HostLocalTime's order: the fixed date {2024, 5, 3, 16, ...} reads back
// as 2024, 5, 16, 3. Indices 8 to 15 give the start-up time in the same order, and 16 or -1 read
// 0.
TEST_F(SystemVariablesTest, DateAndTimeNowAndAtStartUp) {
    g_StartLocalTime = HostLocalTime{2023, 12, 0, 31, 23, 59, 58, 999};
    const int64_t now[] = {2024, 5, 16, 3, 13, 45, 30, 250};
    const int64_t start[] = {2023, 12, 31, 0, 23, 59, 58, 999};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(GetSystemIntVariable(0, i), now[i]) << i;
        EXPECT_EQ(GetSystemIntVariable(0, 8 + i), start[i]) << i;
    }
    EXPECT_EQ(GetSystemIntVariable(0, 16), 0);
    EXPECT_EQ(GetSystemIntVariable(0, -1), 0);
}

// Index 0 of variable 1 is the host clock. Index k is the clock minus g_ScriptClockBase[k-1]. For
// example, index 1 gives 5000 - 1000 = 4000, and index 3 gives 5000 - 6000, which wraps to 2^32 -
// 1000 = 4294966296. A clock that is not running measures up to its stop time instead, so index 2
// gives 3500 - 2000 = 1500 no matter how far the host clock moves.
TEST_F(SystemVariablesTest, MillisecondClockAndScriptClocks) {
    host.now = 5000;
    g_ScriptClockBase[0] = 1000;
    g_ScriptClockBase[1] = 2000;
    g_ScriptClockRunning[1] = 0;
    g_ScriptClockStopTime[1] = 3500;
    g_ScriptClockBase[2] = 6000;  // a base after now: the difference wraps as 32 bits
    EXPECT_EQ(GetSystemIntVariable(1, 0), 5000);
    EXPECT_EQ(GetSystemIntVariable(1, 1), 4000);
    EXPECT_EQ(GetSystemIntVariable(1, 2), 1500);
    EXPECT_EQ(GetSystemIntVariable(1, 3), 4294966296);
    host.now = 9000;
    EXPECT_EQ(GetSystemIntVariable(1, 1), 8000);
    EXPECT_EQ(GetSystemIntVariable(1, 2), 1500);  // a stopped clock keeps its reading
    EXPECT_EQ(GetSystemIntVariable(1, 5), 0);
}

TEST_F(SystemVariablesTest, ConstantsAndEngineValues) {
    struct Case {
        uint32_t number;
        int64_t value;
    };
    g_DebugMode = 1;
    g_CommandLineArgCount = 3;
    g_DesktopWidth = 1920;
    g_DesktopHeight = 1080;
    g_DesktopBitsPerPixel = 32;
    // Variables 11 and 13 reflect g_DebugMode and g_CommandLineArgCount, and 79, 80 and 81 reflect
    // the desktop globals set above. The other numbers give fixed values.
    const Case cases[] = {{49, 999}, {76, kDataVersion}, {8, 0},      {78, 0},     {374, 0},    {513, 0},
                          {11, 1},   {13, 3},   {80, 1920}, {81, 1080}, {79, 32},   {108, 0}};
    for (const Case& c : cases) EXPECT_EQ(GetSystemIntVariable(c.number, 0), c.value) << c.number;
    EXPECT_EQ(GetSystemFloatVariable(10, 0), 3.141592653589793);
    EXPECT_EQ(GetSystemFloatVariable(11, 0), 0.0);
    EXPECT_EQ(String(73), "save\\");
    EXPECT_EQ(String(999), "");
    g_DebugMode = 0;
    // memory: the total is at least what is available; the load is a percentage
    EXPECT_GE(GetSystemIntVariable(5, 0), GetSystemIntVariable(7, 0));
    EXPECT_LE(GetSystemIntVariable(6, 0), 100);
}

// Variable 12 reads CommandLineArgs[index]. A null slot, index 9 or a negative index reads as an
// empty string.
TEST_F(SystemVariablesTest, CommandLineArguments) {
    char program[] = "C:\\game\\game.exe";
    char first[] = "/debug";
    std::string big(5000, 'a');
    CommandLineArgs[0] = program;
    CommandLineArgs[1] = first;
    CommandLineArgs[2] = big.data();
    EXPECT_EQ(String(12, 0), program);
    EXPECT_EQ(String(12, 1), "/debug");
    EXPECT_EQ(String(12, 2), std::string(4095, 'a'));  // cut to the caller's buffer
    EXPECT_EQ(String(12, 3), "");
    EXPECT_EQ(String(12, 9), "");
    EXPECT_EQ(String(12, -1), "");
}

// The key name is chosen by the low byte of the index: 0x161 gives the name of 0x61. Index 0 gives
// no name, and a byte such as 0x82 comes back as that single byte.
TEST_F(SystemVariablesTest, KeyNameTable) {
    EXPECT_EQ(String(92, 65), "A");
    EXPECT_EQ(String(92, 0), "");
    EXPECT_EQ(String(92, 0x161), "a");  // the index's low byte
    EXPECT_EQ(String(92, 0x82), "\x82");
    // through an expression, into a string slot
    ScopedVariableTable vars(1000);
    // Registers variable 92 in the test variable table so that an expression can read it. The
    // expression joins the name of key 66 with 'C'.
    vars.System(92, 3, 256);
    EXPECT_EQ(Text(Asm("V92 L66 ) M'C' +")), "BC");
}

// The call values (50, 51, 52 and 54) read the slot at the current callDepth. Variable 48 reads
// loopCounter[loopDepth - 1], so loopDepth 2 gives loopCounter[1] = 12. Every value comes from
// g_CurrentContext.
TEST_F(SystemVariablesTest, CallThreadAndLoopValuesOfTheCurrentThread) {
    auto* ctx = new ThreadContext{};
    char text[] = "param";
    ctx->callDepth = 2;
    ctx->callInt[2][3] = 33;
    ctx->callFloat[2][3] = 3.5;
    ctx->callString[2][3] = text;
    ctx->returnInt[2][1] = -4;
    ctx->threadInt[10] = 77;
    ctx->threadFloat[1] = 0.25;
    ctx->loopDepth = 2;
    ctx->loopCounter[1] = 12;
    g_CurrentContext = ctx;
    EXPECT_EQ(GetSystemIntVariable(50, 3), 33);
    EXPECT_EQ(GetSystemFloatVariable(51, 3), 3.5);
    EXPECT_EQ(String(52, 3), "param");
    // callString[2][4] was never set, so it is still null after value-initialisation. It must read
    // as an empty string.
    EXPECT_EQ(String(52, 4), "");  // no text yet
    EXPECT_EQ(GetSystemIntVariable(54, 1), -4);
    EXPECT_EQ(GetSystemIntVariable(58, 10), 77);
    EXPECT_EQ(GetSystemFloatVariable(59, 1), 0.25);
    EXPECT_EQ(GetSystemIntVariable(48, 0), 12);
    // slots outside 0..10 and depths outside the stacks read nothing
    for (int64_t index : {-1, 11, 1000}) {
        EXPECT_EQ(GetSystemIntVariable(50, index), 0);
        EXPECT_EQ(GetSystemIntVariable(58, index), 0);
        EXPECT_EQ(String(60, index), "");
    }
    // With depths beyond the stacks, or with no current context, every read gives 0 or an empty
    // string.
    ctx->callDepth = 100;
    ctx->loopDepth = 100;
    EXPECT_EQ(GetSystemIntVariable(50, 3), 0);
    EXPECT_EQ(GetSystemIntVariable(48, 0), 0);
    // The context is detached before it is deleted, so g_CurrentContext never points at freed
    // memory.
    g_CurrentContext = nullptr;
    EXPECT_EQ(GetSystemIntVariable(50, 3), 0);
    EXPECT_EQ(GetSystemIntVariable(48, 0), 0);
    EXPECT_EQ(String(90), "");
    delete ctx;
}

// Variables 112 and 246 read the key state and press count of input InputIdMap[0], which is 255
// here. Variable 240 reads InputIdMap[128], which is 127. Variable 109 indexes g_KeyStates
// directly, and its index 0 and indices past the inputs read 0. The remaining numbers read the
// input map and entries beyond 256.
TEST_F(SystemVariablesTest, KeyStatesPressCountsAndInputIds) {
    // InputIdMap[k] is 255 - k in this fixture
    g_KeyStates[255] = 7;
    g_KeyStates[127] = -3;
    g_KeyPressCounts[255] = 2;
    g_KeyPressCounts[256 + 36 * 2 + 3] = 9;
    g_KeyStates[260 + 36 + 5] = 4;
    g_KeyStates[42] = 6;
    struct Case {
        uint32_t number;
        int64_t index;
        int64_t value;
    };
    const Case cases[] = {
        {112, 0, 7},  {240, 0, -3},       {246, 0, 2},           {378, 2, 9},  {245, 37, 4},
        {109, 42, 6}, {109, 0, 0},        {109, 5000, 0},        {380, 0, 255}, {507, 0, 128},
        {508, 1, 292}, {511, 21, 1015},   {512, 37, 260 + 36 + 5}, {244, 30, 0}, {245, -1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GetSystemIntVariable(c.number, c.index), c.value) << c.number;
}

TEST_F(SystemVariablesTest, WriteHooksOfKeyStates) {
    struct Case {
        uint8_t held;
        int64_t value;
        int64_t stored;
    };
    // the sign of a counter always agrees with the input: up is negative, held positive
    const Case cases[] = {{0, -5, -5}, {0, 5, 0}, {0, 0, 0}, {2, 5, 5}, {2, -5, 0}, {2, 0, 0}};
    // Each case writes through the mapped variable 112 and the direct variable 109, and both must
    // give the same result for the same held flag.
    for (const Case& c : cases) {
        g_KeyHeldFlags[255] = c.held;
        g_KeyStates[255] = 99;
        EXPECT_EQ(SetSystemIntVariable(112, 0, c.value), 0);
        EXPECT_EQ(g_KeyStates[255], c.stored);
        g_KeyStates[50] = 99;
        g_KeyHeldFlags[50] = c.held;
        EXPECT_EQ(SetSystemIntVariable(109, 50, c.value), 0);
        EXPECT_EQ(g_KeyStates[50], c.stored);
    }
    g_KeyStates[0] = 1;
    EXPECT_EQ(SetSystemIntVariable(109, 0, -8), 0);  // index 0 writes nothing
    EXPECT_EQ(g_KeyStates[0], 1);
    EXPECT_EQ(SetSystemIntVariable(109, 5000, -8), 0);  // beyond the inputs: nothing
    // Variable 241 with index 1 writes g_KeyStates[256 + 36].
    EXPECT_EQ(SetSystemIntVariable(241, 1, -2), 0);
    EXPECT_EQ(g_KeyStates[256 + 36], -2);

    EXPECT_EQ(SetSystemIntVariable(246, 0, 17), 0);
    EXPECT_EQ(g_KeyPressCounts[255], 17);
    // 374 stores the press count of InputIdMap[128] and still reads 0
    EXPECT_EQ(SetSystemIntVariable(374, 0, 5), 0);
    EXPECT_EQ(g_KeyPressCounts[127], 5);
    EXPECT_EQ(GetSystemIntVariable(374, 0), 0);
    // None of the writes above may raise an error.
    EXPECT_EQ(TakeError(), 0u);
}

// Some writable variables keep only the low byte of what is written: 82 turns 0x1FF into 0xFF, and
// 110 turns 0x100000041 into 0x41. Variable 97 keeps all 64 bits.
TEST_F(SystemVariablesTest, WritableAndReadOnlyValues) {
    struct Case {
        uint32_t number;
        int64_t written;
        int64_t read;
    };
    const Case cases[] = {
        {82, 0x1FF, 0xFF}, {83, 2, 2}, {84, 1, 1}, {85, 3, 3}, {97, 0x123456789, 0x123456789},
        {110, 0x100000041, 0x41}, {111, 4, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetSystemIntVariable(c.number, 0, c.written), 0) << c.number;
        EXPECT_EQ(GetSystemIntVariable(c.number, 0), c.read) << c.number;
    }
    EXPECT_EQ(TakeError(), 0u);
    // Writing a read-only number returns -1 and leaves error 101150, which TakeError consumes, so
    // each pass starts with no error pending.
    for (uint32_t number : {0u, 2u, 49u, 76u, 513u}) {
        EXPECT_EQ(SetSystemIntVariable(number, 0, 1), -1) << number;
        EXPECT_EQ(TakeError(), 101150u) << number;
    }
    for (uint32_t number : {12u, 73u, 92u}) {
        EXPECT_EQ(SetSystemStringVariable(number, 0, "x"), -1) << number;
        EXPECT_EQ(TakeError(), 101150u) << number;
    }
}

// Variable 93 reads and writes g_CurrentLayerDir, a 256-byte buffer. The long path is 254 'p'
// characters plus a two-byte pair, which needs 257 bytes. It is cut at 254, not 255, so the pair
// is dropped whole instead of being split. The old pointer is put back at the end.
TEST_F(SystemVariablesTest, WritablePathsAreCutToTheirBuffers) {
    char layerDir[256] = "W0";
    char* saved = g_CurrentLayerDir;
    g_CurrentLayerDir = layerDir;
    EXPECT_EQ(SetSystemStringVariable(93, 0, "W0/menu"), 0);
    EXPECT_EQ(String(93), "W0/menu");
    std::string longPath = std::string(254, 'p') + "\x82\xa0";
    EXPECT_EQ(SetSystemStringVariable(93, 0, longPath.c_str()), 0);
    EXPECT_EQ(String(93), std::string(254, 'p'));
    g_CurrentLayerDir = saved;
}

// The callback supplies the name for each index. The names only become visible after
// TakeInputSnapshot. Reading a name past the count gives an empty string and error 107010.
TEST_F(SystemVariablesTest, DroppedFiles) {
    StoreDroppedFiles(2, [](void*, uint32_t i, char* out, uint32_t) { std::strcpy(out, i ? "b.png" : "a.png"); },
                      nullptr);
    TakeInputSnapshot();
    EXPECT_EQ(GetSystemIntVariable(15, 0), 2);
    EXPECT_EQ(String(14, 1), "b.png");
    EXPECT_EQ(String(14, 2), "");
    EXPECT_EQ(TakeError(), 107010u);
    // the count can be cleared, but never made larger than the names that exist
    EXPECT_EQ(SetSystemIntVariable(15, 0, 5), 0);
    EXPECT_EQ(g_DroppedFileCount, 2u);
    EXPECT_EQ(SetSystemIntVariable(15, 0, 0), 0);
    EXPECT_EQ(g_DroppedFileCount, 0u);
    EXPECT_EQ(String(14, 0), "");
    EXPECT_EQ(TakeError(), 107010u);
}

// Element reads go through the registered records. The first string read stores its text in the
// record's stringValues[0]. A string read on an integer variable, or an index past the record's
// elements, gives null or 0.
TEST_F(SystemVariablesTest, StringElementsOfSystemVariablesCacheTheirValue) {
    ScopedVariableTable vars(1000);
    vars.System(73, 3);
    vars.System(49, 1);
    vars.System(10, 2);
    EXPECT_STREQ(GetStringElement(73, 0), "save\\");
    EXPECT_STREQ(vars.Record(73).stringValues[0], "save\\");
    EXPECT_EQ(GetStringElement(73, 1), nullptr);
    EXPECT_EQ(GetIntElement(49, 0), 999);
    EXPECT_EQ(GetIntElement(49, 1), 0);  // beyond the record's elements
    EXPECT_EQ(GetFloatElement(10, 0), 3.141592653589793);
    EXPECT_EQ(GetStringElement(49, 0), nullptr);
}

}  // namespace
