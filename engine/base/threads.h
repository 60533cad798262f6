// The engine's thread rule (HACKING.md "Threads"): which thread is the main one, the lock that
// keeps presentation apart from whatever changes what is presented, and what a broken rule does.
// Every part reads it, so it sits below them all. The hand-over of a call to the main thread is
// the window part's (display/window/main_thread.h).
#pragma once

#include <atomic>
#include <functional>

// True on the thread that started the program: it made the windows and pumps their messages.
bool OnMainThread();

// Held by whoever runs a render-worker batch, presents a window, replaces, resizes or frees a
// picture that a window presents (its root group), or changes the drawing sizes and the scaled
// frame buffer: in frame-thread mode the window procedure repaints and resizes on the main thread
// while the frame thread draws. The same thread may take it again. Never held across a hand-over
// to the main thread.
class PresentationLock {
public:
    PresentationLock();
    ~PresentationLock();
    PresentationLock(const PresentationLock&) = delete;
    PresentationLock& operator=(const PresentationLock&) = delete;
};
// True when the calling thread holds PresentationLock.
bool PresentationLockHeld();
// True when a thread other than the caller holds it: the headless devices check the rule with it.
bool PresentationLockHeldElsewhere();
// How many threads wait for it now, for the threaded tests: a thread that holds it can tell when
// another has come to wait.
int PresentationLockWaiters();
// Runs `work` now, or, when the calling thread holds PresentationLock, on that thread as soon as
// it lets go of its outermost hold, in the order asked. For what may never run under the lock: a
// modal box or dialog, a hand-over to the main thread. Work asked while such work runs waits
// until it has ended.
void RunOutsidePresentationLock(std::function<void()> work);

// Checked builds (debug: the native tests, the ThreadSanitizer run) test the rule where it is
// cheap to break by mistake.
#if !defined(NDEBUG)
constexpr bool kCheckThreadRule = true;
#else
constexpr bool kCheckThreadRule = false;
#endif

// Called with the rule's text when code breaks it. The default stops a checked build at once
// (the fault shows where it is made) and only traces in others, whose callers refuse the act.
// Tests may install their own.
extern void (*g_ThreadRuleBroken)(const char* rule);

// One value that one thread writes and others read, each access one atomic step. Unlike
// std::atomic it copies (the source read once), so that a record holding one stays a record.
template <class T>
class SharedValue {
public:
    SharedValue(T v = T{}) : value_(v) {}
    SharedValue(const SharedValue& other) : value_(other.load()) {}
    SharedValue& operator=(const SharedValue& other) {
        store(other.load());
        return *this;
    }
    SharedValue& operator=(T v) {
        store(v);
        return *this;
    }
    operator T() const { return load(); }
    T load(std::memory_order order = std::memory_order_seq_cst) const { return value_.load(order); }
    void store(T v, std::memory_order order = std::memory_order_seq_cst) { value_.store(v, order); }

private:
    std::atomic<T> value_;
};
