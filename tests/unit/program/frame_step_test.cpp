/*
 * Tests the engine's per-frame step: frame pacing in WaitForNextFrame, StepFrame's script passes
 * and freezes, first-frame and popup-menu work, per-frame countdowns, and DispatchInputEdges,
 * which hands each input's previous and current state to an edge handler. The fake host drives
 * everything. host.now is the clock the waits move forward, host.slept counts sleeps, and
 * host.calls records platform calls in order. Each test starts from the fixture's reset pacing,
 * cursor and key state, with no edge handlers. The pacing expectations rest on a period of 1000/60
 * ms, whose sub-millisecond remainder is carried in g_FramePeriodFraction.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/present/direct3d.h"
#include "display/ui/cursor.h"
#include "display/ui/menus.h"
#include "display/window/input.h"
#include "display/window/key_states.h"
#include "display/window/screen.h"
#include "program/frame_step.h"
#include "program/startup.h"
#include "tests/support/trace_catcher.h"
#include "vm_fixture.h"

namespace vmtest {
namespace {

// Resets every piece of frame-step state the tests read, so no test depends on the order the tests
// run in.
class FrameStepTest : public VmTest {
protected:
    void SetUp() override {
        VmTest::SetUp();
        ResetFrameStepState();
        g_ActiveWindowIndex = 0;
        ResetCursorState();
        // Menus and the device are not built yet and have no reset.
        g_PopupMenuRequest = 0;
        g_DeviceSettleFrames = 0;
        // Clears the three key arrays and the handler table; without this, a key left down or a
        // handler left in place by an earlier test would add edges.
        std::fill(std::begin(g_KeyStates), std::end(g_KeyStates), 0);
        std::fill(std::begin(g_KeyHeldFlags), std::end(g_KeyHeldFlags), 0);
        std::fill(std::begin(KeyboardStateBuffer), std::end(KeyboardStateBuffer), 0);
        std::fill(std::begin(KeyEdgeHandlerTable), std::end(KeyEdgeHandlerTable), nullptr);
        // Gives the main window a non-null handle, so window calls such as ShowWindow have a
        // handle to record and trace.
        mainWindow.hwnd = &mainWindow;
    }
};

// Sixty periods of 1000/60 ms add up to 1000 ms within 1 ms only because the fraction is carried;
// truncating every period to 16 ms would give 960 ms.
TEST_F(FrameStepTest, SixtyOnTimeFramesTakeOneSecond) {
    host.now = 5000;
    EXPECT_EQ(WaitForNextFrame(), 0);  // the first frame finds the schedule far behind: it starts now
    EXPECT_EQ(g_NextFrameTime, 5000u);
    const uint32_t start = host.now;
    for (int frame = 0; frame < 60; ++frame) {
        EXPECT_EQ(WaitForNextFrame(), 0);
        // When the wait ends on time, the frame's time is the moment the wait returned.
        EXPECT_EQ(g_FrameTime, host.now);
    }
    EXPECT_NEAR(static_cast<double>(host.now - start), 1000.0, 1.0);
    EXPECT_EQ(g_NextFrameTime, host.now);
}

// Each period is (fraction + 65536000 / 60) >> 16, and the low 16 bits are kept as the next
// fraction. From a fraction of 0, 1092266 >> 16 = 16 with a remainder of 43690. Then 1135956 gives
// 17, 1114110 gives 16, 1157800 gives 17, 1135954 gives 17 and 1114108 gives 16.
TEST_F(FrameStepTest, PeriodsOfSixtyFramesAlternateSoTheFractionIsCarried) {
    host.now = 0;
    std::vector<uint32_t> periods;
    for (int frame = 0; frame < 6; ++frame) {
        const uint32_t before = host.now;
        WaitForNextFrame();
        periods.push_back(host.now - before);
    }
    EXPECT_EQ(periods, (std::vector<uint32_t>{16, 17, 16, 17, 17, 16}));
}

// With a period of 17, the expected next due time differs from now by the overrun (late - 17): 60
// gives 43 and 266 gives 249. A skip is reported only for an overrun of 51 or more, and only when
// skipping is allowed as 1 or 3, not 0 or 2. From an overrun of 250 (late 267) onward, the
// schedule resynchronises to now and nothing is skipped.
TEST_F(FrameStepTest, LatenessDecidesSkippingAndResynchronising) {
    struct Case {
        uint32_t late;  // how far past its due time the frame arrives
        uint32_t skipAllowed;
        int32_t skip;
        uint32_t nextDue;  // relative to now
    };
    // Period 17 ms: over = late - 17; three periods are 51 ms.
    const Case cases[] = {
        {17, 1, 0, 0},    {60, 1, 0, 43},  {67, 1, 0, 50}, {68, 1, 1, 51},     {80, 1, 1, 63},
        {266, 1, 1, 249}, {267, 1, 0, 0},  {300, 1, 0, 0}, {80, 0, 0, 63},     {80, 2, 0, 63},
        {80, 3, 1, 63},   {60000, 1, 0, 0},
    };
    for (const Case& c : cases) {
        host.now = 0xFFFFFF00u;  // the schedule keeps working across the clock's wrap
        g_NextFrameTime = host.now - c.late;
        g_FramePeriodFraction = 0xFFFF;  // this frame's period: (0xFFFF + 65536000 / 60) >> 16 = 17
        g_FrameSkipAllowed = c.skipAllowed;
        EXPECT_EQ(WaitForNextFrame(), c.skip) << c.late << " skip " << c.skipAllowed;
        EXPECT_EQ(g_NextFrameTime, host.now + c.nextDue) << c.late;
        EXPECT_EQ(g_FrameTime, g_NextFrameTime);
        // No case sleeps, because every lateness is at least one period, so the new due time is
        // never ahead of the clock.
        EXPECT_EQ(host.slept, 0u);
    }
}

// A frame 300 ms late resynchronises to now (1000). After 3 ms of work, the next wait sleeps until
// 1000 + 17 = 1017, not until 1003 + 17.
TEST_F(FrameStepTest, AfterResynchronisingTheNextFrameIsDueOnePeriodAfterNow) {
    host.now = 1000;
    g_NextFrameTime = 700;
    g_FramePeriodFraction = 0xFFFF;
    EXPECT_EQ(WaitForNextFrame(), 0);
    EXPECT_EQ(g_NextFrameTime, 1000u);
    host.now += 3;  // the next frame's work took 3 ms
    g_FramePeriodFraction = 0xFFFF;
    EXPECT_EQ(WaitForNextFrame(), 0);
    EXPECT_EQ(host.now, 1017u);
    EXPECT_EQ(g_NextFrameTime, 1017u);
}

// SetFrameRate(0) and SetFrameRate(-5) leave the earlier 30 in place. ResetFramePacingClock then
// puts the next due time at the current clock.
TEST_F(FrameStepTest, FrameRateBelowOneIsIgnored) {
    for (int32_t fps : {30, 0, -5}) SetFrameRate(fps);
    EXPECT_EQ(g_FramesPerSecond, 30u);
    host.now = 777;
    ResetFramePacingClock();
    EXPECT_EQ(g_NextFrameTime, 777u);
}

// Counts how many times the command has run.
int g_Passes;
// A command that asks for exactly one extra pass. Setting g_PC back to the current instruction
// makes the thread run this same command again on every later pass.
int32_t RequestOneMorePass() {
    if (++g_Passes == 1) g_RunThreadsAgain = 1;
    g_CurrentContext->pc = g_CurrentInstruction;
    return 1;
}

// The first StepFrame runs two passes and the second runs one. g_FrameCounter reaches 2 and then
// 3, so it grows once per pass, not once per StepFrame.
TEST_F(FrameStepTest, ScriptPassesRepeatInTheSameFrameWhileACommandAsksForIt) {
    Script s({Call(RequestOneMorePass)});
    AddThread(Root(), "t", 1, &s);
    g_Passes = 0;
    host.now = 1000;
    EXPECT_EQ(StepFrame(), 0);
    EXPECT_EQ(g_Passes, 2);
    EXPECT_EQ(g_FrameCounter, 2u);
    EXPECT_EQ(StepFrame(), 0);
    EXPECT_EQ(g_Passes, 3);
    EXPECT_EQ(g_FrameCounter, 3u);
}

// While the close confirmation is open, StepFrame returns 0 without running a pass. A raised quit
// flag makes it return 1, as does a thread hitting the unknown opcode 99. The empty run log shows
// that thread t's command never ran in any of these steps, and the first frame is never marked
// done.
TEST_F(FrameStepTest, CloseConfirmationFreezesTheFrameAndTheQuitFlagEndsIt) {
    Script log({Call(LogEachPass)});
    AddThread(Root(), "t", 1, &log);
    g_CloseConfirmOpen = 1;
    EXPECT_EQ(StepFrame(), 0);
    EXPECT_EQ(g_FrameCounter, 0u);
    g_CloseConfirmOpen = 0;
    g_QuitRequested = 1;
    EXPECT_EQ(StepFrame(), 1);
    EXPECT_EQ(g_FrameCounter, 0u);
    g_QuitRequested = 0;
    Script unknown({Op(99)});
    AddThread(Root(), "bad", 2, &unknown);
    EXPECT_EQ(StepFrame(), 1);  // a fatal error in a pass ends the frame at once
    EXPECT_TRUE(RunLog().empty());
    EXPECT_EQ(g_FirstFrameDone, 0);
}

// The frame thread's loop meets the frozen step again and again while the player reads the box.
int g_FrozenSteps;
constexpr int kStepsUntilAnswered = 50;
// The step function handed to RunFrameLoop. It calls StepFrame while the box is open and returns 1
// to end the loop once the 50th call closes the box.
int32_t StepUntilTheBoxIsAnswered() {
    if (++g_FrozenSteps == kStepsUntilAnswered) g_CloseConfirmOpen = 0;
    return g_CloseConfirmOpen ? StepFrame() : 1;
}

TEST_F(FrameStepTest, TheFrameThreadWaitsForTheCloseConfirmationsAnswerWithoutSpinning) {
    g_FrozenSteps = 0;
    g_CloseConfirmOpen = 1;
    const uint64_t slept = host.slept;
    RunFrameLoop(StepUntilTheBoxIsAnswered);
    EXPECT_EQ(g_FrozenSteps, kStepsUntilAnswered);
    // Every frozen step gives the processor up, to the box and the rest of the game.
    EXPECT_GE(host.slept - slept, uint64_t{kStepsUntilAnswered - 1});
    EXPECT_EQ(g_FrameCounter, 0u);
}

// The first step resynchronises at 1000, so the next frame is due at 1017. Moving the clock 17 +
// 80 ms puts the following wait 80 ms late, the lateness the pacing case table marks as a skip.
// Only that frame's draw is skipped.
TEST_F(FrameStepTest, LateFrameSkipsDrawingInTheFollowingFrameOnly) {
    host.now = 1000;
    EXPECT_EQ(StepFrame(), 0);  // resynchronises
    EXPECT_EQ(g_SkipDrawThisFrame, 0);
    host.now += 17 + 80;  // this frame's work ran 80 ms past its due time
    EXPECT_EQ(StepFrame(), 0);
    EXPECT_EQ(g_SkipDrawThisFrame, 1);
    host.now = g_NextFrameTime;  // on time again
    EXPECT_EQ(StepFrame(), 0);
    EXPECT_EQ(g_SkipDrawThisFrame, 0);
}

// Two steps run for each setting. A shown window gets a single ShowWindow call and one trace line,
// whose handle comes from the fixture. A hidden window gets neither, yet the first frame is marked
// done in both cases.
TEST_F(FrameStepTest, FirstFrameShowsTheMainWindowOnceWhenConfiguredToBeShown) {
    const std::string shownLine = "main window: show asked at 1000 ms, handle " + TracedHandle(mainWindow.hwnd);
    for (int8_t shown : {1, 0}) {
        g_FirstFrameDone = 0;
        ResetMainWindowSteps();
        mainWindow.shown = shown;
        host.calls.clear();
        host.now = 1000;
        TraceCatcher trace;
        StepFrame();
        StepFrame();
        EXPECT_EQ(host.calls, shown ? std::vector<std::string>{"ShowWindow"} : std::vector<std::string>{});
        EXPECT_EQ(g_FirstFrameDone, 1);
        EXPECT_EQ(trace.Lines("main window:"), shown ? std::vector<std::string>{shownLine} : std::vector<std::string>{});
    }
}

// Menu set 1, slot 0, needs a non-null menu for the popup to be tracked. A choice of 0, meaning
// nothing was chosen, is still posted as a command, just like 4711, and the request flag is
// cleared after each step.
TEST_F(FrameStepTest, PopupMenuRequestIsTrackedAndItsChoicePostedEvenWhenNothingWasChosen) {
    void* menu = &host;
    g_MenuSets[1][0] = menu;
    g_FirstFrameDone = 1;
    for (uint32_t choice : {0u, 4711u}) {
        host.calls.clear();
        window.popupAnswer = choice;
        g_PopupMenuRequest = 1;
        g_PopupMenuX = 30;
        g_PopupMenuY = 40;
        StepFrame();
        EXPECT_EQ(host.calls, (std::vector<std::string>{"Popup 30,40", "Command " + std::to_string(choice)}));
        EXPECT_EQ(g_PopupMenuRequest, 0);
    }
    g_MenuSets[1][0] = nullptr;
}

// The first step takes the restore countdown from 2 to 1 and the settle count from 1 to 0, and
// makes no platform call. The second step reaches 0. The third leaves it at 0, and the single
// Unframe call shows the border is removed once, and only for a window that is not resizable.
TEST_F(FrameStepTest, CountdownsRunOncePerFrameAndTheSizingBorderGoesWhenNotResizable) {
    g_FirstFrameDone = 1;
    for (uint8_t resizable : {0, 1}) {
        g_WindowResizable = resizable;
        g_RestoreFrameCountdown = 2;
        g_DeviceSettleFrames = 1;
        host.calls.clear();
        StepFrame();
        EXPECT_EQ(g_RestoreFrameCountdown, 1u);
        EXPECT_EQ(g_DeviceSettleFrames, 0u);
        EXPECT_TRUE(host.calls.empty());
        StepFrame();
        StepFrame();
        EXPECT_EQ(g_RestoreFrameCountdown, 0u);
        EXPECT_EQ(host.calls, resizable ? std::vector<std::string>{} : std::vector<std::string>{"Unframe"});
    }
    // Restores the resizable flag this test changed, since the fixture does not reset it.
    g_WindowResizable = 0;
}

// Each recorded edge is an (input id, handler index) pair. The handler index is previous * 2 +
// current: 0 up-up, 1 up-down, 2 down-up, 3 down-down.
std::vector<std::pair<int32_t, int>> g_Edges;
void EdgeUpUp(int32_t id) { g_Edges.push_back({id, 0}); }
void EdgeUpDown(int32_t id) { g_Edges.push_back({id, 1}); }
void EdgeDownUp(int32_t id) { g_Edges.push_back({id, 2}); }
void EdgeDownDown(int32_t id) { g_Edges.push_back({id, 3}); }

class InputEdgeTest : public FrameStepTest {
protected:
    void SetUp() override {
        FrameStepTest::SetUp();
        KeyEdgeHandlerTable[0] = EdgeUpUp;
        KeyEdgeHandlerTable[1] = EdgeUpDown;
        KeyEdgeHandlerTable[2] = EdgeDownUp;
        KeyEdgeHandlerTable[3] = EdgeDownDown;
        g_Edges.clear();
    }
    // Returns the handler index of the first edge recorded for the id, or -1 when no edge was
    // dispatched for it.
    int EdgeOf(int32_t id) {
        for (auto [i, e] : g_Edges)
            if (i == id) return e;
        return -1;
    }
};

// A held flag of 2 marks the previous state as down, and bit 0x80 of the keyboard buffer marks the
// current state as down. So id 1 (0 then 0x80) is up-down, id 2 is down-up, and id 65 (2 then
// 0x81) is down-down.
TEST_F(InputEdgeTest, EachInputGetsTheEdgeHandlerOfItsPreviousAndCurrentState) {
    KeyboardStateBuffer[1] = 0x80;  // left button pressed
    g_KeyHeldFlags[2] = 2;          // right button released
    g_KeyHeldFlags[65] = 2;         // A held
    KeyboardStateBuffer[65] = 0x81;
    KeyboardStateBuffer[3] = 0x80;  // also dispatched with the mouse ids
    DispatchInputEdges();
    EXPECT_EQ(EdgeOf(1), 1);
    EXPECT_EQ(EdgeOf(2), 2);
    EXPECT_EQ(EdgeOf(3), 1);
    EXPECT_EQ(EdgeOf(4), 0);
    EXPECT_EQ(EdgeOf(65), 3);
    EXPECT_EQ(EdgeOf(66), 0);
    EXPECT_EQ(EdgeOf(0), 1);  // some listed key is down
    EXPECT_EQ(EdgeOf(10), -1);  // not a listed key
    // Mouse ids 1..7, then the 117 listed keys in order, then id 0.
    ASSERT_EQ(g_Edges.size(), 7u + kPolledKeyCount + 1);
    // The listed keys run from id 8 to id 226.
    EXPECT_EQ(g_Edges[7].first, 8);
    EXPECT_EQ(g_Edges[7 + kPolledKeyCount - 1].first, 226);
    EXPECT_EQ(g_Edges.back().first, 0);
}

// When the cursor is outside the window and neither full-screen flag equals 1, only the left
// button, held since before, keeps its down-down edge. The newly pressed right button, the wheel
// and the move all read 0. A cursor inside the window, or a full-screen flag of exactly 1, reports
// them all.
TEST_F(InputEdgeTest, CursorOutsideTheWindowKeepsOnlyButtonsHeldSinceBefore) {
    struct Case {
        uint8_t outside, fullScreen, maximised;
        int left, right, wheelUp, moved;  // edges of ids 1, 2, 5 and 7
    };
    // Left is held (state positive), right is newly pressed; the wheel turned and the mouse moved.
    const Case cases[] = {
        {1, 0, 0, 3, 0, 0, 0},
        {0, 0, 0, 3, 1, 1, 1},
        {1, 1, 0, 3, 1, 1, 1},
        {1, 0, 1, 3, 1, 1, 1},
        {1, 2, 2, 3, 0, 0, 0},  // a state counts as set only when it is 1
    };
    for (const Case& c : cases) {
        g_Edges.clear();
        mainWindow.cursorOutside = c.outside;
        g_FullScreen = c.fullScreen;
        g_MaximisedFullScreen = c.maximised;
        g_KeyStates[1] = 4;
        g_KeyHeldFlags[1] = 2;
        g_KeyStates[2] = -3;
        g_KeyHeldFlags[2] = 0;
        KeyboardStateBuffer[1] = 0x80;
        KeyboardStateBuffer[2] = 0x80;
        KeyboardStateBuffer[5] = 0;
        KeyboardStateBuffer[7] = 0;
        g_WheelDelta = 120;
        g_MouseMoved = 0x80;
        DispatchInputEdges();
        const std::string what = std::to_string(c.outside) + std::to_string(c.fullScreen) + std::to_string(c.maximised);
        EXPECT_EQ(EdgeOf(1), c.left) << what;
        EXPECT_EQ(EdgeOf(2), c.right) << what;
        EXPECT_EQ(EdgeOf(5), c.wheelUp) << what;
        EXPECT_EQ(EdgeOf(6), 0) << what;
        EXPECT_EQ(EdgeOf(7), c.moved) << what;
        // The wheel delta and the move flag are consumed by every dispatch, whatever edge they
        // produced.
        EXPECT_EQ(g_WheelDelta, 0);
        EXPECT_EQ(g_MouseMoved, 0);
    }
}

// A delta of -120 reports wheel-down on id 6 instead of wheel-up on id 5. With mouse and key input
// switched off, no edge is dispatched at all.
TEST_F(InputEdgeTest, WheelDownAndSwitchedOffInputs) {
    g_WheelDelta = -120;
    DispatchInputEdges();
    EXPECT_EQ(EdgeOf(5), 0);
    EXPECT_EQ(EdgeOf(6), 1);

    g_Edges.clear();
    g_MouseInputEnabled = 0;
    g_KeyInputEnabled = 0;
    g_WheelDelta = 120;
    g_MouseMoved = 0x80;
    DispatchInputEdges();
    EXPECT_TRUE(g_Edges.empty());
    EXPECT_EQ(g_WheelDelta, 0);  // cleared also while mouse input is off
    EXPECT_EQ(g_MouseMoved, 0);
}

// Hit-test window 3 refers to g_WindowRecords[2]. The point packs y in the high 16 bits and x in
// the low 16, so (7 << 16) | 5 starts a drag at 5,7, and the request is cleared.
TEST_F(InputEdgeTest, ADragClickStartsACaptionDrag) {
    WindowRecord sub{};
    sub.hwnd = &sub;
    g_WindowRecords[2] = &sub;
    g_HitTestWindow = 3;
    g_HitTestPoint = (7u << 16) | 5u;
    DispatchInputEdges();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"Drag 5,7"}));
    EXPECT_EQ(g_HitTestWindow, 0);
    g_WindowRecords[2] = nullptr;
}

// A frame reads the input of the main thread's last poll before it, not what the keyboard does
// while the frame runs.
TEST_F(InputEdgeTest, AFrameTakesTheLastPollBeforeIt) {
    // PollInput copies window.keys into the state the frame reads. Releasing A after the poll
    // changes nothing until the next poll, so two frames see it newly down and only the frame
    // after the second poll sees it up-up.
    g_FirstFrameDone = 1;
    g_WindowSlots[0] = 1;
    window.keys['A'] = 0x80;
    PollInput();
    window.keys['A'] = 0;
    StepFrame();
    EXPECT_EQ(EdgeOf('A'), 1);
    EXPECT_EQ(g_ActiveWindowIndex, 0);
    g_Edges.clear();
    StepFrame();
    EXPECT_EQ(EdgeOf('A'), 1) << "the same poll holds the key down (the recording edges keep no state)";
    PollInput();
    g_Edges.clear();
    StepFrame();
    EXPECT_EQ(EdgeOf('A'), 0);
}

// With g_RunWhileInactive at 0, an inactive main window pauses the game at 3000 ms. Reactivating
// it at 3400 ms resumes, and every script clock base then equals the 400 ms spent paused.
TEST_F(InputEdgeTest, InputStepStartsAndEndsThePauseOfAnInactiveMainWindow) {
    g_RunWhileInactive = 0;
    mainWindow.active = 0;
    host.now = 3000;
    DispatchInputEdges();
    EXPECT_EQ(g_Paused, 1);
    mainWindow.active = 1;
    host.now = 3400;
    DispatchInputEdges();
    EXPECT_EQ(g_Paused, 0);
    for (uint32_t base : g_ScriptClockBase) EXPECT_EQ(base, 400u);
}

// A set state for id 0 starts the idle timer at the current clock. Once g_FrameTime is past the
// auto-hide delay, the cursor is hidden with a single ShowCursor 0. A set state for id 7 clears
// the idle flag and shows the cursor with a single ShowCursor 1.
TEST_F(InputEdgeTest, KeyPressStartsTheCursorIdleTimerAndLaterInputWakesTheCursor) {
    g_CursorAutoHide = 1;
    g_MenuStripShown = 0;
    mainWindow.moveShowsCursor = 1;
    g_KeyStates[0] = 1;
    host.now = 500;
    DispatchInputEdges();
    EXPECT_EQ(mainWindow.cursorIdle, 1);
    EXPECT_EQ(mainWindow.idleStartTime, 500u);

    // Past the delay the cursor is hidden; a move shows it again, each once.
    g_FrameTime = 500 + g_CursorAutoHideDelay + 1;
    g_KeyStates[0] = 2;
    host.calls.clear();
    DispatchInputEdges();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"ShowCursor 0"}));
    EXPECT_EQ(g_CursorVisible, 0);
    g_KeyStates[7] = 1;  // the mouse moved
    host.calls.clear();
    DispatchInputEdges();
    EXPECT_EQ(mainWindow.cursorIdle, 0);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"ShowCursor 1"}));
    // Puts back the key states and the menu strip flag changed here, so later tests start without
    // them.
    g_KeyStates[0] = 0;
    g_KeyStates[7] = 0;
    g_MenuStripShown = 1;
}

}  // namespace
}  // namespace vmtest
