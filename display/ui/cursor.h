// The one way the mouse cursor is shown or hidden, its auto-hide, and the input switches.
#pragma once

#include <atomic>
#include <cstdint>

// The engine's view of the system cursor, and the change waiting to be made to it: the frame
// step and the main thread's modal boxes both ask for changes.
extern std::atomic<uint8_t> g_CursorVisible;
extern std::atomic<uint8_t> g_CursorShowRequest;  // 1 show, 2 hide, 0 none
extern uint8_t g_CursorAutoHide;
extern uint32_t g_CursorAutoHideDelay;
extern uint8_t g_KeyInputEnabled;
extern uint8_t g_MouseInputEnabled;

// Sets the engine's view of the cursor and asks for the change, when the view was otherwise. A
// change asked for and not made yet is taken back instead, so that the system's display count
// stays balanced (a hide and a show within one frame leave the count as it was).
void RequestCursorShown(bool shown);
// Makes the system cursor visible before a modal box: asks for it to be shown when the engine
// had hidden it, and wakes the main window's auto-hide.
void ShowSystemCursorForDialog();
// Carries out the change asked for, once: the cursor's display count belongs to the main thread,
// which makes the change (RunOnMainThread). Not under PresentationLock.
void ApplyCursorVisibilityRequest();
// The cursor the cursor command made from a layer, NULL for none.
extern void* g_CustomCursor;

// Back to a fresh run's cursor: shown, nothing asked, auto-hide on after 2500 ms, keyboard and
// mouse input on, no cursor from a layer (forgotten, not destroyed).
void ResetCursorState();
