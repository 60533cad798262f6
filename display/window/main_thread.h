// The hand-over of a call to the main thread. Windows, menus, message boxes, dialogs, the cursor's
// display count, display modes, the Direct3D device's creation, reset and release, ActiveX and
// DirectShow windows all belong to the thread that made the windows and pumps their messages.
// In frame-thread mode the frame step runs elsewhere: what it asks of them goes through here.
//
//   uint32_t chosen = 0;
//   if (!RunOnMainThread([&] { chosen = g_WindowDevice->TrackPopupMenuAt(menu, x, y, owner); })) ...
//
// While the call runs its caller waits, so the call may use what the caller owns (the trees,
// the layer images, the variables), as the caller itself would.
#pragma once

#include <cstdint>
#include <type_traits>

using MainThreadCall = void (*)(void* context);

// Runs call(context) on the main thread and returns once it has run: directly when the caller is
// the main thread; from another thread the main window's procedure carries it out while the
// caller waits. False, and the call does not run, when the caller holds PresentationLock (a
// broken rule: the main thread may be waiting for that lock; checked builds stop), or at once
// when the main thread is shutting down or has no main window to take it.
bool RunOnMainThread(MainThreadCall call, void* context);

// The same for any callable, run once: RunOnMainThread([&] { ... }).
template <class F>
bool RunOnMainThread(F&& f) {
    using Callable = std::remove_reference_t<F>;
    return RunOnMainThread([](void* context) { (*static_cast<Callable*>(context))(); },
                           const_cast<void*>(static_cast<const void*>(&f)));
}

// One turn of a polling wait for another thread, from any thread: on the main thread the calls
// waiting for it run first, since the thread waited for may be waiting on one itself (a box it
// reports through); then a sleep of `ms`, or a yield for 0. Every such wait of the main thread
// that pumps no messages turns here.
void SleepInThreadWait(uint32_t ms);

// --- the main thread's side ---
// Carries out every call waiting for the main thread; the main window's procedure calls it when
// the window device's wake-up arrives. Nothing on another thread.
void RunMainThreadCalls();
// The main thread is going (shutdown has begun, or the main window is destroyed): every call
// waiting fails, and so does every later one until OpenMainThreadCalls.
void CloseMainThreadCalls();
// The main window exists again: hand-overs are taken.
void OpenMainThreadCalls();
// Back to a fresh run's hand-over: open, nothing waiting (part of ResetWindowInputState).
void ResetMainThreadCalls();
