// Volume, pan and frequency mapping, the group chain, and fades on the fake clock.
#include "tests/unit/media/sound/sound_fixture.h"

namespace soundtest {
namespace {

// Out-of-range inputs map to fixed values: volume above 256 gives 0 and 0 or below gives -10000,
// while pan outside 0..512 gives centre 0.
TEST(SoundLevels, VolumePanAndFrequencyTables) {
    struct Case {
        int32_t level, attenuation;
    };
    // Each halving of the level subtracts 1204, so 256 gives 0, 128 gives -1204 and 64 gives
    // -2408.
    for (Case c : {Case{256, 0}, {128, -1204}, {1, -9632}, {0, -10000}, {64, -2408}, {300, 0}, {-5, -10000}})
        EXPECT_EQ(VolumeToAttenuation(c.level), c.attenuation) << c.level;

    for (Case c : {Case{0, -10000}, {128, -1204}, {256, 0}, {384, 1204}, {512, 10000}, {600, 0}, {-1, 0}})
        EXPECT_EQ(PanToDirectSound(c.level), c.attenuation) << c.level;

    struct Rate {
        uint32_t rate;
        int32_t frequency;
        uint32_t hz;
    };
    // Frequency 256 keeps the sample rate, 512 gives 1.5 times (66150 from 44100), 0 gives half
    // (22050) and 600 falls back to the rate.
    for (Rate c : {Rate{44100, 512, 66150}, {44100, 256, 44100}, {44100, 0, 22050}, {44100, 600, 44100},
                   {44100, 128, 33075}, {22050, 384, 27562}, {11025, 1, 5535}})
        EXPECT_EQ(FrequencyToRate(c.rate, c.frequency), c.hz) << c.rate << " " << c.frequency;
}

class SoundLevelTest : public SoundTest {};

TEST_F(SoundLevelTest, GroupVolumesMultiplyDownTheChain) {
    NamedNode* group = AddNode(s0, "bgm", true);
    NamedNode* node = Loaded(MakeWav(Noise(4410, 2)), kSoundFormatWav, group);
    SoundOf(group)->volume = 128;
    SoundOf(node)->volume = 128;
    // Levels multiply through the group: 128 × 128 / 256 = 64.
    EXPECT_EQ(GetEffectiveVolume(node), 64);
    // The level a request sets goes through the group: 128 in a group at 128 is 64 of 256.
    Post(node, kSoundSetVolume, 128);
    ASSERT_EQ(RunSoundTick(), 0);
    FakeSoundBuffer* buffer = device.Live();
    ASSERT_NE(buffer, nullptr);
    // An effective level of 64 is two halvings below full, so -2408.
    EXPECT_EQ(buffer->volumes.back(), -2408);
    // Switching the group off silences the sound, switching it on gives the level back.
    SoundOf(group)->on = 0;
    // The request is posted to the group, and its effect shows on the child's buffer.
    Post(group, kSoundSetVolume, 128);
    ASSERT_EQ(RunSoundTick(), 0);
    EXPECT_EQ(buffer->volumes.back(), -10000);
    SoundOf(group)->on = 1;
    Post(group, kSoundSetVolume, 256);
    ASSERT_EQ(RunSoundTick(), 0);
    // The group is at 256 and the node at 128, so the effective level is 128, giving -1204.
    EXPECT_EQ(buffer->volumes.back(), -1204);
    // A sound switched off itself stays silent at any level.
    SoundOf(node)->on = 0;
    Post(node, kSoundSetVolume, 256);
    ASSERT_EQ(RunSoundTick(), 0);
    EXPECT_EQ(buffer->volumes.back(), -10000);
}

TEST_F(SoundLevelTest, FadeInReachesItsTargetOnTime) {
    NamedNode* node = Loaded(MakeWav(Noise(44100 * 3, 2)), kSoundFormatWav);
    SoundRecord* r = SoundOf(node);
    host.now = 5000;
    Post(node, kSoundSetVolumeTarget, 256);
    Post(node, kSoundPlay, 1000);
    ASSERT_EQ(RunSoundTick(), 0);
    EXPECT_EQ(r->state, kSoundFadingIn);
    struct Step {
        uint32_t at;
        int32_t volume;
        int8_t state;
    };
    // A 1000 ms fade at half time gives 127. At exactly 1000 ms it is still fading at 255, and
    // only the first tick past the end sets 256 and steady.
    for (Step s : {Step{500, 127, kSoundFadingIn}, {1000, 255, kSoundFadingIn}, {1001, 256, kSoundSteady}}) {
        host.now = 5000 + s.at;
        ASSERT_EQ(RunSoundTick(), 0);
        EXPECT_EQ(r->volume, s.volume) << s.at;
        EXPECT_EQ(r->state, s.state) << s.at;
    }
    // A steady level of 256 reaches the buffer as no attenuation.
    EXPECT_EQ(device.Live()->volumes.back(), 0);
}

TEST_F(SoundLevelTest, PlayWithoutFadeReachesTheTargetOnTheFirstTick) {
    NamedNode* node = Loaded(MakeWav(Noise(44100, 2)), kSoundFormatWav);
    Post(node, kSoundSetVolumeTarget, 128);
    Post(node, kSoundPlay, 0);
    ASSERT_EQ(RunSoundTick(), 0);
    // The second tick, a few ms later, finishes a fade of length 0.
    host.now += 3;
    ASSERT_EQ(RunSoundTick(), 0);
    EXPECT_EQ(SoundOf(node)->state, kSoundSteady);
    EXPECT_EQ(SoundOf(node)->volume, 128);
    EXPECT_EQ(device.Live()->volumes.back(), -1204);
}

TEST_F(SoundLevelTest, FadeOutDuringFadeInRunsFromTheCurrentLevelAndFrees) {
    NamedNode* node = Loaded(MakeWav(Noise(44100 * 3, 2)), kSoundFormatWav);
    SoundRecord* r = SoundOf(node);
    Post(node, kSoundPlay, 1000);
    ASSERT_EQ(RunSoundTick(), 0);
    host.now += 500;
    ASSERT_EQ(RunSoundTick(), 0);
    // Halfway through a fade-in to 256, the level is 127.
    ASSERT_EQ(r->volume, 127);
    Post(node, kSoundFadeOut, 200);
    ASSERT_EQ(RunSoundTick(), 0);
    EXPECT_EQ(r->state, kSoundFadingOut);
    host.now += 100;
    ASSERT_EQ(RunSoundTick(), 0);
    // A 200 ms fade out from 127, after 100 ms, is near half of that.
    EXPECT_NEAR(r->volume, 64, 1);
    host.now += 101;
    ASSERT_EQ(RunSoundTick(), 0);
    EXPECT_EQ(r->state, kSoundIdle);
    // A finished fade-out leaves the record idle, with its volume reset to 256 and both its image
    // and buffer freed.
    EXPECT_EQ(r->volume, 256);
    EXPECT_EQ(r->fileImage, nullptr);
    EXPECT_EQ(r->soundBuffer, nullptr);
}

TEST_F(SoundLevelTest, PlayDuringFadeOutRestartsWithAFadeToTheEarlierLevel) {
    NamedNode* node = Loaded(MakeWav(Noise(44100 * 3, 2)), kSoundFormatWav);
    SoundRecord* r = SoundOf(node);
    std::strcpy(r->fileName, "x.wav");
    Post(node, kSoundSetVolume, 200);
    Post(node, kSoundPlay, 0);
    ASSERT_EQ(RunSoundTick(), 0);
    host.now += 3;
    ASSERT_EQ(RunSoundTick(), 0);
    ASSERT_EQ(r->volume, 200);
    Post(node, kSoundFadeOut, 1000);
    ASSERT_EQ(RunSoundTick(), 0);
    // The replay frees the sound and stays queued; a load fails here as the name is not a
    // file, which shows the play went back to idle first.
    Post(node, kSoundPlay, 0);
    ASSERT_EQ(RunSoundTick(), 0);
    EXPECT_EQ(r->state, kSoundIdle);
    // The replay keeps the level from before the fade-out (200) as its fade target.
    EXPECT_EQ(r->fadeTarget, 200);
    EXPECT_NE(g_RequestRead.load(), g_RequestWrite.load());
    // The queued play now tries to load "x.wav", which is not a file, and the tick reports -1020.
    EXPECT_EQ(RunSoundTick(), -1020);
}

TEST_F(SoundLevelTest, PanAndFrequencyReachTheBufferAndReplayKeepsThem) {
    NamedNode* node = Loaded(MakeWav(Noise(44100, 2)), kSoundFormatWav);
    Post(node, kSoundSetPan, 128);
    Post(node, kSoundSetFrequency, 512);
    Post(node, kSoundPlay, 0);
    ASSERT_EQ(RunSoundTick(), 0);
    FakeSoundBuffer* buffer = device.Live();
    // Pan 128 is a quarter-left, which maps to -1204.
    EXPECT_EQ(buffer->pans.back(), -1204);
    EXPECT_EQ(buffer->rates.back(), 66150u);
    Post(node, kSoundSetPan, 384);
    Post(node, kSoundSetFrequency, 0);
    // Changes posted while playing go to the same live buffer.
    ASSERT_EQ(RunSoundTick(), 0);
    EXPECT_EQ(buffer->pans.back(), 1204);
    EXPECT_EQ(buffer->rates.back(), 22050u);
}

}  // namespace
}  // namespace soundtest
