/*
 * Runs one engine frame per call and paces those calls to the frame rate. StepFrame takes the
 * input snapshot, and DispatchInputEdges turns the state bits and the wheel, movement and
 * caption-drag values left by the window procedure into edge handler calls. Script threads then
 * run until none asks for another pass, dirty windows are composed under the presentation lock,
 * WaitForNextFrame sleeps out the period, and the same windows are presented. The wait's lateness
 * decides, through g_SkipDrawNextFrame, whether the next frame skips drawing. The pacing state is
 * global: CmdSetFrameRate sets it and ResetFrameStepState returns it to its start.
 */
#include "program/frame_step.h"

#include "display/pixels/render_workers.h"
#include "display/present/direct3d.h"
#include "display/present/present.h"
#include "display/ui/cursor.h"
#include "display/ui/menus.h"
#include "display/window/engine_window.h"
#include "display/window/input.h"
#include "display/window/key_states.h"
#include "display/window/main_thread.h"
#include "display/window/screen.h"
#include "display/window/window_device.h"
#include "engine/base/host.h"
#include "engine/base/named_tree.h"
#include "engine/script/command_args.h"
#include "engine/script/command_ids.h"
#include "engine/script/vm.h"
#include "layers/compose/composition.h"
#include "media/movie/movie.h"
#include "program/engine_tables.h"
#include "program/startup.h"
#include "program/user_settings.h"

// Frames per second that WaitForNextFrame divides into; SetFrameRate keeps it at least 1, so the
// division never sees 0.
uint32_t g_FramesPerSecond = 60;
// Only bit 0 is tested: when it is set, a frame that ends three periods or more behind skips its
// next drawing.
uint32_t g_FrameSkipAllowed = 1;
// Host time in milliseconds at which the current frame period began; each wait measures its
// lateness from here.
uint32_t g_NextFrameTime;
// The time of this frame, set by each wait; the cursor auto-hide delay is measured against it.
uint32_t g_FrameTime;
// After each wait the high bits hold the whole milliseconds of that period, and only the low 16
// bits carry on to the next.
uint32_t g_FramePeriodFraction;
uint8_t g_SkipDrawThisFrame;
uint8_t g_SkipDrawNextFrame;
uint8_t g_FirstFrameDone;

// Each entry indexes KeyboardStateBuffer and the edge handlers; id 0 is dispatched after them from
// their combined result.
const uint8_t PolledKeyList[kPolledKeyCount] = {
    8,   9,   13,  16,  17,  18,  19,  27,                                          //
    32,  33,  34,  35,  36,  37,  38,  39,  40,                                     //
    44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,            //
    65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  //
    81,  82,  83,  84,  85,  86,  87,  88,  89,  90,                                //
    96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, //
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, //
    128, 129, 130, 131, 132, 133, 134, 135,                                         //
    144, 145, 160, 161, 162, 163, 164, 165,                                         //
    186, 187, 188, 189, 190, 191, 192, 219, 220, 221, 222, 226,
};

namespace {

// Lateness in milliseconds from which the schedule restarts at the present time.
constexpr int kLateResyncMs = 250;

// Render batches counted at the start of the last frame step: a frame that drew is likely
// followed by one that draws again.
uint64_t g_BatchesAtFrameStart;

// The handler is picked by the held flag left from earlier dispatches plus one when the key is
// down now; a null entry does nothing.
void DispatchEdge(int32_t id, bool down) {
    if (KeyEdgeHandler h = KeyEdgeHandlerTable[g_KeyHeldFlags[id] + (down ? 1 : 0)]) h(id);
}

// Bit 0x80 of a state byte marks the input down.
bool IsDown(int32_t id) { return (KeyboardStateBuffer[id] & 0x80) != 0; }

// The wheel and movement of this frame, each taken once from the window procedure's values.
void DispatchMouse(int16_t wheel, uint8_t moved) {
    // Ids 1 to 7 are the mouse: the wheel sets id 5 when positive or 6 when negative, and id 7
    // mirrors the movement byte. All seven are dispatched below whether or not an active window
    // was found.
    if (g_ActiveWindowIndex >= 0 && g_ActiveWindowIndex < 4 && g_WindowRecords[g_ActiveWindowIndex]) {
        const WindowRecord* active = g_WindowRecords[g_ActiveWindowIndex];
        if (active->cursorOutside && g_FullScreen != 1 && g_MaximisedFullScreen != 1) {
            // A button held since before the cursor left stays held; a new press outside is ignored.
            for (int32_t id : {1, 2, 4, 5, 6, 7})
                if (g_KeyStates[id] <= 0) KeyboardStateBuffer[id] &= 0x7F;
        } else {
            if (wheel > 0) KeyboardStateBuffer[5] |= 0x80;
            else if (wheel < 0) KeyboardStateBuffer[6] |= 0x80;
            KeyboardStateBuffer[7] = moved;
        }
    }
    for (int32_t id = 1; id <= 7; ++id) DispatchEdge(id, IsDown(id));
}

void DispatchKeyboard() {
    bool any = false;
    for (uint8_t key : PolledKeyList) {
        const bool down = IsDown(key);
        any = any || down;
        DispatchEdge(key, down);
    }
    // Id 0 is down while any polled key is down, and up only when none is.
    DispatchEdge(0, any);
}

void UpdateCursorAutoHide(WindowRecord* main) {
    // With auto-hide on, a positive state on id 0 marks the cursor idle and stamps the start of
    // the idle time.
    if (g_CursorAutoHide && !main->cursorIdle && g_KeyStates[0] > 0) {
        main->cursorIdle = 1;
        main->idleStartTime = g_Host->TimeMs();
    }
    if (main->cursorIdle) {
        // With a delay of 3000 and an idle start of 10000, the first frame whose time exceeds
        // 13000 asks for a visible cursor to be hidden.
        if (main->idleStartTime + g_CursorAutoHideDelay < g_FrameTime && g_CursorVisible == 1)
            RequestCursorShown(false);
        if (g_CursorAutoHide) {
            // Any of these wakes the cursor: being outside the window, the menu strip, or
            // movement, a click or the wheel when the window lets that input show the cursor.
            const bool wake = main->cursorOutside || g_MenuStripShown ||
                              (g_KeyStates[7] > 0 && main->moveShowsCursor) ||
                              ((g_KeyStates[1] > 0 || g_KeyStates[2] > 0 || g_KeyStates[4] > 0) &&
                               main->clickShowsCursor) ||
                              ((g_KeyStates[5] > 0 || g_KeyStates[6] > 0) && main->wheelShowsCursor);
            if (wake) {
                main->cursorIdle = 0;
                ShowSystemCursorForDialog();
            }
        }
    }
    ApplyCursorVisibilityRequest();
}

void ShowRequestedPopupMenu() {
    // Taken at once: a request the window procedure makes while this menu is open is the next one.
    const uint8_t set = g_PopupMenuRequest.exchange(0);
    if (!set) return;
    const int32_t x = g_PopupMenuX, y = g_PopupMenuY;
    // A menu is modal on the thread of its owner window.
    RunOnMainThread([set, x, y] {
        void* owner = g_WindowRecords[0] ? g_WindowRecords[0]->hwnd : nullptr;
        // A set number outside the table opens no menu, but the command is still posted.
        void* menu = set < kMenuSetCount ? g_MenuSets[set][0] : nullptr;
        const uint32_t command = g_WindowDevice->TrackPopupMenuAt(menu, x, y, owner, set == kTrayMenuSet);
        // Posted also when nothing was chosen, so that scripts see the menu closed.
        g_WindowDevice->PostMenuCommand(owner, command);
    });
}

}  // namespace

void DispatchInputEdges() {
    // exchange(0) takes and clears each value at once, so wheel and movement that the window
    // procedure adds during this frame are kept for the next.
    const int16_t wheel = g_WheelDelta.exchange(0);
    const uint8_t moved = g_MouseMoved.exchange(0);
    if (g_MouseInputEnabled) DispatchMouse(wheel, moved);
    if (g_KeyInputEnabled) DispatchKeyboard();
    if (WindowRecord* main = g_WindowRecords[0]) UpdateCursorAutoHide(main);
    // A minimised window has lost its activation in the main thread's poll (PollInput).
    UpdateInactivePause();
    // The window procedure stores the window index plus one, so 0 means no caption drag was asked
    // for.
    if (const uint8_t hit = g_HitTestWindow.exchange(0)) {
        const int window = hit - 1;
        if (window < 4 && g_WindowRecords[window]) g_WindowDevice->BeginCaptionDrag(g_WindowRecords[window]->hwnd, g_HitTestPoint);
    }
}

int32_t WaitForNextFrame() {
    // Frame period in 1/65536 ms. At 60 frames, 65536000 / 60 = 1092266, and with the carried
    // fraction the periods run 16, 17, 16, 17 ms, averaging 16.67.
    const uint32_t period16 = static_cast<uint32_t>(65536000 / static_cast<int32_t>(g_FramesPerSecond));
    const uint32_t now = g_Host->TimeMs();
    const uint32_t acc = (g_FramePeriodFraction & 0xFFFF) + period16;
    g_FramePeriodFraction = acc;
    const uint32_t periodMs = acc >> 16;
    // Unsigned: a clock behind g_NextFrameTime wraps to a huge lateness and so resyncs below.
    const uint32_t late = now - g_NextFrameTime;
    // Early: sleep out the rest of the period and move the schedule on by exactly one period, so
    // small sleep errors do not add up.
    if (late < periodMs) {
        g_FrameTime = now;
        g_Host->SleepMs(periodMs - late);
        g_NextFrameTime += periodMs;
        g_FrameTime = g_Host->TimeMs();
        return 0;
    }
    uint32_t over = late - periodMs;
    // Far behind (a long load, a dragged window): start the schedule afresh instead of racing.
    if (over >= kLateResyncMs) over = 0;
    // With a 16 ms period, an overrun of 48 to 249 ms skips the next drawing when allowed; 250 or
    // more was reset to 0 above and skips nothing.
    const int32_t skip = (over >= 3 * periodMs && (g_FrameSkipAllowed & 1)) ? 1 : 0;
    g_FrameTime = g_NextFrameTime = now + over;
    return skip;
}

int32_t StepFrame() {
    // Nothing runs while the close confirmation is open; the frame loop sleeps between these
    // calls.
    if (g_CloseConfirmOpen) return 0;
    if (g_QuitRequested) return 1;
    if (g_DeviceSettleFrames) --g_DeviceSettleFrames;
    // On the frame where the countdown reaches zero, a window that may not be resized loses its
    // sizing border on the main thread.
    if (g_RestoreFrameCountdown && --g_RestoreFrameCountdown == 0 && !g_WindowResizable && g_WindowRecords[0])
        RunOnMainThread([] { g_WindowDevice->RemoveSizingBorder(g_WindowRecords[0]->hwnd); });

    // Composition comes after the script pass: workers woken now are awake for its first batch.
    const uint64_t batches = g_RenderBatchCount.load(std::memory_order_relaxed);
    // Workers are woken only when batches were rendered since the last step, so an idle game
    // leaves them asleep.
    if (batches != g_BatchesAtFrameStart) WakeRenderWorkers();
    g_BatchesAtFrameStart = batches;

    TakeInputSnapshot();
    DispatchInputEdges();

    // Scripts can ask for another pass within the same step; each pass advances g_FrameCounter.
    do {
        g_RunThreadsAgain = 0;
        ++g_FrameCounter;
        RunScriptThreads(g_ThreadRoot);
        if (g_QuitRequested) return 1;
    } while (g_RunThreadsAgain);

    // Decided once, so a frame composed here is also the one presented below.
    const bool draw = !g_SkipDrawThisFrame && !MovieCoversScreen();
    if (draw) {
        PresentationLock lock;
        // A failure to compose any window ends the run.
        for (WindowRecord* record : g_WindowRecords)
            if (ComposeWindowIfDirty(record)) return 1;
    }
    // The main window is shown only after the first frame has been composed, and only if it is
    // marked to be shown.
    if (!g_FirstFrameDone) {
        g_FirstFrameDone = 1;
        if (g_WindowRecords[0] && g_WindowRecords[0]->shown == 1)
            RunOnMainThread([] { ShowEngineWindow(g_WindowRecords[0]); });
    }
    // Presenting follows the wait, so each picture goes out once the frame's period has passed.
    g_SkipDrawNextFrame = static_cast<uint8_t>(WaitForNextFrame());
    UpdateMenuStripVisibility();
    // Outside the lock: the device may have to be made again on the main thread.
    PrepareDirect3DFrame();
    if (draw) {
        PresentationLock lock;
        for (WindowRecord* record : g_WindowRecords)
            if (PresentWindowIfDirty(record)) return 1;
        // Dirty rectangles are cleared only after every window has been presented from them.
        ResetDirtyRects(g_LayerRoot ? g_LayerRoot->firstChild : nullptr);
    }
    // Read here without clearing; ShowRequestedPopupMenu takes and clears it.
    if (g_PopupMenuRequest) ShowRequestedPopupMenu();
    g_SkipDrawThisFrame = g_SkipDrawNextFrame;
    // Nonzero when a script or handler asked to quit during the step.
    return g_QuitRequested;
}

void SetFrameRate(int32_t fps) {
    if (fps >= 1) g_FramesPerSecond = static_cast<uint32_t>(fps);
}

// The next wait measures lateness from now, so the time spent before it is not caught up.
void ResetFramePacingClock() { g_NextFrameTime = g_Host->TimeMs(); }

int32_t CmdSetFrameRate() {
    // Returns -1 when the arguments do not decode. A position of 0 means the argument was not
    // given, so either setting can be changed alone.
    if (DecodeCommandArgs(kCmdFramerate)) return -1;
    if (uint8_t p = g_ArgPosition[kArgFramerateFps]) SetFrameRate(static_cast<int32_t>(g_ArgIntValue[p]));
    if (uint8_t p = g_ArgPosition[kArgFramerateSkip]) g_FrameSkipAllowed = static_cast<uint32_t>(g_ArgIntValue[p]);
    return 0;
}

void ResetFrameStepState() {
    g_FramesPerSecond = 60;
    g_FrameSkipAllowed = 1;
    g_NextFrameTime = 0;
    g_FrameTime = 0;
    g_FramePeriodFraction = 0;
    g_SkipDrawThisFrame = 0;
    g_SkipDrawNextFrame = 0;
    g_FirstFrameDone = 0;
    g_RunThreadsAgain = 0;
    // Taken from the current count, so the first step after a reset wakes workers only for batches
    // rendered since.
    g_BatchesAtFrameStart = g_RenderBatchCount.load(std::memory_order_relaxed);
}
