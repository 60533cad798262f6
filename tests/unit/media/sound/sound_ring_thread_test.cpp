// The sound request ring with both of its ends running: the script side posts and waits while
// the sound thread ticks on a thread of its own. Also built alone for the ThreadSanitizer run.
#include <gtest/gtest.h>

#include <mutex>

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

}  // namespace
}  // namespace soundtest
