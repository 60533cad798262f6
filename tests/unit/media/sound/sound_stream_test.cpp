// Streaming byte for byte through the fake buffer: passes, loop seams, lead-in silence, seeks,
// the silent "ROOT" sound, and the openers' refusals.
#include "tests/unit/media/sound/sound_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/trace.h"
#include "tests/support/trace_catcher.h"

namespace soundtest {
namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kBlock = 4;
constexpr uint32_t kPerSecond = kRate * kBlock;
constexpr uint32_t kStep = kPerSecond / 8;  // a tick's worth of play, well inside a half

size_t BytesAt(int32_t ms) { return static_cast<size_t>(ms) * kPerSecond / 1000; }

// The stream with the granule position of its last page (its length in samples) replaced, the
// page's checksum made right again.
Bytes WithLastGranule(Bytes ogg, int64_t granule) {
    size_t last = 0;
    for (size_t at = 0; at + 27 <= ogg.size(); ++at)
        if (std::memcmp(&ogg[at], "OggS", 4) == 0) last = at;
    std::memcpy(&ogg[last + 6], &granule, 8);
    ogg_page page;
    page.header = &ogg[last];
    page.header_len = 27 + ogg[last + 26];
    page.body = page.header + page.header_len;
    page.body_len = 0;
    for (int i = 0; i < ogg[last + 26]; ++i) page.body_len += ogg[last + 27 + i];
    ogg_page_checksum_set(&page);
    return ogg;
}

class SoundStreamTest : public SoundTest {
protected:
    NamedNode* PlayWith(const Bytes& image, uint8_t format, int32_t passes, int32_t loopStart, int32_t loopEnd,
                        int32_t start = 0) {
        NamedNode* node = Loaded(image, format);
        SoundOf(node)->loopCount = passes;
        Post(node, kSoundSetLoopCount, passes);
        if (loopStart) Post(node, kSoundSetLoopStart, loopStart);
        if (loopEnd) Post(node, kSoundSetLoopEnd, loopEnd);
        if (start) Post(node, kSoundSetStart, start);
        Post(node, kSoundPlay, 0);
        EXPECT_EQ(RunSoundTick(), 0);
        return node;
    }
};

TEST_F(SoundStreamTest, WavPassesAreExactWithGaplessSeamsThenSilence) {
    const Bytes pcm = Noise(kRate * 3, 2);
    struct Case {
        int32_t passes, loopStart, loopEnd;
    };
    for (Case c : {Case{1, 0, 0}, {2, 200, 2700}, {3, 1000, 0}, {2, 0, 1500}}) {
        NamedNode* node = PlayWith(MakeWav(pcm), kSoundFormatWav, c.passes, c.loopStart, c.loopEnd);
        const Bytes heard = PlayOut(node, kStep, 20 * kPerSecond);
        EXPECT_EQ(SoundOf(node)->state, kSoundIdle) << "the last pass frees the sound";
        const size_t end = c.loopEnd ? BytesAt(c.loopEnd) : pcm.size();
        Bytes expected = Slice(pcm, 0, end);
        for (int32_t p = 1; p < c.passes; ++p) expected = Concat({expected, Slice(pcm, BytesAt(c.loopStart), end)});
        ASSERT_GE(heard.size(), expected.size()) << c.passes;
        EXPECT_TRUE(Slice(heard, 0, expected.size()) == expected) << c.passes << " " << c.loopStart;
        EXPECT_TRUE(AllZero(heard, expected.size())) << c.passes;
        EXPECT_LE(heard.size() - expected.size(), 2 * kStep);
    }
}

// Under Wine the write cursor is only the play cursor plus a nominal lead: the mixer reads the
// bytes between the two when it next mixes. A half is refilled only once the play cursor has
// left it, so those bytes are heard as they were written, whatever the lead and wherever a tick
// finds the cursors.
TEST_F(SoundStreamTest, AHalfIsRefilledOnlyOnceThePlayCursorHasLeftIt) {
    const Bytes pcm = Noise(kRate * 3, 2);
    const Bytes expected = Concat({pcm, pcm});
    struct Case {
        uint32_t lead, step;
    };
    // Steps that leave the play cursor inside the lead before the end of a half (8 x 21952 is
    // 784 bytes short of the first half's end, 16 x 21952 1568 short of the second's), and one
    // that lands on the ends.
    for (Case c : {Case{kPerSecond / 100, 21952}, {kPerSecond / 25, 21952}, {kPerSecond / 100, kStep}}) {
        NamedNode* node = Loaded(MakeWav(pcm), kSoundFormatWav);
        SoundOf(node)->loopCount = 2;
        Post(node, kSoundSetLoopCount, 2);
        Post(node, kSoundPlay, 0);
        ASSERT_EQ(RunSoundTick(), 0);
        device.Live()->writeLead = c.lead;
        const Bytes heard = PlayOut(node, c.step, 20 * kPerSecond);
        ASSERT_GE(heard.size(), expected.size()) << c.lead << " " << c.step;
        size_t same = 0;
        while (same < expected.size() && heard[same] == expected[same]) ++same;
        EXPECT_EQ(same, expected.size()) << "lead " << c.lead << ", step " << c.step << ": heard differs at byte " << same;
        EXPECT_TRUE(AllZero(heard, expected.size()));
    }
}

TEST_F(SoundStreamTest, OggOnePassEqualsAStraightDecode) {
    const Bytes ogg = EncodeOgg(Sweep(kRate * 2, kRate), 2, kRate);
    ASSERT_FALSE(ogg.empty());
    const Bytes reference = DecodeOgg(ogg);
    NamedNode* node = PlayWith(ogg, kSoundFormatOgg, 1, 0, 0);
    EXPECT_EQ(SoundOf(node)->lengthMs, 2000);
    const Bytes heard = PlayOut(node, kStep, 10 * kPerSecond);
    EXPECT_EQ(SoundOf(node)->state, kSoundIdle);
    ASSERT_GE(heard.size(), reference.size());
    EXPECT_TRUE(Slice(heard, 0, reference.size()) == reference);
    EXPECT_TRUE(AllZero(heard, reference.size()));
}

TEST_F(SoundStreamTest, OggLoopSeamsFollowTheDecodeWithinTheShortChunkRule) {
    const Bytes ogg = EncodeOgg(Sweep(kRate * 3, kRate), 2, kRate);
    const Bytes reference = DecodeOgg(ogg);
    const int32_t loopStart = 700, loopEnd = 2300;
    NamedNode* node = PlayWith(ogg, kSoundFormatOgg, 2, loopStart, loopEnd);
    const Bytes heard = PlayOut(node, kStep, 20 * kPerSecond);
    const size_t s = BytesAt(loopStart), e = BytesAt(loopEnd);
    // Each pass may stop up to 32 bytes short of the loop end; the next follows at once.
    bool matched = false;
    for (size_t first = e; first + 32 > e && !matched; first -= kBlock) {
        const size_t second = e - s - 32;
        if (heard.size() < first + second) continue;
        matched = Slice(heard, 0, first) == Slice(reference, 0, first) &&
                  Slice(heard, first, first + second) == Slice(reference, s, s + second);
        if (matched) {
            // The second pass ends within 32 bytes of the loop end too, then silence.
            size_t last = first + second;
            while (last < first + (e - s) && heard[last] == reference[s + last - first]) ++last;
            EXPECT_TRUE(AllZero(heard, last + 8));
        }
    }
    EXPECT_TRUE(matched);
}

TEST_F(SoundStreamTest, NegativeStartLeadsInWithSilence) {
    const Bytes pcm = Noise(kRate, 2);
    NamedNode* node = PlayWith(MakeWav(pcm), kSoundFormatWav, 1, 0, 0, -500);
    const Bytes heard = PlayOut(node, kStep, 10 * kPerSecond);
    ASSERT_GE(heard.size(), 88200 + pcm.size());
    EXPECT_TRUE(Slice(heard, 0, 88200) == Bytes(88200, 0));
    EXPECT_TRUE(Slice(heard, 88200, 88200 + pcm.size()) == pcm);
}

TEST_F(SoundStreamTest, SeeksAtOrPastTheEndLandTenMillisecondsBeforeIt) {
    NamedNode* node = Loaded(MakeWav(Noise(kRate, 2)), kSoundFormatWav);
    SoundRecord* r = SoundOf(node);
    for (int32_t ms : {1000, 5000}) {
        SeekWavPosition(r, ms);
        EXPECT_EQ(r->decodedBytes, static_cast<int32_t>(BytesAt(990))) << ms;
        EXPECT_EQ(r->sourcePos, static_cast<int32_t>(BytesAt(990))) << ms;
    }
    const Bytes ogg = EncodeOgg(Sweep(kRate, kRate), 2, kRate);
    NamedNode* oggNode = Loaded(ogg, kSoundFormatOgg, nullptr, "ogg");
    SoundRecord* o = SoundOf(oggNode);
    SeekOggSound(o, 99999);
    EXPECT_EQ(o->sourcePos, static_cast<int32_t>(kRate * 99 / 100));
}

TEST_F(SoundStreamTest, TheSilentRootSoundRefillsWithoutAGap) {
    NamedNode* root = AddNode(g_SoundRoot, "ROOT", false, kSilentSoundKey);
    std::strcpy(SoundOf(root)->fileName, " ");
    SoundOf(root)->format = kSoundFormatWav;
    PostSoundRequest(root, kSoundSetVolume, 2);
    PostSoundRequest(root, kSoundLoad, 0, " ");
    PostSoundRequest(root, kSoundPlay, 0);
    ASSERT_EQ(RunSoundTick(), 0);
    host.now += 3;
    ASSERT_EQ(RunSoundTick(), 0);
    SoundRecord* r = SoundOf(root);
    EXPECT_EQ(r->state, kSoundSteady);
    EXPECT_EQ(r->lengthMs, 10);
    FakeSoundBuffer* buffer = device.Live();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->volumes.back(), VolumeToAttenuation(2));
    // Five seconds of play: a half of the two-second buffer refilled each second, the two in turn,
    // the sound never ends. The refills are traced only when VK_TRACE_SOUND asks (a run's trace
    // was once 1,602 of them); ctest runs this test again with it on (tests/CMakeLists.txt).
    const bool asked = ParseTraceSwitches(std::getenv("VK_TRACE"), std::getenv("VK_TRACE_SOUND")).sound;
    ASSERT_EQ(TraceSoundOn(), asked);
    const uint64_t before = buffer->bytesWritten;
    TraceCatcher trace;
    PlayOut(root, kStep, 5 * kPerSecond);
    EXPECT_EQ(r->state, kSoundSteady);
    EXPECT_GE(buffer->bytesWritten - before, 4ull * kPerSecond);
    EXPECT_TRUE(AllZero(buffer->heard, 0));
    const std::vector<std::string> refills = trace.Lines("sound ROOT: refill half ");
    if (asked) {
        ASSERT_EQ(refills.size(), 5u) << ::testing::PrintToString(refills);
        for (size_t i = 0; i < refills.size(); ++i)
            EXPECT_EQ(refills[i].rfind(i % 2 ? "sound ROOT: refill half 2 " : "sound ROOT: refill half 1 ", 0), 0u)
                << refills[i];
    } else {
        EXPECT_EQ(refills, std::vector<std::string>{});
    }
}

TEST_F(SoundStreamTest, OpenersRefuseWhatTheyCannotPlay) {
    struct Case {
        const char* what;
        Bytes image;
        uint8_t format;
        int32_t code;
    };
    WavLayout adpcm;
    adpcm.tag = 2;
    Bytes noFormat = MakeWav(Noise(100, 2));
    std::memcpy(noFormat.data() + 12, "junk", 4);
    Bytes truncatedHeader = Slice(MakeWav(Noise(100, 2)), 0, 30);
    Bytes chained = Concat({EncodeOgg(Sweep(kRate / 2, kRate), 2, kRate, 0.6f, 1),
                            EncodeOgg(Sweep(kRate / 2, kRate), 2, kRate, 0.6f, 2)});
    Bytes notOgg(200, 7);
    Bytes notRiff = MakeWav(Noise(10, 2));
    notRiff[0] = 'X';
    Bytes notWave = MakeWav(Noise(10, 2));
    notWave[8] = 'X';
    // Lengths that the stream's positions cannot hold (a pass end in bytes, or in milliseconds,
    // beyond 32 bits): damage. The first would be 209,146,758,205,323,712 ms.
    // (Two seconds: with a single audio page the decoder takes the length from the page itself.)
    const Bytes twoSeconds = EncodeOgg(Sweep(kRate * 2, kRate), 2, kRate);
    const Bytes endless = WithLastGranule(twoSeconds, INT64_MAX - 1000);
    const Bytes longerThanItsBytes = WithLastGranule(twoSeconds, int64_t{3} << 28);
    WavLayout slow;  // one byte a second
    slow.channels = 1, slow.bits = 8, slow.rate = 1;
    for (const Case& c : {Case{"endless ogg", endless, kSoundFormatOgg, -1050},
                          Case{"ogg longer than its bytes can count", longerThanItsBytes, kSoundFormatOgg, -1050},
                          Case{"wav longer than 2^31 ms", MakeWav(Bytes(2200000, 0x80), slow), kSoundFormatWav, -10200},
                          Case{"adpcm", MakeWav(Noise(100, 2), adpcm), kSoundFormatWav, -10200},
                          Case{"no fmt", noFormat, kSoundFormatWav, -10060},
                          Case{"cut fmt", truncatedHeader, kSoundFormatWav, -10070},
                          Case{"not riff", notRiff, kSoundFormatWav, -10040},
                          Case{"not wave", notWave, kSoundFormatWav, -10050},
                          Case{"chained", chained, kSoundFormatOgg, -1045},
                          Case{"not ogg", notOgg, kSoundFormatOgg, -1030}}) {
        NamedNode* node = AddNode(s0, c.what);
        SoundRecord* r = SoundOf(node);
        r->fileImage = static_cast<uint8_t*>(std::malloc(c.image.size()));
        std::memcpy(r->fileImage, c.image.data(), c.image.size());
        r->imageSize = static_cast<uint32_t>(c.image.size());
        r->format = c.format;
        EXPECT_EQ(OpenSoundStream(r), c.code) << c.what;
    }
}

TEST_F(SoundStreamTest, ChunkWalkStaysInsideTheImage) {
    const Bytes pcm = Noise(1000, 2);
    WavLayout layout;
    Bytes list;
    PutId(list, "LIST");
    Put32(list, 3);  // odd: padded
    list.insert(list.end(), {1, 2, 3, 0});
    layout.extraChunkBefore = list;
    Bytes wav = MakeWav(pcm, layout);
    const uint8_t *format, *data;
    uint32_t size;
    ASSERT_EQ(FindWaveChunks(wav.data(), static_cast<uint32_t>(wav.size()), &format, &data, &size), 1);
    EXPECT_EQ(size, pcm.size());
    EXPECT_EQ(std::memcmp(data, pcm.data(), size), 0);
    // A data chunk claiming more than the image holds is cut to it.
    Bytes cut = Slice(wav, 0, wav.size() - 400);
    ASSERT_EQ(FindWaveChunks(cut.data(), static_cast<uint32_t>(cut.size()), &format, &data, &size), 1);
    EXPECT_EQ(data + size, cut.data() + cut.size());
    // A chunk size running past the image ends the walk without finding "data".
    Bytes huge = wav;
    const uint32_t big = 0x7FFFFFF0;
    std::memcpy(huge.data() + 36 + 4, &big, 4);
    EXPECT_EQ(FindWaveChunks(huge.data(), static_cast<uint32_t>(huge.size()), &format, &data, &size), 0);
}

TEST_F(SoundStreamTest, ATruncatedWavPlaysWhatItHasAndEnds) {
    const Bytes pcm = Noise(kRate, 2);
    Bytes wav = MakeWav(pcm);
    wav.resize(wav.size() - pcm.size() / 2);
    NamedNode* node = PlayWith(wav, kSoundFormatWav, 2, 0, 0);
    const Bytes heard = PlayOut(node, kStep, 10 * kPerSecond);
    EXPECT_EQ(SoundOf(node)->state, kSoundIdle);
    const size_t kept = pcm.size() / 2;
    EXPECT_TRUE(Slice(heard, 0, kept) == Slice(pcm, 0, kept));
}

TEST_F(SoundStreamTest, LoopEndZeroOrBeforeTheStartMeansTheLength) {
    const Bytes pcm = Noise(kRate / 2, 2);
    NamedNode* node = Loaded(MakeWav(pcm), kSoundFormatWav);
    SoundRecord* r = SoundOf(node);
    r->loopCount = 0;  // for ever
    r->loopEndMs = 0;
    r->loopStartMs = 200;
    Post(node, kSoundPlay, 0);
    ASSERT_EQ(RunSoundTick(), 0);
    const Bytes heard = PlayOut(node, kStep, 3 * kPerSecond);
    const size_t s = BytesAt(200);
    const Bytes expected = Concat({pcm, Slice(pcm, s, pcm.size()), Slice(pcm, s, pcm.size())});
    EXPECT_TRUE(Slice(heard, 0, expected.size()) == expected);
    EXPECT_NE(r->state, kSoundIdle);
}

TEST_F(SoundStreamTest, AOneMillisecondOggLoopKeepsStreaming) {
    const Bytes ogg = EncodeOgg(Sweep(kRate, kRate), 2, kRate);
    NamedNode* node = PlayWith(ogg, kSoundFormatOgg, 0, 500, 501);
    PlayOut(node, kStep, 3 * kPerSecond);
    EXPECT_NE(SoundOf(node)->state, kSoundIdle);
}

TEST_F(SoundStreamTest, PauseAndResumeContinueWhereThePlayCursorWas) {
    const Bytes pcm = Noise(kRate * 3, 2);
    NamedNode* node = PlayWith(MakeWav(pcm), kSoundFormatWav, 1, 0, 0);
    FakeSoundBuffer* first = device.Live();
    first->Advance(BytesAt(500));
    ASSERT_EQ(RunSoundTick(), 0);
    Post(node, kSoundPause, 1);
    ASSERT_EQ(RunSoundTick(), 0);
    SoundRecord* r = SoundOf(node);
    EXPECT_NE(r->pauseTime, 0u);
    EXPECT_EQ(r->soundBuffer, nullptr);
    EXPECT_TRUE(first->released);
    Post(node, kSoundPause, 0);
    ASSERT_EQ(RunSoundTick(), 0);
    EXPECT_EQ(r->pauseTime, 0u);
    const Bytes heard = PlayOut(node, kStep, 10 * kPerSecond);
    EXPECT_TRUE(Slice(heard, 0, BytesAt(1000)) == Slice(pcm, BytesAt(500), BytesAt(1500)));
}

TEST_F(SoundStreamTest, FocusPausesEverySoundAndAMutedSoundStopsNoSibling) {
    WindowRecord main{};
    main.active = 1;
    WindowRecord* saved = g_WindowRecords[0];
    g_WindowRecords[0] = &main;
    g_RunWhileInactive = 0;
    g_Paused = 0;
    NamedNode* group = AddNode(s0, "g", true);
    NamedNode* a = Loaded(MakeWav(Noise(kRate * 3, 2)), kSoundFormatWav, group, "a");
    NamedNode* b = Loaded(MakeWav(Noise(kRate * 3, 2, 7)), kSoundFormatWav, group, "b");
    Post(a, kSoundPlay, 0);
    Post(b, kSoundPlay, 0);
    ASSERT_EQ(RunSoundTick(), 0);
    SoundOf(a)->on = 0;
    main.active = 0;
    ASSERT_EQ(RunSoundTick(), 0);
    EXPECT_EQ(g_SoundFocusPaused, 1);
    EXPECT_NE(SoundOf(a)->pauseTime, 0u);
    EXPECT_NE(SoundOf(b)->pauseTime, 0u);
    main.active = 1;
    ASSERT_EQ(RunSoundTick(), 0);
    EXPECT_EQ(g_SoundFocusPaused, 0);
    EXPECT_EQ(SoundOf(a)->pauseTime, 0u) << "focus gives back a muted sound too";
    EXPECT_EQ(SoundOf(b)->pauseTime, 0u);
    // A group pause leaves both held; the walks skip them without an error.
    Post(group, kSoundPause, 1);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(RunSoundTick(), 0);
    EXPECT_NE(SoundOf(b)->pauseTime, 0u);
    g_WindowRecords[0] = saved;
}

TEST_F(SoundStreamTest, QuitQuietensAndStopsEverySound) {
    NamedNode* node = PlayWith(MakeWav(Noise(kRate, 2)), kSoundFormatWav, 1, 0, 0);
    g_QuitRequested = 1;
    ASSERT_EQ(RunSoundTick(), 0);
    EXPECT_EQ(SoundOf(node)->state, kSoundIdle);
    EXPECT_EQ(device.Live()->volumes.back(), VolumeToAttenuation(2));
}

}  // namespace
}  // namespace soundtest
