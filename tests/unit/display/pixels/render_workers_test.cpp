// The render workers on real threads through the headless host: the row split, the job bodies,
// and batches that meet a quit raised on another thread or a shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "display/pixels/render_workers.h"
#include "display/pixels/scale_tables.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/run_state.h"
#include "engine/base/threads.h"
#include "hang_guard.h"
#include "layers/layer_image.h"
#include "pixel_reference.h"
#include "pixel_test_support.h"

namespace {

// Creates the workers for a test and releases them after it.
class WorkersTest : public testing::Test {
protected:
    void StartWorkers(uint8_t count) {
        RunnablePaths();  // pixel routines and kernels
        g_QuitRequested.store(0);
        workers_.Start(count);
    }
    void TearDown() override {
        workers_.Release();
        g_QuitRequested.store(0);
    }

private:
    PresentationLock presenting_;  // batches run under it, as the engine runs them
    TestWorkers workers_;
};

// A picture with its buffer as the layer code makes it (a spare row and pixel behind).
struct Picture {
    std::vector<uint32_t> pixels;
    LayerImage image{};
    Picture(int w, int h, uint32_t seed) : pixels(static_cast<size_t>(w) * (h + 1) + 1) {
        std::mt19937 random(seed);
        for (auto& p : pixels) p = random();
        image.width = w;
        image.height = h;
        image.pixels = pixels.data();
        image.opacity = 256;
        image.rulePhase = 256;
    }
    uint8_t* Row(int y) { return reinterpret_cast<uint8_t*>(pixels.data() + static_cast<size_t>(y) * image.width); }
};

struct SplitCase {
    uint8_t workers;
    int32_t first, end;
    int32_t rows[2][2];
};

TEST_F(WorkersTest, RowsAreSplitBetweenTheWorkers) {
    const SplitCase cases[] = {
        {2, 0, 5, {{0, 2}, {2, 5}}},   // an odd count gives the extra row to worker 1
        {2, 0, 1, {{0, 0}, {0, 1}}},   // one row: worker 0 gets none
        {2, 3, 10, {{3, 6}, {6, 10}}},
        {2, 0, 0, {{0, 0}, {0, 0}}},
    };
    StartWorkers(2);
    for (const SplitCase& c : cases) {
        RenderJob job{};
        job.type = 0;  // does nothing, but each worker still takes it and says it is done
        RunRenderJobs(job, c.first, c.end);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(g_RenderJobs[i].firstRow, c.rows[i][0]) << c.first << ".." << c.end << " worker " << i;
            EXPECT_EQ(g_RenderJobs[i].endRow, c.rows[i][1]) << c.first << ".." << c.end << " worker " << i;
        }
        // Worker 0's share is the caller's own.
        EXPECT_EQ(g_RenderJobs[1].ran, 1) << "worker 1 did not take its job";
    }
}

// With one worker the caller draws every row and no thread waits for batches.
TEST_F(WorkersTest, OneWorkerIsTheCallerAlone) {
    StartWorkers(1);
    EXPECT_EQ(g_WorkerThreads[0], nullptr);
    Picture dst(4, 7, 1), src(4, 7, 2);
    RenderJob job{};
    job.type = kJobBlendOpaque;  // Normal at full opacity: a copy
    job.width = 4;
    job.dstImage = &dst.image;
    job.srcImage = &src.image;
    RunRenderJobs(job, 0, 7);
    EXPECT_EQ(g_RenderJobs[0].firstRow, 0);
    EXPECT_EQ(g_RenderJobs[0].endRow, 7);
    EXPECT_EQ(0, std::memcmp(dst.pixels.data(), src.pixels.data(), 4 * 7 * 4));
}

struct BlendJobCase {
    uint32_t type;
    int8_t mode;
    int16_t opacity;
};

// Each blend job draws exactly its rectangle with the kernel of its source kind, mode and
// opacity; everything else of the destination stays.
TEST_F(WorkersTest, BlendJobsDrawTheirRectangle) {
    const BlendJobCase cases[] = {
        {kJobBlendOpaque, kBlendNormal, 256}, {kJobBlendOpaque, kBlendScreen, 100},
        {kJobBlendAlpha, kBlendNormal, 77},   {kJobBlendAlpha, kBlendSoftLight, 256},
        {kJobBlendMask, kBlendNormal, 256},   {kJobBlendMask, kBlendOverlay, 90},
        {kJobBlendMaskAlpha, kBlendNormal, 256}, {kJobBlendMaskAlpha, kBlendColorBurn, 200},
        {kJobBlendOpaque, 42, 256},  // a mode outside the table draws as Normal
    };
    StartWorkers(2);
    RowRandom random(7);
    for (const BlendJobCase& c : cases) {
        FillRuleWeights(random);
        Picture dst(13, 9, 1), src(11, 8, 2), mask(11, 8, 3), expected(13, 9, 1);
        src.image.blendMode = c.mode;
        src.image.opacity = c.opacity;
        src.image.ruleVague = 256;
        RenderJob job{};
        job.type = c.type;
        job.width = 6;
        job.srcX = 2, job.srcY = 1, job.dstX = 5, job.dstY = 2;
        job.dstImage = &dst.image;
        job.srcImage = &src.image;
        job.maskImage = &mask.image;
        job.maskPixels = mask.image.pixels;
        RunRenderJobs(job, 0, 5);

        const BlendSourceKind kind = c.type == kJobBlendOpaque ? kSourceOpaque
                                     : c.type == kJobBlendAlpha ? kSourceAlpha
                                     : c.type == kJobBlendMask  ? kSourceMask
                                                                : kSourceMaskAlpha;
        const int mode = c.mode < kBlendModeCount ? int{c.mode} : int{kBlendNormal};
        const int variant = kind == kSourceMaskAlpha ? 0 : c.opacity >> 8;
        for (int r = 0; r < 5; ++r)
            ref::Kernel(g_PixelPath.set, kind, mode, variant, expected.Row(2 + r) + 5 * 4, src.Row(1 + r) + 2 * 4,
                        mask.Row(1 + r) + 2 * 4, c.opacity, 256, 256, 6 * 4);
        EXPECT_EQ(dst.pixels, expected.pixels) << "job " << c.type << " mode " << int(c.mode);
    }
}

TEST_F(WorkersTest, BoxDownscale) {
    StartWorkers(2);
    {  // halving gives the 2x2 averages of the chosen set
        Picture src(10, 8, 4), dst(4, 3, 5), expected(4, 3, 5);
        RenderJob job{};
        job.type = kJobDownscaleBox;
        job.x0 = 1, job.y0 = 1, job.srcWidth = 10, job.srcHeight = 8, job.dstWidth = 4, job.dstHeight = 3;
        job.src = src.image.pixels;
        job.dst = dst.image.pixels;
        RunRenderJobs(job, 0, 3);
        for (int j = 0; j < 3; ++j)
            ref::HalveRows2x2(g_PixelPath.set, expected.Row(j), src.Row(1 + 2 * j) + 4, 10, 4);
        EXPECT_EQ(dst.pixels, expected.pixels);
    }
    {  // thirds: nine 255s give 255, eight 0s and one 255 give 28
        std::vector<uint32_t> src(9 * 3, 0), dst(3, 0x12345678);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) src[y * 9 + x] = 0xFFFFFFFF;
        src[9 * 1 + 4] = 0x000000FF;
        RenderJob job{};
        job.type = kJobDownscaleBox;
        job.srcWidth = 9, job.srcHeight = 3, job.dstWidth = 3, job.dstHeight = 1;
        job.src = src.data();
        job.dst = dst.data();
        RunRenderJobs(job, 0, 1);
        EXPECT_EQ(dst[0], 0xFFFFFFFFu);
        EXPECT_EQ(dst[1], 28u);
        EXPECT_EQ(dst[2], 0u);
        // A destination wider than the source has no blocks: nothing is drawn.
        job.dstWidth = 10;
        dst.assign(3, 0x12345678);
        RunRenderJobs(job, 0, 1);
        EXPECT_EQ(dst[0], 0x12345678u);
    }
}

TEST_F(WorkersTest, NearestScalingRows) {
    StartWorkers(2);
    Picture src(5, 4, 6);
    std::vector<uint32_t> dst(6 * 4, 0xAAAAAAAA);
    for (int i = 0; i < 6; ++i) ScaleColumnIndexTable[i] = static_cast<uint32_t>(i / 2);
    for (int j = 0; j < 4; ++j) ScaleRowIndexTable[j] = static_cast<uint32_t>(j / 2);
    RenderJob job{};
    job.type = kJobScaleNearest;
    job.firstCol = 1, job.endCol = 5, job.x0 = 1, job.y0 = 1;
    job.srcWidth = 5, job.srcHeight = 4, job.dstWidth = 6, job.dstHeight = 4;
    job.src = src.image.pixels;
    job.dst = dst.data();
    RunRenderJobs(job, 0, 4);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 6; ++i) {
            const uint32_t want = i < 1 || i >= 5 ? 0 : src.pixels[(1 + j / 2) * 5 + 1 + i / 2];
            EXPECT_EQ(dst[j * 6 + i], want) << i << "," << j;
        }
}

TEST_F(WorkersTest, SmoothScalingRows) {
    StartWorkers(2);
    for (int f = 0; f < 256; ++f) SharpenTable[f] = static_cast<uint8_t>(f);
    Picture src(4, 3, 8);
    const int dw = 5, dh = 4;
    std::vector<uint32_t> dst(dw * dh, 0xAAAAAAAA);
    // Destination column i samples source x = 0.75 i: byte offset and weight.
    for (int i = 0; i < dw; ++i) {
        ScaleColumnIndexTable[i] = static_cast<uint32_t>((i * 3 / 4) * 4);
        const uint64_t fx = static_cast<uint64_t>((i * 3 % 4) * 64);
        ScaleColumnWeightTable[i] = fx * 0x0001000100010001ull;
    }
    RenderJob job{};
    job.type = kJobScaleSmooth;
    job.firstCol = 0, job.endCol = 4;  // the last column is cleared
    job.x0 = 0, job.y0 = 0, job.x1 = 300, job.y1 = 200;
    job.srcWidth = 4, job.srcHeight = 3, job.dstWidth = dw * 100, job.dstHeight = dh * 100;
    job.src = src.image.pixels;
    job.dst = dst.data();
    RunRenderJobs(job, 0, dh);
    for (int j = 0; j < dh; ++j) {
        const int64_t pos = (static_cast<int64_t>(j) * 256) * 200 / (dh * 100 - 100);
        const int fy = static_cast<int>(pos & 255), row = static_cast<int>(pos >> 8);
        for (int i = 0; i < dw; ++i) {
            uint32_t want = 0;
            if (i < 4) {
                const int fx = (i * 3 % 4) * 64, x = i * 3 / 4;
                auto byte = [&](int xx, int yy, int c) { return int((src.pixels[yy * 4 + xx] >> (8 * c)) & 255); };
                for (int c = 0; c < 4; ++c) {
                    const int64_t top = byte(x, row, c) * (256 - fx) + byte(x + 1, row, c) * fx;
                    const int64_t bottom = byte(x, row + 1, c) * (256 - fx) + byte(x + 1, row + 1, c) * fx;
                    const int64_t v = std::min<int64_t>(255, ((top * (256 - fy)) >> 16) + ((bottom * fy) >> 16));
                    want |= static_cast<uint32_t>(v) << (8 * c);
                }
            }
            EXPECT_EQ(dst[j * dw + i], want) << i << "," << j;
        }
    }
}

TEST_F(WorkersTest, ShutdownWhileIdleEndsEveryWorker) {
    StartWorkers(2);
    g_QuitRequested.store(1);
    ReleaseRenderWorkers();  // returns only once both threads have ended
    for (int i = 0; i < 2; ++i) EXPECT_EQ(g_WorkerThreads[i], nullptr);
    // Later batches (a frame that was still running) are drawn on the calling thread.
    Picture dst(4, 2, 1), src(4, 2, 2);
    RenderJob job{};
    job.type = kJobBlendOpaque;
    job.width = 4;
    job.dstImage = &dst.image;
    job.srcImage = &src.image;
    RunRenderJobs(job, 0, 2);
    EXPECT_EQ(0, std::memcmp(dst.pixels.data(), src.pixels.data(), 8 * 4));
    g_QuitRequested.store(0);
    CreateRenderWorkers();  // for TearDown
}

// A producer submits batch after batch while another thread raises the quit flag at a random
// moment, as a fatal error on the sound thread would; then shutdown releases the workers. The
// producer must never wait for a worker that has ended, and every batch must still be drawn.
TEST(RenderWorkersStress, QuitRaisedMidBatchNeverHangsTheProducer) {
    RunnablePaths();
    PresentationLock presenting;
    HangGuard guard("a render batch waited for a worker that had ended");
    const uint8_t savedCount = g_WorkerCount;
    std::mt19937 random(2024);
    for (int round = 0; round < 300; ++round) {
        g_QuitRequested.store(0);
        g_WorkerCount = static_cast<uint8_t>(1 + round % 2);
        CreateRenderWorkers();
        Picture src(32, 16, static_cast<uint32_t>(round));
        const int delayUs = static_cast<int>(random() % 400);
        std::thread raiser([delayUs] {
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            g_QuitRequested.store(1);
        });
        int batchesAfterQuit = 0;
        bool allDrawn = true;
        while (batchesAfterQuit < 5) {
            if (g_QuitRequested.load()) ++batchesAfterQuit;
            Picture dst(32, 16, 0);
            std::fill(dst.pixels.begin(), dst.pixels.end(), 0u);
            RenderJob job{};
            job.type = kJobBlendOpaque;  // Normal at full opacity: a copy
            job.width = 32;
            job.dstImage = &dst.image;
            job.srcImage = &src.image;
            RunRenderJobs(job, 0, 16);
            allDrawn = allDrawn && std::equal(src.pixels.begin(), src.pixels.begin() + 32 * 16, dst.pixels.begin());
        }
        raiser.join();
        EXPECT_TRUE(allDrawn) << "round " << round << ": rows were lost";
        ReleaseRenderWorkers();
    }
    g_QuitRequested.store(0);
    g_WorkerCount = savedCount;
}

// A host whose second worker thread, before it enters the worker loop, watches its own index in
// its job record while the producer fills that record for the first batch, as a thread that the
// system starts late would read it. The index must read 1 throughout.
class IndexWatchingHost : public HeadlessHost {
public:
    HostThread* StartThread(uint32_t (*proc)(void* arg), void* arg, int idealProcessor) override {
        if (idealProcessor != 1) return HeadlessHost::StartThread(proc, arg, idealProcessor);
        proc_ = proc;
        return HeadlessHost::StartThread(&Watch, this, idealProcessor);
    }
    void SetEvent(HostEvent* event) override {
        if (event == g_WorkerStartEvents[1]) startSet_.store(true);
        HeadlessHost::SetEvent(event);
    }
    std::atomic<bool> sawOtherIndex{false};

private:
    static uint32_t Watch(void* self) {
        auto& host = *static_cast<IndexWatchingHost*>(self);
        uint32_t* index = &g_RenderJobs[1].worker;
        while (!host.startSet_.load())
            if (__atomic_load_n(index, __ATOMIC_RELAXED) != 1) host.sawOtherIndex.store(true);
        return host.proc_(index);
    }
    uint32_t (*proc_)(void*) = nullptr;
    std::atomic<bool> startSet_{false};
};

TEST(RenderWorkersStress, ProducerNeverRewritesAWorkersIndex) {
    RunnablePaths();
    PresentationLock presenting;
    HangGuard guard("a worker served another worker's events");
    Host* savedHost = g_Host;
    const uint8_t savedCount = g_WorkerCount;
    g_WorkerCount = 2;
    g_QuitRequested.store(0);
    for (int round = 0; round < 200; ++round) {
        IndexWatchingHost host;
        g_Host = &host;
        CreateRenderWorkers();
        Picture src(8, 4, static_cast<uint32_t>(round)), dst(8, 4, 0);
        RenderJob job{};  // its `worker` is 0, as every caller's is
        job.type = kJobBlendOpaque;
        job.width = 8;
        job.dstImage = &dst.image;
        job.srcImage = &src.image;
        RunRenderJobs(job, 0, 4);
        g_QuitRequested.store(1);
        ReleaseRenderWorkers();
        g_QuitRequested.store(0);
        g_Host = savedHost;
        ASSERT_FALSE(host.sawOtherIndex.load()) << "round " << round;
        ASSERT_EQ(0, std::memcmp(dst.pixels.data(), src.pixels.data(), 8 * 4 * 4)) << "round " << round;
    }
    g_WorkerCount = savedCount;
}

}  // namespace
