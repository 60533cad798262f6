#include "engine/base/threads.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/base/trace.h"

namespace {

// Static initialisation runs on the thread that starts the program, before WinMain or main.
const std::thread::id kMainThread = std::this_thread::get_id();

std::recursive_mutex& PresentationMutex() {
    static std::recursive_mutex m;
    return m;
}
thread_local int t_PresentationDepth;
std::atomic<std::thread::id> g_PresentationHolder;  // none while nobody holds it
std::atomic<int> g_PresentationWaiters;
// The work this thread asked for under the lock (NULL while there is none), and whether it is
// running it. A pointer, not a thread_local object: MinGW's thread-local destructors hang the
// process's exit once a thread that registered one has ended.
thread_local std::deque<std::function<void()>>* t_AfterLock;
thread_local bool t_RunningAfterLock;

void RunWorkAfterLock() {
    // A box that runs a modal loop repaints, which takes and lets go of the lock again: the work
    // asked meanwhile waits for this loop instead of opening a box inside the box.
    t_RunningAfterLock = true;
    while (!t_AfterLock->empty()) {
        std::function<void()> work = std::move(t_AfterLock->front());
        t_AfterLock->pop_front();
        work();
    }
    delete t_AfterLock;
    t_AfterLock = nullptr;
    t_RunningAfterLock = false;
}

void ThreadRuleBroken(const char* rule) {
    if (kCheckThreadRule) {
        std::fprintf(stderr, "thread rule broken: %s\n", rule);
        std::abort();
    }
    Trace("thread rule broken: %s", rule);
}

}  // namespace

void (*g_ThreadRuleBroken)(const char* rule) = ThreadRuleBroken;

bool OnMainThread() { return std::this_thread::get_id() == kMainThread; }

PresentationLock::PresentationLock() {
    std::recursive_mutex& m = PresentationMutex();
    if (!m.try_lock()) {
        ++g_PresentationWaiters;
        m.lock();
        --g_PresentationWaiters;
    }
    if (t_PresentationDepth++ == 0) g_PresentationHolder = std::this_thread::get_id();
}

PresentationLock::~PresentationLock() {
    if (--t_PresentationDepth == 0) g_PresentationHolder = std::thread::id{};
    PresentationMutex().unlock();
    if (t_PresentationDepth == 0 && !t_RunningAfterLock && t_AfterLock) RunWorkAfterLock();
}

bool PresentationLockHeld() { return t_PresentationDepth > 0; }

bool PresentationLockHeldElsewhere() {
    const std::thread::id holder = g_PresentationHolder;
    return holder != std::thread::id{} && holder != std::this_thread::get_id();
}

int PresentationLockWaiters() { return g_PresentationWaiters; }

void RunOutsidePresentationLock(std::function<void()> work) {
    if (!PresentationLockHeld()) {
        work();
        return;
    }
    if (!t_AfterLock) t_AfterLock = new std::deque<std::function<void()>>;
    t_AfterLock->push_back(std::move(work));
}
