// Sound tests: a sound tree with "S0", the fake playback device, a fake clock, and WAV and Ogg
// images made in memory.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "display/window/engine_window.h"
#include "engine/base/errors.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/named_tree.h"
#include "engine/script/vm.h"
#include "media/sound/headless/fake_sound_device.h"
#include "media/sound/sound.h"
#include "media/sound/sound_device.h"
#include "media/sound/sound_requests.h"
#include "media/sound/sound_tree.h"
#include "program/engine_tables.h"
#include "program/startup.h"
#include "tests/support/ogg_fixture.h"

namespace soundtest {

using Bytes = std::vector<uint8_t>;
using oggfixture::DecodeOgg;
using oggfixture::EncodeOgg;

// 16-bit samples of a noise that never repeats within a test, so a misplaced byte shows.
inline Bytes Noise(uint32_t frames, uint16_t channels, uint32_t seed = 1) {
    // Two bytes per sample per channel, so 4410 stereo frames give 17640 bytes.
    Bytes out(static_cast<size_t>(frames) * channels * 2);
    uint32_t x = seed;
    for (size_t i = 0; i < out.size(); ++i) {
        // Linear congruential step; only the top byte is kept because the low bits of such a
        // generator repeat with short periods.
        x = x * 1664525u + 1013904223u;
        out[i] = static_cast<uint8_t>(x >> 24);
    }
    return out;
}

// A sweep, for the lossy encoder: every instant sounds different.
inline std::vector<float> Sweep(uint32_t frames, uint32_t rate) {
    std::vector<float> out(frames);
    double phase = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        // The pitch rises linearly from 200 Hz at the first frame towards 2000 Hz at the last.
        // Accumulating phase instead of computing sin(2πft) keeps the wave free of jumps as f
        // changes.
        const double f = 200.0 + 1800.0 * i / frames;
        phase += 2 * M_PI * f / rate;
        out[i] = static_cast<float>(0.5 * std::sin(phase));
    }
    return out;
}

// Little-endian, as RIFF fields are stored.
inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void PutId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }

// Defaults describe plain PCM (tag 1), stereo, 16-bit, 44100 Hz; tests change one field to build a
// bad or odd header.
struct WavLayout {
    uint16_t tag = 1, channels = 2, bits = 16;
    uint32_t rate = 44100;
    Bytes extraChunkBefore;  // a whole chunk put between "fmt " and "data"
};

inline Bytes MakeWav(const Bytes& pcm, const WavLayout& s = {}) {
    Bytes b;
    PutId(b, "RIFF");
    // Placeholder for the RIFF size, patched once the whole image is built.
    Put32(b, 0);
    PutId(b, "WAVE");
    PutId(b, "fmt ");
    Put32(b, 16);
    Put16(b, s.tag);
    Put16(b, s.channels);
    Put32(b, s.rate);
    // Bytes per frame, e.g. 2 channels × 16 bits / 8 = 4, giving a byte rate of 44100 × 4 =
    // 176400.
    const uint16_t block = static_cast<uint16_t>(s.channels * s.bits / 8);
    Put32(b, s.rate * block);
    Put16(b, block);
    Put16(b, s.bits);
    b.insert(b.end(), s.extraChunkBefore.begin(), s.extraChunkBefore.end());
    PutId(b, "data");
    Put32(b, static_cast<uint32_t>(pcm.size()));
    b.insert(b.end(), pcm.begin(), pcm.end());
    // RIFF chunks are padded to even length; the data size written above keeps the unpadded count.
    if (pcm.size() & 1) b.push_back(0);
    // The RIFF size counts everything after the "RIFF" id and this size field, hence the 8.
    const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    return b;
}

// A fake clock whose sleeps run the sound thread's tick when asked, so that a command that
// waits for the sound thread sees it work.
class SoundHost : public FakeClockHost {
public:
    // The clock moves first, so a tick run from here sees the later time; its result is kept for
    // the test, and the callback runs last.
    void SleepMs(uint32_t ms) override {
        FakeClockHost::SleepMs(ms);
        if (tickOnSleep) lastTick = RunSoundTick();
        if (onSleep) onSleep();
    }
    bool tickOnSleep = false;
    int32_t lastTick = 0;
    std::function<void()> onSleep;
};

class SoundTest : public ::testing::Test {
public:
    // Post-order: children are freed before their parent, and nextSibling is read before the child
    // is freed.
    static void FreeTree(NamedNode* node) {
        for (NamedNode* c = node->firstChild; c;) {
            NamedNode* next = c->nextSibling;
            FreeTree(c);
            c = next;
        }
        DestroySoundRecord(SoundOf(node));
        std::free(node->name);
        std::free(node);
    }

    // Each node gets a sound record before it is linked, so SoundOf is valid for any node this
    // builds.
    static NamedNode* AddNode(NamedNode* parent, const char* name, bool group = false, int64_t key = 1) {
        NamedNode* node = CreateNamedNode(name, static_cast<uint32_t>(std::strlen(name)), group);
        CreateSoundRecord(node);
        InsertChildSorted(parent, node, key);
        return node;
    }

protected:
    void SetUp() override {
        // The previous host is saved so TearDown can put it back.
        savedHost_ = g_Host;
        g_Host = &host;
        for (char c : {'.', ':', '/'}) g_PathSpecialChars[static_cast<uint8_t>(c)] = 1;
        g_SoundRoot = CreateNamedNode("", 0, false);
        g_SoundRoot->payload = CreateRootSoundRecord();
        // Static, so g_SoundBasePath stays valid after SetUp returns.
        static char base[256] = "S0";
        g_SoundBasePath = base;
        s0 = AddNode(g_SoundRoot, "S0", true);
        ResetSoundState();
        g_DirectSound = &device;
        g_SoundEnabled = 1;
        g_SoundThreadDone = 0;
        g_QuitRequested = 0;
        ResetErrorState();
        AllocRequestNameBuffers();
        FillSoundCommandTable();
    }
    void TearDown() override {
        // Frees the root, "S0" and every node a test added, with their records.
        FreeTree(g_SoundRoot);
        g_SoundRoot = nullptr;
        ResetSoundState();
        g_QuitRequested = 0;
        g_Host = savedHost_;
    }

    // A loaded sound of `image` (state 1), as a load request leaves it.
    NamedNode* Loaded(const Bytes& image, uint8_t format, NamedNode* parent = nullptr, const char* name = "se") {
        NamedNode* node = AddNode(parent ? parent : s0, name);
        SoundRecord* r = SoundOf(node);
        // The record owns this malloc'd copy; the caller's image may go away.
        r->fileImage = static_cast<uint8_t*>(std::malloc(image.size()));
        std::memcpy(r->fileImage, image.data(), image.size());
        r->imageSize = static_cast<uint32_t>(image.size());
        r->format = format;
        r->frequency = kLevelFull;
        r->lastHalf = 1;
        // Opening the stream must succeed, otherwise the state set below would not match a real
        // load.
        EXPECT_EQ(OpenSoundStream(r), 0);
        r->state = kSoundLoaded;
        return node;
    }

    int32_t Post(NamedNode* node, uint8_t code, int64_t param = 0) {
        // The parameter is cut to 32 bits for the request.
        return PostSoundRequest(node, code, static_cast<uint32_t>(param));
    }

    // Plays the buffer on in steps of `step` bytes, one tick per step, until the sound is freed
    // or `maxBytes` were played; everything heard.
    Bytes PlayOut(NamedNode* node, uint32_t step, uint64_t maxBytes) {
        FakeSoundBuffer* buffer = device.Live();
        EXPECT_NE(buffer, nullptr);
        if (!buffer) return {};
        const SoundRecord* r = SoundOf(node);
        // The test plays a whole step before it checks the limit; with step 4096 and maxBytes
        // 10000, steps start at 0, 4096 and 8192, so 12288 bytes play. The loop stops early once
        // the sound goes idle.
        for (uint64_t played = 0; played < maxBytes && r->state.load() != kSoundIdle; played += step) {
            buffer->Advance(step);
            // 10 ms of fake time per step, so fades and timers move along with the playback.
            host.now += 10;
            EXPECT_EQ(RunSoundTick(), 0);
        }
        return buffer->heard;
    }

    SoundHost host;
    FakeSoundDevice device;
    NamedNode* s0 = nullptr;

private:
    Host* savedHost_ = nullptr;
};

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Half-open range [from, to).
inline Bytes Slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + from, b.begin() + to); }
inline bool AllZero(const Bytes& b, size_t from) {
    // An empty tail, where from is at or past the end, counts as all zero.
    for (size_t i = from; i < b.size(); ++i)
        if (b[i]) return false;
    return true;
}

}  // namespace soundtest
