#include "display/window/main_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "display/window/window_device.h"
#include "engine/base/host.h"
#include "engine/base/threads.h"

namespace {

enum class CallState { kWaiting, kRunning, kDone, kFailed };

// Lives on its caller's stack until the caller has seen it done or failed.
struct Call {
    MainThreadCall call;
    void* context;
    CallState state;
};

std::mutex g_CallsLock;
std::condition_variable g_CallsChanged;
std::deque<Call*> g_Waiting;  // under g_CallsLock, oldest first
bool g_CallsClosed;

void FailWaitingCalls() {
    for (Call* c : g_Waiting) c->state = CallState::kFailed;
    g_Waiting.clear();
    g_CallsChanged.notify_all();
}

}  // namespace

bool RunOnMainThread(MainThreadCall call, void* context) {
    if (PresentationLockHeld()) {
        g_ThreadRuleBroken("a hand-over to the main thread under PresentationLock");
        return false;
    }
    if (OnMainThread()) {
        call(context);
        return true;
    }
    Call c{call, context, CallState::kWaiting};
    std::unique_lock<std::mutex> lock(g_CallsLock);
    if (g_CallsClosed) return false;
    g_Waiting.push_back(&c);
    // Under the lock: closing cannot come between the wake-up and the wait.
    if (!g_WindowDevice->WakeMainThread()) {
        std::erase(g_Waiting, &c);
        return false;
    }
    g_CallsChanged.wait(lock, [&c] { return c.state == CallState::kDone || c.state == CallState::kFailed; });
    return c.state == CallState::kDone;
}

void RunMainThreadCalls() {
    if (!OnMainThread()) return;
    std::unique_lock<std::mutex> lock(g_CallsLock);
    while (!g_Waiting.empty()) {
        Call* c = g_Waiting.front();
        g_Waiting.pop_front();
        c->state = CallState::kRunning;
        // A call may run a modal loop (a menu, a box), which carries out later calls meanwhile.
        lock.unlock();
        c->call(c->context);
        lock.lock();
        c->state = CallState::kDone;
        g_CallsChanged.notify_all();
    }
}

void SleepInThreadWait(uint32_t ms) {
    // A box opened under the lock would stop the repaints that wait for it.
    if (!PresentationLockHeld()) RunMainThreadCalls();
    if (ms) g_Host->SleepMs(ms);
    else std::this_thread::yield();
}

void CloseMainThreadCalls() {
    std::lock_guard<std::mutex> lock(g_CallsLock);
    g_CallsClosed = true;
    FailWaitingCalls();
}

void OpenMainThreadCalls() {
    std::lock_guard<std::mutex> lock(g_CallsLock);
    g_CallsClosed = false;
}

void ResetMainThreadCalls() {
    std::lock_guard<std::mutex> lock(g_CallsLock);
    g_CallsClosed = false;
    FailWaitingCalls();
}
