// The engine's four top-level windows: their records and the main window's creation.
#pragma once

#include <cstdint>

#include "engine/base/threads.h"

struct NamedNode;

// BITMAPINFO (header and one colour entry) in the system's layout, for GDI presentation.
struct WindowBitmapInfo {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
    uint8_t colour[4];
};
static_assert(sizeof(WindowBitmapInfo) == 44);

// What the system close command does to a window.
enum WindowCloseMode : int8_t {
    kCloseRefused = 0,
    kCloseConfirm = 1,
    kCloseQuit = 2,
    kCloseWindowOnly = 3,
};

constexpr int kWindowCount = 4;
constexpr int kWindowTitleSize = 263;

struct WindowRecord {
    int32_t index;
    int32_t x, y;
    int32_t width, height;  // drawing size
    int32_t alpha;
    int8_t shown;
    uint8_t classRegistered;
    int8_t closeMode;
    uint8_t canMaximise;
    uint8_t canMinimise;
    char title[kWindowTitleSize];
    NamedNode* rootLayer;
    char menuPath[256];
    uint8_t shownOnce;
    void* hwnd;
    // Written by the window procedure and the input poll on the main thread; read by the frame
    // step and the sound thread.
    SharedValue<uint8_t> active;
    // The cursor in drawing coordinates as the frame's input snapshot gave it (TakeInputSnapshot).
    int32_t cursorX, cursorY;
    uint8_t cursorOutside;
    uint8_t moveShowsCursor, clickShowsCursor, wheelShowsCursor;
    SharedValue<uint8_t> cursorIdle;  // also cleared by a modal box on the main thread
    uint32_t idleStartTime;
    WindowBitmapInfo bitmapInfo;
};

extern WindowRecord* g_WindowRecords[kWindowCount];  // entry 0: the main window
extern int32_t g_WindowSlots[kWindowCount];          // 1 open, -1 never made or closed
extern uint8_t g_WindowResizable;
extern uint8_t g_MainWindowFramed;
// The main window's frame size before the window command changed its sizing border, and the mark
// that it did; the size handler keeps the client area in place by them.
extern int32_t g_SavedFrameWidth, g_SavedFrameHeight;
extern uint8_t g_FrameStyleChanged;
extern int32_t g_MainWindowMonitor;  // the monitor that holds the main window

int32_t CreateWindowRecords();
void InitWindowRecord(WindowRecord* record, int32_t index);
int32_t PrepareWindowRecord(WindowRecord* record, const char* title);
// Copies a title into the record, cut between characters to what the record holds.
void CopyWindowTitle(WindowRecord* record, const char* title);
void InitWindowBitmapHeader(WindowRecord* record);
// The non-client size of the window's current style.
void GetWindowFrameSize(void* window, int32_t* width, int32_t* height);
// Flashes the window's taskbar button `count` times, `timeout` ms apart (0: the system's rate);
// -1 when the system has no FlashWindowEx.
int32_t FlashEngineWindow(void* window, uint32_t timeout, uint32_t count);
// 1 when the mode changed, 0 when it already was as asked (on: 1 full screen, else windowed).
int32_t SetFullscreenMode(uint8_t on);
// 1 when the window was made, 0 when not; `instance` is the program's module handle. Made on the
// main thread, which pumps the window's messages, whichever thread asks.
int32_t CreateEngineWindow(WindowRecord* record, void* instance, int32_t showCommand, const char* className,
                           const char* title);
// Posts the main window the message on which its procedure carries out the calls waiting for the
// main thread; false when there is no main window (Win32 window device).
bool WakeMainWindow();

// The main window's way to its first picture: each step is traced the first time of a run it is
// reached ("main window: made at T ms, handle 0x20062": the handle as the end-to-end driver prints
// it), so that the trace of a run whose window never showed says how far it got. Any thread.
enum class MainWindowStep : uint8_t {
    kMade,        // the system made it
    kShowAsked,   // the call that shows it
    kVisible,     // its procedure saw it shown
    kFirstFrame,  // the frame step first presented a frame to it
};
void TraceMainWindowStep(MainWindowStep step, const void* window);
// Forgets the steps traced: a fresh run's (part of the windows' reset).
void ResetMainWindowSteps();
// Shows the window of `record` (main thread).
void ShowEngineWindow(const WindowRecord* record);
