// Eight Ogg sounds (quality 6) streamed for 60 s each through the fake playback buffer, beside a
// straight ov_read of the same seconds; all eight start in one tick and refill in the same ticks.
// Reports the longest sound tick (longest_tick_ms) and the longest a script command waited for
// the engine lock meanwhile (longest_lock_wait_ms: a thread that takes the lock every 100 us, as
// a command would). Give it two CPUs, so that the waiting thread runs beside the ticks:
//   taskset -c 2,3 build/native-bench-o2/tests/bench_sound_stream
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/base/headless/headless_host.h"
#include "engine/base/named_tree.h"
#include "media/sound/headless/fake_sound_device.h"
#include "media/sound/sound.h"
#include "media/sound/sound_requests.h"
#include "media/sound/sound_tree.h"
#include "program/engine_tables.h"
#include "program/startup.h"
#include "tests/support/ogg_fixture.h"

namespace {

// <chrono> does not build with the engine's Shift-JIS execution character set.
double NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

constexpr int kSounds = 8;
constexpr uint32_t kRate = 44100;
constexpr uint32_t kPerSecond = kRate * 4;
constexpr int kSeconds = 60;
constexpr int kSoundSeconds = 15;  // each loops four times in the minute
constexpr uint32_t kStep = kPerSecond / 50;  // one 20 ms tick of play

const std::vector<oggfixture::Bytes>& Sounds() {
    static std::vector<oggfixture::Bytes> sounds = [] {
        std::vector<oggfixture::Bytes> out;
        for (int s = 0; s < kSounds; ++s) {
            std::vector<float> mono(kRate * kSoundSeconds);
            uint32_t x = 7 + s;
            double phase = 0;
            for (size_t i = 0; i < mono.size(); ++i) {
                x = x * 1664525u + 1013904223u;
                phase += 2 * M_PI * (220.0 * (s + 1) + 50 * std::sin(i * 1e-4)) / kRate;
                mono[i] = static_cast<float>(0.4 * std::sin(phase) + 0.1 * ((x >> 16) / 65536.0 - 0.5));
            }
            out.push_back(oggfixture::EncodeOgg(mono, 2, kRate, 0.6f, s + 1));
        }
        return out;
    }();
    return sounds;
}

void BM_StraightDecode(benchmark::State& state) {
    const auto& sounds = Sounds();
    for (auto _ : state) {
        size_t total = 0;
        for (const auto& s : sounds)
            for (int pass = 0; pass < kSeconds / kSoundSeconds; ++pass) total += oggfixture::DecodeOgg(s).size();
        benchmark::DoNotOptimize(total);
    }
    state.counters["audio_s"] = kSounds * kSeconds;
}

void BM_Streamer(benchmark::State& state) {
    const auto& sounds = Sounds();
    FakeClockHost host;
    Host* saved = g_Host;
    g_Host = &host;
    for (char c : {'.', ':', '/'}) g_PathSpecialChars[static_cast<uint8_t>(c)] = 1;
    double longestTickMs = 0;
    // A script command's view: how long taking the engine lock takes while the ticks run.
    std::atomic<bool> stop{false};
    std::atomic<double> longestWaitMs{0};
    std::thread waiter([&] {
        const timespec pause{0, 100000};
        while (!stop.load()) {
            const double start = NowMs();
            g_EngineLock.lock();
            const double ms = NowMs() - start;
            g_EngineLock.unlock();
            if (ms > longestWaitMs.load()) longestWaitMs = ms;
            nanosleep(&pause, nullptr);
        }
    });
    for (auto _ : state) {
        state.PauseTiming();
        FakeSoundDevice device;
        g_DirectSound = &device;
        g_SoundEnabled = 1;
        g_SoundRoot = CreateNamedNode("", 0, false);
        g_SoundRoot->payload = CreateRootSoundRecord();
        std::vector<NamedNode*> nodes;
        for (int s = 0; s < kSounds; ++s) {
            char name[8];
            std::snprintf(name, sizeof name, "s%d", s);
            NamedNode* node = CreateNamedNode(name, static_cast<uint32_t>(std::strlen(name)), false);
            SoundRecord* r = CreateSoundRecord(node);
            InsertChildSorted(g_SoundRoot, node, 1);
            r->imageSize = static_cast<uint32_t>(sounds[s].size());
            r->fileImage = static_cast<uint8_t*>(std::malloc(r->imageSize));
            std::memcpy(r->fileImage, sounds[s].data(), r->imageSize);
            r->format = kSoundFormatOgg;
            r->frequency = kLevelFull;
            OpenSoundStream(r);
            r->state = kSoundLoaded;
            PostSoundRequest(node, kSoundPlay, 0);
            nodes.push_back(node);
        }
        FillSoundCommandTable();
        state.ResumeTiming();
        for (uint32_t played = 0; played < kSeconds * kPerSecond; played += kStep) {
            const double start = NowMs();
            RunSoundTick();
            const double ms = NowMs() - start;
            longestTickMs = std::max(longestTickMs, ms);
            for (auto& b : device.buffers) {
                b->keepHeard = false;
                if (!b->released) b->Advance(kStep);
            }
            host.now += 20;
        }
        state.PauseTiming();
        for (NamedNode* n : nodes) {
            DestroySoundRecord(SoundOf(n));
            std::free(n->name);
            std::free(n);
        }
        DestroySoundRecord(SoundOf(g_SoundRoot));
        std::free(g_SoundRoot->name);
        std::free(g_SoundRoot);
        g_SoundRoot = nullptr;
        ResetSoundState();
        state.ResumeTiming();
    }
    stop = true;
    waiter.join();
    state.counters["longest_tick_ms"] = longestTickMs;
    state.counters["longest_lock_wait_ms"] = longestWaitMs.load();
    state.counters["audio_s"] = kSounds * kSeconds;
    g_Host = saved;
}

BENCHMARK(BM_StraightDecode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Streamer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
