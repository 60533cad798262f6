// The hosts' events: as Win32 events behave (auto- or manual-reset), but a waiter spins for a
// moment before it sleeps on the system's object, and a setter calls the system only when a
// waiter sleeps. A hand-off between two threads that are both awake (the render workers' batches
// within a frame) then costs a few cache-line transfers instead of system calls, which take tens
// of microseconds under Wine. Past the spin a waiter sleeps, so an idle thread costs nothing.
#pragma once

#include <atomic>
#include <cstdint>

// How long a waiter stays awake: longer than the gap between two batches of a frame, short
// enough that a worker left waiting at the end of a frame soon sleeps.
constexpr uint64_t kEventSpinMicroseconds = 100;
// How long of that it only pauses before it starts yielding the processor.
constexpr uint64_t kEventPauseMicroseconds = 20;

// System: the sleeping half, made as auto- or manual-reset like the event, initially unset.
//   explicit System(bool manualReset);
//   void Wake();                     sets it
//   void Sleep(uint32_t timeoutMs);  waits until it is set, taking an auto-reset signal, or the
//                                    time is up (UINT32_MAX: never); it may return early
//   static uint64_t NowMicroseconds();
//   static void LetOthersRun();      lets another thread that is ready run on this processor
template <class System>
class SpinEvent {
public:
    SpinEvent(bool manualReset, bool signalled)
        : system(manualReset), manualReset_(manualReset), signalled_(signalled ? 1 : 0) {}

    void Set() {
        // Dekker with Wait: either the waiter sees the signal or this sees the waiter.
        signalled_.store(1, std::memory_order_seq_cst);
        if (sleepers_.load(std::memory_order_seq_cst) != 0) system.Wake();
    }

    // `spinMicroseconds`: how long the waiter stays awake before it sleeps.
    bool Wait(uint32_t timeoutMs, uint64_t spinMicroseconds = kEventSpinMicroseconds) {
        if (Take()) return true;
        if (timeoutMs == 0) return false;
        const bool forever = timeoutMs == UINT32_MAX;
        const uint64_t start = System::NowMicroseconds();
        const uint64_t end = forever ? UINT64_MAX : start + uint64_t{timeoutMs} * 1000;
        const uint64_t spinEnd = start + spinMicroseconds < end ? start + spinMicroseconds : end;
        uint64_t now = start;
        for (uint32_t i = 1;; ++i) {
            if (signalled_.load(std::memory_order_relaxed) && Take()) return true;
            const bool yielding = now - start >= kEventPauseMicroseconds;
            if (yielding || i % 64 == 0) {
                now = System::NowMicroseconds();
                if (now >= spinEnd) break;
            }
            // The thread that will set the event may just have been woken onto this processor:
            // past the first moments the spin gives way to it.
            if (yielding) System::LetOthersRun();
            else Pause();
        }
        for (;;) {
            uint32_t sleepMs = UINT32_MAX;
            if (!forever) {
                now = System::NowMicroseconds();
                if (now >= end) return Take();
                sleepMs = static_cast<uint32_t>((end - now + 999) / 1000);
            }
            sleepers_.fetch_add(1, std::memory_order_seq_cst);
            // A wake-up meant for an earlier wait may still be pending on the system's object:
            // the loop checks the signal again after every sleep.
            bool taken = Take();
            if (!taken) {
                system.Sleep(sleepMs);
                taken = Take();
            }
            sleepers_.fetch_sub(1, std::memory_order_seq_cst);
            if (taken) return true;
        }
    }

    System system;

private:
    bool Take() {
        if (manualReset_) return signalled_.load(std::memory_order_seq_cst) != 0;
        return signalled_.exchange(0, std::memory_order_seq_cst) != 0;
    }
    static void Pause() {
#if defined(__i386__) || defined(__x86_64__)
        __builtin_ia32_pause();
#endif
    }

    const bool manualReset_;
    std::atomic<uint8_t> signalled_;
    std::atomic<uint32_t> sleepers_{0};
};
