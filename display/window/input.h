// Input state that the window procedure and the per-frame input poll record for the engine.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int kInputIds = 1024;  // ids below 256: keyboard and mouse; above: joystick inputs

extern int64_t g_KeyStates[kInputIds];
extern int64_t g_KeyPressCounts[kInputIds];
extern uint8_t g_KeyHeldFlags[kInputIds];  // 2 while the input is down, 0 while up

// Written by the window procedure on the main thread and read by the frame step, which in
// frame-thread mode runs on a thread of its own: each is one atomic value.
extern std::atomic<int32_t> g_MouseButtonDown;  // last button pressed: 1 left, 2 right, 4 middle
extern std::atomic<int32_t> g_LastKeyDown;      // virtual-key code of the last key pressed
extern std::atomic<int64_t> g_MenuCommand;
extern std::atomic<uint8_t> g_MinimiseRequest;
extern std::atomic<uint8_t> g_MaximiseRequest;
extern std::atomic<uint8_t> g_CloseRequest;
extern std::atomic<uint8_t> g_CaptionDoubleClick;

// The frame step's input: the main thread's poll (PollInput) reaches it as one snapshot a frame
// (TakeInputSnapshot), so that nothing here changes while a frame reads it.
extern uint8_t KeyboardStateBuffer[kInputIds];  // bit 7: down
extern int32_t g_ActiveWindowIndex;             // -1 when no engine window is active
// The files of the last drop taken (system variables 14 and 15); scripts may lower the count.
extern uint32_t g_DroppedFileCount;
extern char** g_DroppedFiles;

// The cursor position in engine window `index` (0 to 3), in its drawing coordinates, as the
// frame's snapshot gave it; 0 for a window that does not exist.
int32_t GetWindowCursorX(int32_t index);
int32_t GetWindowCursorY(int32_t index);

// Taken and cleared once per frame by the frame step.
extern std::atomic<uint8_t> g_MouseMoved;
extern std::atomic<int16_t> g_WheelDelta;
// Window number + 1 of a click on the drag layer; g_HitTestPoint is written before it.
extern std::atomic<uint8_t> g_HitTestWindow;
extern std::atomic<uint32_t> g_HitTestPoint;
extern std::atomic<uint8_t> g_CloseConfirmOpen;

// Main thread, once per main-loop turn: reads the keyboard state of the active window and the
// cursor in every window's drawing, and posts them for the frame step. A window that is
// minimised loses its activation here.
void PollInput();
// Frame step, once a frame: takes the last poll into the frame's input (the keyboard buffer, the
// active window, the records' cursor fields), the last drop into the dropped-file list and the
// last left click into the drag-mask test. Before the first poll of a run the frame's input
// stays as it is.
void TakeInputSnapshot();
