// The sound request ring with both of its ends running: the script side posts and waits while
// the sound thread ticks on a thread of its own. Also built alone for the ThreadSanitizer run.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "display/window/headless/window_device_headless.h"
#include "display/window/window_input.h"
#include "hang_guard.h"
#include "program/shutdown.h"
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


// A sound file that cannot be played makes the sound thread report through a box, which it hands
// to the main thread and waits for. The main thread may be waiting for the sound thread at that
// moment (a command waiting for its load or a release, a read of a record being loaded): each of
// these waits carries the box out, and the run ends. Shutdown closes the hand-overs before it
// waits, so that its wait has none to carry out: the sound thread shows its box itself.
class SoundFilesHost : public HeadlessHost {
public:
    FILE* OpenFile(const char* path, const char* mode) override {
        const auto it = files.find(path);
        if (it == files.end()) return HeadlessHost::OpenFile(path, mode);
        // Found by the lookup, gone when the load opens it.
        if (it->first == vanishing && vanishingOpens.fetch_add(1) > 0) return nullptr;
        return fmemopen(it->second.data(), it->second.size(), "rb");
    }
    std::map<std::string, Bytes> files;  // set before the sound thread starts
    std::string vanishing;
    std::atomic<int> vanishingOpens{0};
};

class SoundBoxWaitTest;
struct BoxWait {
    const char* what;
    // What the script side posts and how the main thread then waits for the sound thread.
    void (*wait)(SoundBoxWaitTest& t);
    const char* soundCode;  // the number the sound error's box gives
    size_t dialogs;         // error dialogs before that box
    bool mainThreadGoing;   // shutdown: the sound thread shows its box itself
};

void PrintTo(const BoxWait& c, std::ostream* out) { *out << c.what; }

class SoundBoxWaitTest : public SoundTest, public testing::WithParamInterface<BoxWait> {
public:
    // Linked under the lock, as a command does: the sound thread walks the tree.
    NamedNode* WavNode(const char* name) {
        std::lock_guard<std::recursive_mutex> lock(g_EngineLock);
        NamedNode* node = AddNode(s0, name);
        SoundOf(node)->format = kSoundFormatWav;
        return node;
    }
    // The sound thread has asked the main thread for its box.
    void WaitForTheHandOver() {
        while (DefaultHeadlessWindowDevice().wakes.load() == 0) std::this_thread::yield();
    }
    bool SoundThreadDone() {
        std::lock_guard<std::recursive_mutex> lock(g_EngineLock);
        return g_SoundThreadDone == 1;
    }

    SoundFilesHost files;

protected:
    void SetUp() override {
        SoundTest::SetUp();
        g_Host = &files;
        ResetWindowInputState();
        DefaultHeadlessWindowDevice().wakes = 0;
        Bytes noFormat = MakeWav(Noise(4410, 2));
        std::memcpy(noFormat.data() + 12, "junk", 4);
        WavLayout still;
        still.rate = 0;
        files.files = {{"nofmt.wav", noFormat}, {"rate0.wav", MakeWav(Noise(4410, 2), still)},
                       {"tone.wav", MakeWav(Noise(4410, 2))}, {"gone.wav", MakeWav(Noise(4410, 2))}};
        files.vanishing = "gone.wav";
        g_SoundThread = g_Host->StartThread(SoundThreadMain, nullptr, -1);
        ASSERT_NE(g_SoundThread, nullptr);
    }
    void TearDown() override {
        if (g_SoundThread) g_Host->JoinThreads(&g_SoundThread, 1);
        g_SoundThread = nullptr;
        ResetWindowInputState();
        ResetErrorState();
        SoundTest::TearDown();
    }
};

const BoxWait kBoxWaits[] = {
    {"a command waiting for its load",
     [](SoundBoxWaitTest& t) {
         EXPECT_FALSE(WaitSoundRequest(PostSoundRequest(t.WavNode("a"), kSoundLoad, 0, "nofmt.wav")));
     },
     "10060", 0, false},
    {"a command waiting for a release",
     [](SoundBoxWaitTest& t) {
         NamedNode* playing = t.WavNode("b");
         ASSERT_TRUE(WaitSoundRequest(PostSoundRequest(playing, kSoundLoad, 0, "tone.wav")));
         ASSERT_TRUE(WaitSoundRequest(PostSoundRequest(playing, kSoundPlay, 0)));
         // Queued behind a load that fails: the release never comes.
         PostSoundRequest(t.WavNode("a"), kSoundLoad, 0, "rate0.wav");
         PostSoundRequest(playing, kSoundRelease, 0);
         EXPECT_FALSE(WaitSoundState(SoundOf(playing), kSoundIdle));
     },
     "10200", 0, false},
    {"a read of a record whose file is being loaded",
     [](SoundBoxWaitTest& t) {
         NamedNode* node = t.WavNode("a");
         PostSoundRequest(node, kSoundLoad, 0, "gone.wav");
         // The load's report (the file went away) waits for the main thread with the record busy.
         t.WaitForTheHandOver();
         SoundRecordLock lock(SoundOf(node));
     },
     "1020", 1, false},
    {"shutdown, which closes the hand-overs before it waits",
     [](SoundBoxWaitTest& t) {
         PostSoundRequest(t.WavNode("a"), kSoundLoad, 0, "nofmt.wav");
         t.WaitForTheHandOver();
         ShutdownEngine();
     },
     "10060", 0, true},
};

TEST_P(SoundBoxWaitTest, ASoundErrorsBoxIsShownWhileTheMainThreadWaitsForTheSoundThreadAndTheRunEnds) {
    const BoxWait& c = GetParam();
    HangGuard guard(c.what);
    c.wait(*this);
    // The main loop's part: the run ends once the box has been answered.
    while (!SoundThreadDone()) {
        DefaultHeadlessWindowDevice().PumpMessages();
        std::this_thread::yield();
    }
    EXPECT_EQ(g_QuitRequested.load(), 1);
    std::lock_guard<std::mutex> record(files.recordLock);
    EXPECT_EQ(files.errorDialogs.size(), c.dialogs);
    ASSERT_EQ(files.boxes.size(), 1u);
    EXPECT_NE(files.boxes[0].text.find(c.soundCode), std::string::npos) << files.boxes[0].text;
    EXPECT_EQ(files.boxes[0].caption, "DEBUG Message");
    EXPECT_EQ(files.offMainThread, c.mainThreadGoing ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Waits, SoundBoxWaitTest, testing::ValuesIn(kBoxWaits),
                         [](const testing::TestParamInfo<BoxWait>& info) {
                             // "a command waiting" -> "ACommandWaiting"
                             std::string name;
                             bool wordStart = true;
                             for (const char* p = info.param.what; *p; ++p) {
                                 const auto c = static_cast<unsigned char>(*p);
                                 if (std::isalnum(c)) name += static_cast<char>(wordStart ? std::toupper(c) : c);
                                 wordStart = c == ' ';
                             }
                             return name;
                         });

}  // namespace
}  // namespace soundtest
