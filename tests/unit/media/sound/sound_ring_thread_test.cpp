// The sound request ring with both of its ends running: the script side posts and waits while
// the sound thread ticks on a thread of its own. Also built alone for the ThreadSanitizer run.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "hang_guard.h"
#include "tests/unit/media/sound/sound_fixture.h"

namespace soundtest {
namespace {

class SoundRingThreadTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        g_Host = &clock_;  // real time: both ends sleep between their turns
    }
    HeadlessHost clock_;
};

TEST_F(SoundRingThreadTest, TheSoundThreadTakesEveryRequestInOrderAndEndsOnQuit) {
    HangGuard guard("a script waited for a request the sound thread never took");
    NamedNode* node = AddNode(s0, "a");
    HostThread* thread = g_Host->StartThread(SoundThreadMain, nullptr, -1);
    ASSERT_NE(thread, nullptr);
    constexpr int kRequests = 3000;
    int32_t last = -1;
    for (int i = 0; i < kRequests; ++i) {
        last = Post(node, kSoundSetVolume, i % 257);
        ASSERT_GE(last, 0) << i;
        // A command that waits, now and then: the ring never fills.
        if (i % 50 == 49) {
            ASSERT_TRUE(WaitSoundRequest(last)) << i;
        }
    }
    ASSERT_TRUE(WaitSoundRequest(last));
    {
        std::lock_guard<std::recursive_mutex> lock(g_EngineLock);
        EXPECT_EQ(SoundOf(node)->volume, (kRequests - 1) % 257) << "a request ran out of order";
    }
    g_QuitRequested = 1;
    g_Host->JoinThreads(&thread, 1);
    std::lock_guard<std::recursive_mutex> lock(g_EngineLock);
    EXPECT_EQ(g_SoundThreadDone, 1);
}

// A tick lets go of the engine lock while it decodes and writes a half, so a script command
// waits only for the tick's bookkeeping; a command that reads the record being decoded waits
// until that record is done.
TEST_F(SoundRingThreadTest, DecodingLeavesTheEngineLockToTheScriptButNotTheRecord) {
    HangGuard guard("a script waited for the engine lock through a decode");
    const uint32_t rate = 22050;
    NamedNode* a = Loaded(EncodeOgg(Sweep(rate * 3, rate), 2, rate), kSoundFormatOgg, nullptr, "a");
    NamedNode* b = Loaded(EncodeOgg(Sweep(rate * 3, rate), 1, rate), kSoundFormatOgg, nullptr, "b");
    Post(a, kSoundPlay);
    Post(b, kSoundPlay);
    std::atomic<int> halves{0}, lockFree{0}, busy{0};
    // The record whose half is being decoded and written, while it is.
    std::atomic<const SoundRecord*> decoding{nullptr};
    std::atomic<bool> readerAsking{false}, sawInside{false};
    std::thread reader;
    device.onLock = [&] {
        ++halves;
        // This thread set the flag: its own read needs no lock.
        decoding = SoundOf(a)->busy ? SoundOf(a) : SoundOf(b);
        // Another thread takes the lock, as a script command would, while the half is written.
        // The reader may hold it for a moment (its check of the record, or its read once in):
        // only a lock still held once the reader has let go, or held for seconds, is the tick's.
        std::thread probe([&] {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            for (;;) {
                const bool readerMayHoldIt = readerAsking.load();
                if (g_EngineLock.try_lock()) break;
                if (!readerMayHoldIt || std::chrono::steady_clock::now() > limit) return;
                std::this_thread::yield();
            }
            ++lockFree;
            if (SoundOf(a)->busy != SoundOf(b)->busy) ++busy;
            g_EngineLock.unlock();
        });
        probe.join();
        if (halves == 1) {
            // A status read of the record being decoded waits for the decode to end. The reader
            // asks while this half is written; the pause lets it reach the record's wait.
            reader = std::thread([&] {
                readerAsking = true;
                {
                    SoundRecordLock lock(SoundOf(a));
                    if (decoding.load() == SoundOf(a)) sawInside = true;
                }
                readerAsking = false;
            });
            while (!readerAsking) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        decoding = nullptr;
    };
    EXPECT_EQ(RunSoundTick(), 0);
    reader.join();
    device.onLock = nullptr;
    EXPECT_EQ(halves, 4);  // the play's half and the other one, of each sound
    EXPECT_EQ(lockFree, 4) << "the engine lock was held while a half was decoded and written";
    EXPECT_EQ(busy, 4) << "exactly the record being decoded is busy";
    EXPECT_FALSE(sawInside) << "a record was read while it was being decoded";
    EXPECT_FALSE(SoundOf(a)->busy || SoundOf(b)->busy);
    EXPECT_EQ(SoundOf(a)->state.load(), kSoundSteady);
}

}  // namespace
}  // namespace soundtest
