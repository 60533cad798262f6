/*
 * Tests for the script machine's pass over the thread tree: the order in which sibling threads
 * run, threads added or moved during a pass, run flags, the three kinds of wait, how a handler's
 * result ends a turn, fatal errors, the inactive-window pause with its clocks, the debug corner
 * check, and the fixed command table. Each test builds threads with AddThread from Scripts of Call
 * and Op instructions, runs one or more passes with Pass, and checks the names that logging
 * commands put into RunLog together with the shared g_ state and the fake host and window. Tests
 * that loop over cases call ClearThreads first, so threads from one case never run in the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/text/message_text.h"
#include "program/command_handlers.h"
#include "vm_fixture.h"

namespace vmtest {
namespace {

using Log = std::vector<std::string>;

// Siblings run in descending key order, and among equal keys the one inserted last runs first. For
// example, a=2, b=1, c=2, d=-7 runs c, a, b, d.
TEST_F(VmTest, SiblingsRunHighestKeyFirstAndAmongEqualKeysTheLastInserted) {
    struct Case {
        std::vector<std::pair<const char*, int64_t>> threads;  // in insertion order
        Log order;
    };
    const Case cases[] = {
        {{{"a", 1}, {"b", 2}}, {"b", "a"}},
        {{{"a", 5}, {"b", 5}, {"c", 5}}, {"c", "b", "a"}},
        {{{"a", 2}, {"b", 1}, {"c", 2}, {"d", -7}}, {"c", "a", "b", "d"}},
    };
    Script log({Call(LogEachPass)});
    for (const Case& c : cases) {
        ClearThreads();
        for (auto [name, key] : c.threads) AddThread(Root(), name, key, &log);
        // The second pass checks that the order stays the same once every thread has already run.
        for (int pass = 0; pass < 2; ++pass) {
            RunLog().clear();
            Pass();
            EXPECT_EQ(RunLog(), c.order) << "first thread " << c.threads[0].first << ", pass " << pass;
        }
    }
}

// These globals pass the logger script and a done flag to MakeThreads, which is a handler and
// takes no arguments.
const Script* g_LoggerScript;
bool g_Made;

// Starts "lowest" below every sibling and "high" above every sibling, once.
int32_t MakeThreads() {
    RunLog().push_back(g_CurrentThreadNode->name);
    // Without this guard, every later pass would add two more siblings.
    if (!g_Made) {
        g_Made = true;
        VmTest::AddThread(g_CurrentThreadNode->parent, "lowest", -1, g_LoggerScript);
        VmTest::AddThread(g_CurrentThreadNode->parent, "high", 20, g_LoggerScript);
    }
    // Setting pc back to this instruction makes the thread run MakeThreads again next pass, and
    // returning 1 ends its turn.
    g_CurrentContext->pc = g_CurrentInstruction;
    return 1;
}

// A thread added mid-pass runs in that pass only if its index is still ahead of the walk. The walk
// visits top (10), then maker (5), and the index shift then skips "bottom".
TEST_F(VmTest, ThreadStartedDuringAPassRunsOnlyAtAnIndexNotYetVisited) {
    Script log({Call(LogEachPass)});
    Script maker({Call(MakeThreads)});
    g_LoggerScript = &log;
    g_Made = false;
    AddThread(Root(), "bottom", 0, &log);
    AddThread(Root(), "maker", 5, &maker);
    AddThread(Root(), "top", 10, &log);

    Pass();
    // "high" lands above the visited part; "lowest" takes index 1, pushing "bottom" into it.
    EXPECT_EQ(RunLog(), (Log{"top", "maker", "lowest"}));
    RunLog().clear();
    // On the next pass, all five threads run in plain key order.
    Pass();
    EXPECT_EQ(RunLog(), (Log{"high", "top", "maker", "bottom", "lowest"}));
}

// Moves its own thread below every sibling.
int32_t SinkAndYield() {
    RunLog().push_back(g_CurrentThreadNode->name);
    // A key of -100 sorts the thread below "a", shifting "a" into an index the walk has already
    // passed.
    SetNodePriority(g_CurrentThreadNode, -100);
    g_CurrentContext->pc = g_CurrentInstruction;
    return 1;
}

// This is why "a" is missing from the first pass. The second pass runs a (1), then b (-100).
TEST_F(VmTest, ThreadMovedDuringAPassRunsAtMostOncePerFrameCounter) {
    Script log({Call(LogEachPass)});
    Script sink({Call(SinkAndYield)});
    AddThread(Root(), "a", 1, &log);
    AddThread(Root(), "b", 2, &sink);
    Pass();
    EXPECT_EQ(RunLog(), (Log{"b"}));  // visited again at index 1, but it already ran at this counter
    RunLog().clear();
    Pass();
    EXPECT_EQ(RunLog(), (Log{"a", "b"}));
}

// A thread runs only when runFlag1 & runFlag2 is nonzero, both on the leaf and on every group
// above it. For example, 1 & 2 = 0 blocks the whole group, while 3 & 1 and 2 & 2 do not. "outside"
// runs in every case.
TEST_F(VmTest, RunFlagsGateALeafAndAGroupsWholeSubtreeByTheirBitwiseAnd) {
    struct Case {
        uint8_t group1, group2, leaf1, leaf2;
        bool runs;
    };
    const Case cases[] = {
        {1, 1, 1, 1, true},  {0, 1, 1, 1, false}, {1, 0, 1, 1, false}, {1, 2, 1, 1, false},
        {3, 1, 1, 1, true},  {1, 1, 0, 1, false}, {1, 1, 2, 2, true},  {1, 1, 2, 1, false},
    };
    Script log({Call(LogEachPass)});
    for (const Case& c : cases) {
        ClearThreads();
        // A null script with true makes a group node. The nested empty group shows that
        // script-less children log nothing.
        NamedNode* group = AddThread(Root(), "g", 5, nullptr, true);
        NamedNode* inner = AddThread(group, "inner", 1, &log);
        AddThread(group, "nested", 2, nullptr, true);
        AddThread(Root(), "outside", 1, &log);
        Ctx(group)->runFlag1 = c.group1;
        Ctx(group)->runFlag2 = c.group2;
        Ctx(inner)->runFlag1 = c.leaf1;
        Ctx(inner)->runFlag2 = c.leaf2;
        RunLog().clear();
        Pass();
        const Log expected = c.runs ? Log{"inner", "outside"} : Log{"outside"};
        EXPECT_EQ(RunLog(), expected) << int(c.group1) << int(c.group2) << int(c.leaf1) << int(c.leaf2);
    }
}

TEST_F(VmTest, MillisecondWaitEndsAtItsTimeAlsoAcrossTheClockWrap) {
    struct Case {
        uint32_t until;
        uint32_t notYet, due;
    };
    // The wait ends once now reaches until, compared so that it still works after the 32-bit
    // millisecond clock wraps past zero. For example, 0xFFFFFFFF is due at 0x02.
    const Case cases[] = {
        {1500, 1499, 1500},
        {0x10, 0xFFFFFFF5, 0x10},        // set at 0xFFFFFFF0 for 32 ms: wrapped past 0
        {0x10, 0x0F, 0x11},
        {0xFFFFFFFF, 0xFFFFFFFE, 0x02},  // due just before the wrap, first seen after it
    };
    Script log({Call(LogEachPass)});
    for (const Case& c : cases) {
        ClearThreads();
        NamedNode* t = AddThread(Root(), "t", 1, &log);
        Ctx(t)->waitUntil = c.until;
        host.now = c.notYet;
        RunLog().clear();
        Pass();
        EXPECT_TRUE(RunLog().empty()) << std::hex << c.until << " at " << c.notYet;
        host.now = c.due;
        Pass();
        EXPECT_EQ(RunLog(), (Log{"t"})) << std::hex << c.until << " at " << c.due;
        // An ended wait goes back to 0, which means no wait.
        EXPECT_EQ(Ctx(t)->waitUntil, 0u);
    }
}

// A thread held by text counts as run for this frame, since lastRunFrame is set, yet none of its
// commands execute.
TEST_F(VmTest, ThreadWaitingForTextRunsNothing) {
    ASSERT_EQ(CreateTextObject(), 0);
    AppendTextCharacters("a", 1, false);  // no target layer: the text waits for one
    Script log({Call(LogEachPass)});
    NamedNode* t = AddThread(Root(), "t", 1, &log);
    Ctx(t)->waitingForText = 1;
    Pass();
    EXPECT_TRUE(RunLog().empty());
    EXPECT_EQ(Ctx(t)->lastRunFrame, g_FrameCounter);
    // The test frees the text object so that it does not carry over into other tests.
    FreeTextObject();
}

// This is the value the next ReturnConfigured call returns, set per case.
int32_t g_HandlerResult;
int32_t ReturnConfigured() { return g_HandlerResult; }

// Only the low byte of a handler's result is tested. If it is 0, the next instruction runs in the
// same turn, so 0x100 and 0x7F00 go on while 0x101 stops. g_LastCommandResult keeps the low byte
// that stopped, for example 0xFF for -1, or the 1 that LogEachPass returned.
TEST_F(VmTest, OnlyTheLowByteOfAHandlersResultEndsTheTurn) {
    struct Case {
        int32_t result;
        bool goesOn;
    };
    const Case cases[] = {{0, true}, {0x100, true}, {0x7F00, true}, {1, false}, {-1, false}, {0x101, false}};
    Script s({Call(ReturnConfigured), Call(LogEachPass)});
    for (const Case& c : cases) {
        ClearThreads();
        AddThread(Root(), "t", 1, &s);
        g_HandlerResult = c.result;
        RunLog().clear();
        Pass();
        EXPECT_EQ(!RunLog().empty(), c.goesOn) << std::hex << c.result;
        EXPECT_EQ(g_LastCommandResult, c.goesOn ? 1 : static_cast<uint8_t>(c.result));
    }
}

// Slot 24 holds CmdUnknown. "first" has the higher key and so runs first, and its fatal report
// ends the whole pass: neither its own next instruction nor "second" runs.
TEST_F(VmTest, UnassignedSlotIsFatalAndNoOtherThreadRunsInThePass) {
    SetErrorText(900050, "unknown command");
    Script unknown({Op(24), Call(LogEachPass)});
    Script log({Call(LogEachPass)});
    AddThread(Root(), "first", 2, &unknown);
    AddThread(Root(), "second", 1, &log);
    Pass();
    EXPECT_TRUE(RunLog().empty());
    EXPECT_EQ(g_QuitRequested, 1);
    EXPECT_EQ(LastDialog(), "unknown command");
}

TEST_F(VmTest, ThreadRunningPastItsLastInstructionStopsWithANumberedError) {
    SetErrorText(900051, "[%s] ran off its script");
    char name[] = "main.txt";
    char* names[] = {name};
    // The file-name table lets the error header name the script's file. It is cleared again at the
    // end of the test.
    g_ScriptFileNames = names;
    g_ScriptCount = 1;
    // Both commands go on within the same turn, so one pass runs past the second and last
    // instruction.
    Script s({Call(LogAndGoOn), Call(LogAndGoOn)});
    AddThread(Root(), "runner", 1, &s);
    Pass();
    EXPECT_EQ(RunLog(), (Log{"runner", "runner"}));
    EXPECT_EQ(g_QuitRequested, 1);
    // The header names the script's last line (the line table holds 10, 20).
    EXPECT_NE(LastDialog().find("20"), std::string::npos) << LastDialog();
    EXPECT_NE(LastDialog().find("[runner] ran off its script"), std::string::npos) << LastDialog();
    g_ScriptFileNames = nullptr;
    g_ScriptCount = 0;
}

TEST_F(VmTest, ThreadWithoutAScriptRunsNothing) {
    Script log({Call(LogEachPass)});
    // A thread with no script is skipped without any error, and the pass still reaches "t".
    AddThread(Root(), "empty", 2);
    AddThread(Root(), "t", 1, &log);
    Pass();
    EXPECT_EQ(RunLog(), (Log{"t"}));
    EXPECT_EQ(g_QuitRequested, 0);
    EXPECT_TRUE(host.errorDialogs.empty());
}

// Running clocks read as now minus base, and a stopped clock reads stopTime minus base. Ending a
// pause adds the paused time only to the base of running clocks.
TEST_F(VmTest, PauseHoldsCommandsUntilTheMainWindowIsActiveAndExcludesThePauseFromRunningClocks) {
    Script log({Call(LogEachPass)});
    AddThread(Root(), "t", 1, &log);
    g_RunWhileInactive = 0;
    g_ScriptClockBase[0] = 1000;
    g_ScriptClockBase[1] = 2000;
    g_ScriptClockRunning[1] = 0;  // stopped: keeps its frozen reading
    g_ScriptClockStopTime[1] = 90000;
    const uint32_t clock0Before = ScriptClock(0), clock1Before = ScriptClock(1);

    mainWindow.active = 0;
    // The window is inactive and running while inactive is off, so this starts the pause and
    // records its start time.
    UpdateInactivePause();
    ASSERT_EQ(g_Paused, 1);
    EXPECT_EQ(g_PauseStartTime, host.now);
    // The pump count lets the test make the window active on the fifth pump, after five 10 ms
    // sleeps.
    window.onPump = [this](int pumps) {
        if (pumps == 5) mainWindow.active = 1;
    };
    const uint32_t start = host.now;
    Pass();
    EXPECT_EQ(RunLog(), (Log{"t"}));
    EXPECT_EQ(g_Paused, 0);
    EXPECT_EQ(g_PauseStartTime, 0u);
    EXPECT_EQ(g_ScriptClockBase[0], 1000u + 50);  // five 10 ms sleeps until the activation was seen
    EXPECT_EQ(g_ScriptClockBase[1], 2000u);
    // Clock 0 advances by the elapsed time minus the 50 ms spent paused.
    EXPECT_EQ(ScriptClock(0) - clock0Before, host.now - start - 50);
    EXPECT_EQ(ScriptClock(1), clock1Before);
}

// A quit message (which also clears g_RunMainLoop) or a quit flag raised during a pump ends the
// wait. The held instruction is then skipped rather than run, yet it still reports result 1 and
// advances pc.
TEST_F(VmTest, QuitOrEndOfMessagesWhilePausedEndsTheInstructionWithoutRunningIt) {
    struct Case {
        bool quitMessage, quitFlag;
    };
    Script log({Call(LogEachPass)});
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        ClearThreads();
        NamedNode* t = AddThread(Root(), "t", 1, &log);
        g_RunMainLoop = 1;
        g_QuitRequested = 0;
        g_RunWhileInactive = 0;
        mainWindow.active = 0;
        UpdateInactivePause();
        window.quitMessage = c.quitMessage;
        window.onPump = [c](int) {
            if (c.quitFlag) g_QuitRequested = 1;
        };
        RunLog().clear();
        Pass();
        EXPECT_TRUE(RunLog().empty());
        EXPECT_EQ(g_LastCommandResult, 1);
        EXPECT_EQ(g_RunMainLoop, c.quitMessage ? 0 : 1);
        EXPECT_EQ(Ctx(t)->pc, 1u);  // the instruction is consumed, as any yielding command
        window.quitMessage = false;
    }
}

// Switching run-while-inactive on ends the pause, but the 5000 ms that passed are not added to any
// clock base.
TEST_F(VmTest, SwitchingRunWhileInactiveOnEndsThePauseWithoutMovingClocks) {
    g_RunWhileInactive = 0;
    mainWindow.active = 0;
    UpdateInactivePause();
    ASSERT_EQ(g_Paused, 1);
    host.now += 5000;
    g_RunWhileInactive = 1;
    UpdateInactivePause();
    EXPECT_EQ(g_Paused, 0);
    for (uint32_t base : g_ScriptClockBase) EXPECT_EQ(base, 0u);
}

// A wait of n frames gives a thread one run at pass 1, then nothing until pass 1+n. For example,
// with n=2 it runs at passes 1, 3, 4, and so on up to 8. A wait of one frame skips no pass at all.
TEST_F(VmTest, ThreadWaitingNFramesSkipsNMinusOneFrames) {
    defs.Integers(87);
    for (const char* frames : {"B1", "B2", "B5"}) {
        // The digit after the first character is the frame count that the argument carries.
        const int n = frames[1] - '0';
        Script s({Call(LogAndGoOn), Op(87, {IntArg(0, frames)}), Call(LogAndGoOn), Call(LogEachPass)});
        ClearThreads();
        AddThread(Root(), "t", 1, &s);
        std::vector<int> ranAt;
        for (int pass = 1; pass <= 8; ++pass) {
            RunLog().clear();
            Pass();
            if (!RunLog().empty()) ranAt.push_back(pass);
        }
        std::vector<int> expected{1};
        for (int pass = 1 + n; pass <= 8; ++pass) expected.push_back(pass);
        EXPECT_EQ(ranAt, expected) << frames;
    }
}

// This counts how many more times CountDown runs itself within one turn.
int g_CommandsLeft;
// Runs itself again in the same turn until its count is used up.
int32_t CountDown() {
    if (--g_CommandsLeft > 0) {
        g_CurrentContext->pc = g_CurrentInstruction;
        // Returning 0 with pc reset runs the same command again in this turn, so 4096 commands run
        // in a single pass.
        return 0;
    }
    return 1;
}

// Going by the cases, each of the four cursor samples counts as a corner when it lies within 8 px
// of an edge on both axes: on an 800×600 desktop (8,8) and (791,591) count, but (9,9) and (8,590)
// do not. The bottom-right corner sets bit 8, and the other three set bits 1, 2 and 4. When all
// four are set, a yes/no box asks whether to quit, and the bits return to 0 whichever answer is
// given.
TEST_F(VmTest, DebugModeAsksToQuitOnceTheCursorWasSeenInAllFourCorners) {
    g_DesktopWidth = 800;
    g_DesktopHeight = 600;
    using Trail = std::vector<std::pair<int32_t, int32_t>>;
    struct Case {
        Trail samples;  // cursor at the commands 1024, 2048, 3072 and 4096
        int answer;
        bool asked, quits;
        uint8_t bitsAfter;
    };
    const Case cases[] = {
        {{{8, 8}, {8, 591}, {791, 8}, {791, 591}}, kBoxAnswerYes, true, true, 0},
        {{{791, 591}, {0, 0}, {799, 0}, {0, 599}}, kBoxAnswerNo, true, false, 0},
        {{{8, 8}, {8, 591}, {791, 8}, {400, 300}}, kBoxAnswerYes, false, false, 7},
        {{{9, 9}, {8, 590}, {790, 8}, {791, 591}}, kBoxAnswerYes, false, false, 8},
    };
    Script s({Call(CountDown)});
    for (const Case& c : cases) {
        ClearThreads();
        AddThread(Root(), "t", 1, &s);
        g_DebugMode = 1;
        g_DebugCommandCount = 0;
        g_DebugCornerBits = 0;
        g_QuitRequested = 0;
        host.boxes.clear();
        host.boxAnswer = c.answer;
        window.cursorTrail.assign(c.samples.begin(), c.samples.end());
        g_CommandsLeft = 4096;
        Pass();
        EXPECT_EQ(g_DebugCommandCount, 4096u);
        EXPECT_TRUE(window.cursorTrail.empty());
        ASSERT_EQ(host.boxes.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(host.boxes[0].caption, "[デバッグ機能]");
            EXPECT_EQ(host.boxes[0].text, "マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？");
            EXPECT_EQ(host.boxes[0].style, kBoxYesNo | kBoxIconInformation);
        }
        EXPECT_EQ(g_QuitRequested, c.quits ? 1 : 0);
        EXPECT_EQ(g_DebugCornerBits, c.bitsAfter);
    }
}

TEST_F(VmTest, CreateThreadContextSetsBothRunFlagsAndHangsTheContextOnTheNode) {
    // A null node gives a null context and shows no dialog.
    EXPECT_EQ(CreateThreadContext(nullptr), nullptr);
    EXPECT_TRUE(host.errorDialogs.empty());
    NamedNode* node = CreateNamedNode("x", 1, false);
    ThreadContext* ctx = CreateThreadContext(node);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(node->payload, ctx);
    // Both run flags start at 1, so their AND lets a new thread run.
    EXPECT_EQ(ctx->runFlag1, 1);
    EXPECT_EQ(ctx->runFlag2, 1);
    EXPECT_EQ(ctx->pc, 0u);
    EXPECT_EQ(ctx->waitFrames, 0u);
    EXPECT_EQ(ctx->handlerTables, nullptr);
    // The test owns the context, the node and its name, and frees each of them with std::free.
    std::free(ctx);
    std::free(node->name);
    std::free(node);
}

// The table has 100 slots. The 11 listed ones hold CmdUnknown, the 7 listed ones hold ReturnZero,
// and each of the 16 listed pairs holds its own handler. The count below checks that 89 slots are
// assigned, not only those listed here.
TEST_F(VmTest, FixedSlotsHoldTheirHandlersAndEveryOtherSlotIsUnknown) {
    const int unknown[] = {24, 25, 26, 27, 45, 68, 95, 96, 97, 98, 99};
    const int zero[] = {9, 37, 60, 63, 65, 66, 67};
    for (int slot : unknown) EXPECT_EQ(CommandHandlerTable[slot], CmdUnknown) << slot;
    for (int slot : zero) EXPECT_EQ(CommandHandlerTable[slot], ReturnZero) << slot;
    const std::pair<int, CommandHandler> own[] = {
        {0, CmdArgsOnly0},   {13, CmdSetOptionBytes}, {14, CmdArgsOnly14}, {23, CmdSetFrameRate},
        {52, CmdArgsOnly52}, {53, CmdArgsOnly53},     {54, CmdArgsOnly54}, {59, CmdArgsOnly59},
        {71, CmdArgsOnly71}, {76, CmdSetPauseOptions}, {83, CmdArgsOnly83}, {87, CmdWait},
        {1, CmdLayer},       {39, CmdAssign},         {62, CmdReturn},     {94, CmdGetFrameArchiveInfo},
    };
    for (auto [slot, handler] : own) EXPECT_EQ(CommandHandlerTable[slot], handler) << slot;
    int assigned = 0;
    for (CommandHandler h : CommandHandlerTable) assigned += (h != CmdUnknown);
    EXPECT_EQ(assigned, 100 - 11);
}

}  // namespace
}  // namespace vmtest
