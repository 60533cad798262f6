// The hosts' events (engine/base/spin_event.h) through the headless host: Win32 event rules, and
// hand-offs that cross from spinning to sleeping without losing or inventing a signal.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "engine/base/headless/headless_host.h"
#include "engine/base/spin_event.h"
#include "hang_guard.h"

namespace {

Host& TheHost() { return DefaultHeadlessHost(); }

// Sleeps long enough that a thread waiting meanwhile has given up spinning.
void PastTheSpin() { std::this_thread::sleep_for(std::chrono::microseconds(kEventSpinMicroseconds * 20)); }

struct EventRuleCase {
    bool manualReset, signalled;
    bool setFirst;
    bool expected[2];  // two zero waits in a row
};

TEST(HostEvents, ZeroWaitsFollowTheResetRule) {
    const EventRuleCase cases[] = {
        {false, false, false, {false, false}}, {false, true, false, {true, false}}, {false, false, true, {true, false}},
        {true, false, false, {false, false}},  {true, true, false, {true, true}},   {true, false, true, {true, true}},
    };
    for (const EventRuleCase& c : cases) {
        HostEvent* e = TheHost().MakeEvent(c.manualReset, c.signalled);
        if (c.setFirst) {
            TheHost().SetEvent(e);
            TheHost().SetEvent(e);  // an auto-reset event does not count its sets
        }
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(TheHost().WaitEvent(e, 0), c.expected[i])
                << "manual " << c.manualReset << " signalled " << c.signalled << " set " << c.setFirst << " wait " << i;
        TheHost().CloseEvent(e);
    }
}

TEST(HostEvents, TimedWaitOnAnUnsetEventGivesUp) {
    HostEvent* e = TheHost().MakeEvent(false, false);
    EXPECT_FALSE(TheHost().WaitEvent(e, 3));
    TheHost().SetEvent(e);  // a set after the time-out is kept for the next wait
    EXPECT_TRUE(TheHost().WaitEvent(e, 3));
    TheHost().CloseEvent(e);
}

// Sets reach waiters that sleep: one for an auto-reset event, all for a manual-reset one.
TEST(HostEvents, SetWakesSleepingWaiters) {
    HangGuard guard("a set did not wake a sleeping waiter");
    for (const bool manual : {false, true}) {
        HostEvent* e = TheHost().MakeEvent(manual, false);
        const int waiters = manual ? 3 : 1;
        std::atomic<int> woken{0}, waiting{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < waiters; ++i)
            threads.emplace_back([&] {
                ++waiting;
                if (TheHost().WaitEvent(e, UINT32_MAX)) ++woken;
            });
        // Counted from when every waiter is there: a thread that starts late would still spin.
        while (waiting < waiters) std::this_thread::yield();
        PastTheSpin();
        EXPECT_EQ(woken.load(), 0);
        TheHost().SetEvent(e);
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(woken.load(), waiters) << "manual " << manual;
        TheHost().CloseEvent(e);
    }
}

// Two threads hand a token back and forth through a pair of auto-reset events, sometimes at once
// (the waiter still spins) and sometimes after a pause (it sleeps, and a set must wake it). A lost
// set hangs; a wait that returns without its set sees the token not yet passed.
TEST(HostEvents, PingPongNeitherLosesNorInventsASignal) {
    HangGuard guard("a set was lost between spinning and sleeping");
    HostEvent* ping = TheHost().MakeEvent(false, false);
    HostEvent* pong = TheHost().MakeEvent(false, false);
    constexpr int kRounds = 3000;
    std::atomic<int> token{0};
    std::atomic<int> faults{0};
    std::thread other([&] {
        std::mt19937 random(2);
        for (int i = 0; i < kRounds; ++i) {
            TheHost().WaitEvent(ping, UINT32_MAX);
            if (token.load() != 2 * i + 1) ++faults;
            if (random() % 50 == 0) PastTheSpin();
            token.store(2 * i + 2);
            TheHost().SetEvent(pong);
        }
    });
    std::mt19937 random(1);
    for (int i = 0; i < kRounds; ++i) {
        if (random() % 50 == 0) PastTheSpin();
        token.store(2 * i + 1);
        TheHost().SetEvent(ping);
        TheHost().WaitEvent(pong, UINT32_MAX);
        if (token.load() != 2 * i + 2) ++faults;
    }
    other.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_FALSE(TheHost().WaitEvent(ping, 0));
    EXPECT_FALSE(TheHost().WaitEvent(pong, 0));
    TheHost().CloseEvent(ping);
    TheHost().CloseEvent(pong);
}

}  // namespace
