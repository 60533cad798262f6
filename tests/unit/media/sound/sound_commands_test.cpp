// The sound commands in compiled scripts, the request ring, and the waits of a command.
#include <algorithm>
#include <string>
#include <vector>

#include "compiled_vm_fixture.h"
#include "engine/base/errors.h"
#include "engine/base/trace.h"
#include "game_folder.h"
#include "media/movie/flash.h"
#include "tests/unit/media/sound/sound_fixture.h"

namespace soundtest {
namespace {

// Run tags both codes so that the dialogs name them as "<<code>>", which SoundLastCode reads back.
constexpr uint32_t kRingFull = 110200;
constexpr uint32_t kFileOnGroup = 101292;

// Builds a sound tree of its own: an unnamed root holding the group "S0", where script paths such
// as "bgm" land as "S0/bgm". The fake device and soundHost stand in for the player and the host.
class SoundCommandsTest : public vmtest::CompiledVmTest {
protected:
    void SetUp() override {
        CompiledVmTest::SetUp();
        soundHost.now = 100000;
        soundHost.tickOnSleep = true;
        g_Host = &soundHost;
        g_SoundRoot = CreateNamedNode("", 0, false);
        g_SoundRoot->payload = CreateRootSoundRecord();
        // Static, so the base path still points at live storage after SetUp returns; it names the
        // same "S0" group that is added below.
        static char base[256] = "S0";
        g_SoundBasePath = base;
        s0 = SoundTest::AddNode(g_SoundRoot, "S0", true);
        // ResetSoundState clears g_DirectSound and sets g_SoundThreadDone to -1, as
        // AResetRingTakesRequestsFromItsFirstSlotAndTheSoundIsOff shows. The device and the flags
        // after it must therefore be set after the reset.
        ResetSoundState();
        g_DirectSound = &device;
        g_SoundEnabled = 1;
        // At 0 a wait can go on; -1 (never started) or 1 (ended) would end every wait at once.
        g_SoundThreadDone = 0;
        AllocRequestNameBuffers();
        FillSoundCommandTable();
    }
    void TearDown() override {
        // The tree is freed before the reset and the pointer is cleared, so no later code reaches
        // freed nodes.
        SoundTest::FreeTree(g_SoundRoot);
        g_SoundRoot = nullptr;
        ResetSoundState();
        CompiledVmTest::TearDown();
    }
    void Run(const std::string& script, int passes = 1) {
        StartProject({{"main.vks", script}});
        // Set again after StartProject, so the passes report to soundHost, whose errorDialogs the
        // tests and SoundLastCode read.
        g_Host = &soundHost;
        TagCodes({kRingFull, kFileOnGroup, 101140, 100030});
        Passes(passes);
    }
    // Gives 0 with no dialog and 1 when the last dialog holds no "<<". Otherwise it parses the
    // digits after the last "<<": "<<101292>> ..." gives 101292, because stoul stops at '>'.
    uint32_t SoundLastCode() {
        if (soundHost.errorDialogs.empty()) return 0;
        const std::string& text = soundHost.errorDialogs.back();
        size_t at = text.rfind("<<");
        return at == std::string::npos ? 1 : static_cast<uint32_t>(std::stoul(text.substr(at + 2)));
    }
    // Flag 0 finds sound nodes; the tests pass 1 for group paths such as "S0/g".
    static NamedNode* Sound(const char* path) { return FindNodeByPath(g_SoundRoot, path, 0); }

    GameFolder game;
    SoundHost soundHost;
    FakeSoundDevice device;
    NamedNode* s0 = nullptr;
};

TEST_F(SoundCommandsTest, FileAndPlayOnANewPathLoadAndPlayBeforeTheCommandReturns) {
    game.Write("a.wav", MakeWav(Noise(44100, 2)));
    // One pass runs the whole script up to the wait, so every status line sees the sound already
    // loaded and playing.
    Run("global int playing\nglobal int rate\nglobal int half\nglobal str file\nglobal int loaded\n"
        "*SYSTEM_START\n"
        "sound path=\"bgm\" file=\"a.wav\" play=1 volume=128 pan=384\n"
        "soundstatus path=\"bgm\" out=playing playing\n"
        "soundstatus path=\"bgm\" out=rate bytespersec\n"
        "soundstatus path=\"bgm\" out=half halfsize\n"
        "soundstatus path=\"bgm\" out=file file\n"
        "soundstatus path=\"bgm\" out=loaded loaded volume\n"
        "wait frames=99\n");
    EXPECT_EQ(soundHost.errorDialogs.size(), 0u) << (soundHost.errorDialogs.empty() ? "" : soundHost.errorDialogs[0]);
    NamedNode* node = Sound("S0/bgm");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->sortKey, kSoundChannelKey);
    EXPECT_EQ(SoundOf(node)->state, kSoundFadingIn);
    EXPECT_EQ(IntVar(1000), 1);
    EXPECT_EQ(IntVar(1001), 176400);
    EXPECT_EQ(IntVar(1002), 176400);
    EXPECT_EQ(TextVar(1003), "a.wav");
    EXPECT_EQ(IntVar(1004), 1) << "the first of the playing-state ids wins";
    ASSERT_NE(device.Live(), nullptr);
    EXPECT_TRUE(device.Live()->playing);
    // Pan 384 reaches the device as 1204.
    EXPECT_EQ(device.Live()->pans.back(), 1204);
    EXPECT_EQ(SoundOf(node)->fadeTarget, 128);
}

// The status reads of a path with no node overwrite n (5) with 0 and s ("x") with "", rather than
// leaving them as they were.
TEST_F(SoundCommandsTest, MissingNodesAndFilesDoNothing) {
    Run("global int n = 5\nglobal str s = \"x\"\n*SYSTEM_START\n"
        "sound path=\"nothing\" play=1\n"
        "sound path=\"missing\" file=\"nosuch.wav\" play=1\n"
        "soundstatus path=\"nothing\" out=n playing\n"
        "soundstatus path=\"nothing\" out=s file\n"
        "wait frames=99\n");
    EXPECT_EQ(Sound("S0/nothing"), nullptr);
    NamedNode* missing = Sound("S0/missing");
    // So a missing file leaves an idle node and raises no dialog.
    ASSERT_NE(missing, nullptr) << "the node is made before the file is looked for";
    EXPECT_EQ(SoundOf(missing)->state, kSoundIdle);
    EXPECT_EQ(IntVar(1000), 0);
    EXPECT_EQ(TextVar(1001), "");
    EXPECT_TRUE(soundHost.errorDialogs.empty());
}

TEST_F(SoundCommandsTest, AFileOnAGroupPathIsRefused) {
    // The trailing '/' makes "grp/" a group. A file on it is a fatal error with kFileOnGroup.
    Run("*SYSTEM_START\nsound path=\"grp/\" file=\"a.wav\"\nwait frames=99\n");
    EXPECT_EQ(SoundLastCode(), kFileOnGroup);
    EXPECT_EQ(g_QuitRequested, 1);
}

TEST_F(SoundCommandsTest, DeletingAGroupFreesItsWholeSubtree) {
    game.Write("a.wav", MakeWav(Noise(4410, 2)));
    // The run's first pass stops at "wait frames=1", so the checks below see the tree before the
    // delete. The Passes(1) call then runs the delete.
    Run("*SYSTEM_START\n"
        "sound path=\"g/\" volume=200\n"
        "sound path=\"g/a\" file=\"a.wav\" play=1\n"
        "sound path=\"g/h/\" volume=100\n"
        "sound path=\"g/h/b\" file=\"a.wav\" play=1\n"
        "wait frames=1\n"
        "deletesound path=\"g/\"\n"
        "wait frames=99\n",
        1);
    NamedNode* g = FindNodeByPath(g_SoundRoot, "S0/g", 1);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->isGroup);
    EXPECT_EQ(SoundOf(g)->volume, 200);
    ASSERT_NE(FindNodeByPath(g_SoundRoot, "S0/g/h/b", 0), nullptr);
    // Group volumes multiply in steps of 1/256: h's 100 under g's 200 gives 100 * 200 / 256 = 78
    // with integer division.
    EXPECT_EQ(GetEffectiveVolume(FindNodeByPath(g_SoundRoot, "S0/g/h", 1)), 100 * 200 / 256);
    Passes(1);
    EXPECT_TRUE(soundHost.errorDialogs.empty());
    EXPECT_EQ(FindNodeByPath(g_SoundRoot, "S0/g", 1), nullptr);
    EXPECT_EQ(s0->firstChild, nullptr);
    // The delete releases the buffers of both sounds, including the one nested under g/h.
    for (auto& buffer : device.buffers) EXPECT_TRUE(buffer->released);
}

class SoundRingTest : public SoundTest {};

TEST_F(SoundRingTest, TheRingHolds1023RequestsAndRefusesTheNext) {
    NamedNode* node = AddNode(s0, "a");
    // Post returns the slot index, so slots 0 to 1022 are taken in order. The 1024th post gets -1.
    for (int i = 0; i < 1023; ++i) ASSERT_EQ(Post(node, kSoundProbe), i);
    EXPECT_EQ(Post(node, kSoundProbe), -1);
    ASSERT_EQ(host.errorDialogs.size(), 1u);
    EXPECT_EQ(g_QuitRequested, 0) << "a full ring is not fatal";
    // The refused post is not waited for.
    EXPECT_FALSE(WaitSoundRequest(-1));
    // One tick drains every queued request: the reader reaches 1023 and each done flag is 1.
    ASSERT_EQ(RunSoundTick(), 0);
    EXPECT_EQ(g_RequestRead.load(), 1023u);
    for (uint32_t i = 0; i < 1023; ++i) ASSERT_EQ(g_RequestDone[i].load(), 1u);
    // Names longer than an entry's buffer are refused rather than cut.
    EXPECT_EQ(PostSoundRequest(node, kSoundLoad, 0, std::string(300, 'a').c_str()), -1);
}

// After a reset the ring is a fresh run's wherever its reader and writer had got to: 1023
// requests from slot 0, names kept with them; sound is off with no thread or device.
TEST_F(SoundRingTest, AResetRingTakesRequestsFromItsFirstSlotAndTheSoundIsOff) {
    NamedNode* node = AddNode(s0, "a");
    for (int i = 0; i < 1023; ++i) ASSERT_GE(Post(node, kSoundProbe), 0);
    ASSERT_EQ(RunSoundTick(), 0);
    // Three more posts after the drain wrap the writer past the end of the ring. The reset must
    // still restart at slot 0.
    for (int i = 0; i < 3; ++i) ASSERT_GE(Post(node, kSoundProbe), 0);  // the writer wraps round
    g_SoundFocusPaused = 1;

    ResetSoundState();
    EXPECT_EQ(GetSystemIntVariable(4, 0), 0) << "sound off for scripts";
    EXPECT_EQ(g_SoundThreadDone, -1);
    EXPECT_EQ(g_DirectSound, nullptr);
    EXPECT_EQ(g_SoundFocusPaused, 0);
    // The first post after the reset takes slot 0 and keeps its name in g_RequestName[0].
    EXPECT_EQ(PostSoundRequest(node, kSoundLoad, 0, "b.wav"), 0);
    EXPECT_STREQ(g_RequestName[0], "b.wav");
    for (int i = 1; i < 1023; ++i) ASSERT_EQ(Post(node, kSoundProbe), i);
    EXPECT_EQ(Post(node, kSoundProbe), -1);
}

TEST_F(SoundRingTest, RequestsRunInOrderAndAKeptOneHoldsThoseBehindIt) {
    NamedNode* node = Loaded(MakeWav(Noise(44100, 2)), kSoundFormatWav);
    std::strcpy(SoundOf(node)->fileName, "gone.wav");
    // Posted first, so its slot precedes the load. The tick must step over it before reaching the
    // load.
    Post(nullptr, kSoundProbe);  // no node: consumed without effect
    const int32_t load = PostSoundRequest(node, kSoundLoad, 0, "other.wav");
    const int32_t volume = Post(node, kSoundSetVolume, 77);
    ASSERT_EQ(RunSoundTick(), 0);
    // The load found a loaded sound: freed, kept for the next tick, the volume waits behind it.
    EXPECT_EQ(SoundOf(node)->state, kSoundIdle);
    EXPECT_EQ(g_RequestDone[load].load(), 0u);
    EXPECT_EQ(g_RequestDone[volume].load(), 0u);
    // Still 256 because the set-volume request has not run yet.
    EXPECT_EQ(SoundOf(node)->volume, 256);
    // Next tick the load runs (and fails: the file is not there), which ends the run.
    EXPECT_EQ(RunSoundTick(), -1020);
    EXPECT_STREQ(SoundOf(node)->fileName, "other.wav");
}

TEST_F(SoundRingTest, WaitsEndWithTheRunOrTheSoundThread) {
    NamedNode* node = AddNode(s0, "a");
    struct Case {
        const char* what;
        std::function<void()> cause;
    };
    // Each cause is fired on the fifth host sleep, so each wait must return false after exactly
    // five sleeps.
    for (const Case& c : {Case{"quit", [] { g_QuitRequested = 1; }}, Case{"thread ended", [] { g_SoundThreadDone = 1; }},
                          Case{"thread never started", [] { g_SoundThreadDone = -1; }}}) {
        g_QuitRequested = 0;
        g_SoundThreadDone = 0;
        int sleeps = 0;
        host.onSleep = [&] {
            if (++sleeps == 5) c.cause();
        };
        const int32_t k = Post(node, kSoundProbe);
        EXPECT_FALSE(WaitSoundRequest(k)) << c.what;
        EXPECT_EQ(sleeps, 5) << c.what;
        // Through a checked pointer: optimised GCC cannot prove the record there and warns.
        SoundRecord* record = SoundOf(node);
        ASSERT_NE(record, nullptr);
        record->state = kSoundLoaded;
        sleeps = 0;
        g_QuitRequested = 0;
        g_SoundThreadDone = 0;
        // The record stays loaded and never becomes idle, so only the cause can end this wait.
        EXPECT_FALSE(WaitSoundState(record, kSoundIdle)) << c.what;
        // Returning the state to idle and running a tick consumes the unwaited probe, so the next
        // case starts from an empty queue.
        record->state = kSoundIdle;
        RunSoundTick();
    }
    host.onSleep = nullptr;
    g_QuitRequested = 0;
    g_SoundThreadDone = 0;
}

// Its box is told from a script's box of the same caption by the line traced before it.
TEST_F(SoundRingTest, AFatalSoundErrorShowsItsBoxAndEndsTheRun) {
    struct Case {
        int32_t code;
        std::string text;
    };
    // Static because SetTraceSink takes a captureless lambda, which cannot capture a local and
    // must reach a static instead.
    static std::vector<std::string> traced;
    for (const Case& c : {Case{-1045, "複数曲連結OGGには対応していません。"}, Case{-1020, "エラー番号：1020"}}) {
        host.boxes.clear();
        traced.clear();
        g_QuitRequested = 0;
        SetTraceSink([](const char* line) { traced.push_back(line); });
        ReportSoundFailure(c.code);
        // The sink is cleared before the assertions, so a failing ASSERT cannot leave it pointing
        // at this test.
        SetTraceSink(nullptr);
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].caption, "DEBUG Message");
        EXPECT_EQ(host.boxes[0].text.rfind(c.text, 0), 0u) << c.code;
        std::string oneLine = host.boxes[0].text;
        std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
        // The traced line is kEndingBoxTrace followed by the box text, with each '\n' turned into
        // a space.
        EXPECT_EQ(traced, std::vector<std::string>{kEndingBoxTrace + oneLine}) << c.code;
        EXPECT_EQ(g_QuitRequested, 1);
    }
    g_QuitRequested = 0;
}

TEST_F(SoundRingTest, TheSoundThreadEndsOnQuitAndFreesEverySound) {
    NamedNode* node = Loaded(MakeWav(Noise(44100, 2)), kSoundFormatWav);
    Post(node, kSoundPlay, 0);
    // -1 before the call, so the 1 seen afterwards can only come from SoundThreadMain.
    g_SoundThreadDone = -1;
    int sleeps = 0;
    host.onSleep = [&] {
        // The quit comes on the third sleep, after the play request has been handled. The thread
        // must then free the sound on its way out.
        if (++sleeps == 3) g_QuitRequested = 1;
    };
    SoundThreadMain(nullptr);
    host.onSleep = nullptr;
    EXPECT_EQ(g_SoundThreadDone, 1);
    EXPECT_EQ(SoundOf(node)->fileImage, nullptr);
    EXPECT_EQ(SoundOf(node)->state, kSoundIdle);
    g_QuitRequested = 0;
}

}  // namespace
}  // namespace soundtest

namespace soundtest {
namespace {

TEST_F(SoundCommandsTest, SwitchingASoundOffSilencesItAndOnGivesItsLevelBack) {
    game.Write("a.wav", MakeWav(Noise(44100, 2)));
    // Each "wait frames=2" matches a Passes(2) below, and each such step is followed by a tick
    // that pushes the level to the buffer.
    Run("global int on\n*SYSTEM_START\n"
        "sound path=\"bgm\" file=\"a.wav\" volume=128 play=1\n"
        "wait frames=2\n"
        "sound path=\"bgm\" on=0\n"
        "soundstatus path=\"bgm\" out=on on\n"
        "wait frames=2\n"
        "sound path=\"bgm\" on=1\n"
        "wait frames=99\n",
        1);
    FakeSoundBuffer* buffer = device.Live();
    ASSERT_NE(buffer, nullptr);
    soundHost.now += 5;
    ASSERT_EQ(RunSoundTick(), 0);
    // Volume 128 reaches the device as -1204, the same as half volume on the movie player.
    EXPECT_EQ(buffer->volumes.back(), -1204);
    Passes(2);
    ASSERT_EQ(RunSoundTick(), 0);
    EXPECT_EQ(IntVar(1000), 0);
    // While off, the buffer gets -10000 and the on status reads 0. Switching back on restores
    // -1204, not full volume.
    EXPECT_EQ(buffer->volumes.back(), -10000);
    Passes(2);
    ASSERT_EQ(RunSoundTick(), 0);
    EXPECT_EQ(buffer->volumes.back(), -1204);
    EXPECT_TRUE(soundHost.errorDialogs.empty());
}

}  // namespace
}  // namespace soundtest
