#include "engine/base/threads.h"

#include <cstdio>
#include <cstdlib>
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
    PresentationMutex().lock();
    ++t_PresentationDepth;
}

PresentationLock::~PresentationLock() {
    --t_PresentationDepth;
    PresentationMutex().unlock();
}

bool PresentationLockHeld() { return t_PresentationDepth > 0; }
