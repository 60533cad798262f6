// Composition of a 1920x1080 root group through ComposeWindowIfDirty on the render workers (and
// with none, so that composition's own cost shows apart from the hand-off), beside the blend
// kernels alone over the same rows and the memory floor, warm and cold; a small layer moving over
// the scene; an opaque top layer; a sprite beside pixman OVER; an empty batch.
// Run it with tools/bench-compose.sh, pinned to two CPUs (the two-worker rows need both); under Wine
// beside the native build with VK_BENCH_CPU=2,3 tools/bench-wine.sh composition.
//
// Warm: the N layers share one picture, so the group and its source (16 MB) stay in the
// last-level cache. Cold: every layer has a picture of its own and each frame takes the next
// group and layers from a pool twice the size of the last-level cache.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "display/pixels/blend.h"
#include "display/pixels/pixel_ops.h"
#include "display/pixels/product_tables.h"
#include "display/pixels/render_workers.h"
#include "display/window/engine_window.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"
#include "layers/compose/composition.h"
#include "layers/compose/dirty_marks.h"
#include "layers/layer_image.h"
#include "program/user_settings.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr size_t kPixels = size_t{kWidth} * kHeight;
constexpr size_t kRowBytes = size_t{kWidth} * 4;
// A spare row behind every picture, as the layer code allocates them.
constexpr size_t kFrameBytes = (kPixels + kWidth) * 4;
constexpr int32_t kPartialOpacity = 128;
constexpr int kLayerCounts[] = {1, 4, 8};
constexpr int kThreadCounts[] = {1, 2};
// 0: no worker started, so the rows are drawn on the calling thread: composition without the
// workers' hand-off.
constexpr int kWorkerCounts[] = {0, 1, 2};
int ThreadsOf(int workers) { return workers < 1 ? 1 : workers; }
constexpr int kMoverSide = 256;
constexpr int kMoverStepX = 8, kMoverStepY = 4;  // pixels per frame
// The pool when the cache size cannot be read.
constexpr size_t kFallbackLastLevelCache = size_t{64} << 20;
constexpr double kOverheadGoal = 1.10;   // composition / its kernels alone
constexpr double kTwoWorkerGoal = 1.20;  // the same on two workers / the kernels on two threads
constexpr double kMoveGoal = 0.10;      // moving frame / full recomposition

std::map<std::string, double> g_Areas;  // recomposed pixels per frame, by benchmark

size_t LastLevelCacheBytes() {
    const size_t bytes = benchsupport::LastLevelCacheBytes();
    return bytes > 0 ? bytes : kFallbackLastLevelCache;
}

uint32_t* NewFrame(uint64_t seed) {
    auto* p = static_cast<uint32_t*>(benchsupport::NewAligned(kFrameBytes));
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < kFrameBytes / 4; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        p[i] = static_cast<uint32_t>(x);
    }
    return p;
}

// Warm: the group's picture and the one picture every layer shows.
struct WarmFrames {
    uint32_t* dst = NewFrame(1);
    uint32_t* src = NewFrame(2);
};
WarmFrames& Warm() {
    static WarmFrames frames;
    return frames;
}

// Cold: frames taken in turn, never again before the whole pool has gone by.
struct ColdPool {
    std::vector<uint32_t*> frames;
    size_t next = 0;
    ColdPool() {
        const size_t count = 2 * LastLevelCacheBytes() / kFrameBytes + 1;
        for (size_t i = 0; i < count; ++i) frames.push_back(NewFrame(100 + i));
    }
    uint32_t* Take() {
        uint32_t* f = frames[next];
        next = (next + 1) % frames.size();
        return f;
    }
};
ColdPool& Cold() {
    static ColdPool pool;
    return pool;
}

// A character on a clear frame: per row a premultiplied figure whose opaque core is a fifth of
// the row and whose soft edges are two fifteenths, on average over the rows, the rest clear.
uint32_t* SpriteFrame() {
    static uint32_t* frame = [] {
        uint32_t* p = NewFrame(3);
        for (int y = 0; y < kHeight; ++y) {
            const double sway = std::sin(2 * std::numbers::pi * y / kHeight);
            const double girth = 1 + 0.5 * std::sin(6 * std::numbers::pi * y / kHeight);  // three whole periods: mean 1
            const double centre = kWidth / 2.0 + kWidth / 10.0 * sway;
            const double core = kWidth / 10.0 * girth, edge = kWidth / 15.0 * girth;
            uint32_t* row = p + size_t{kWidth} * y;
            for (int x = 0; x < kWidth; ++x) {
                const double d = std::fabs(x + 0.5 - centre);
                uint32_t a = d < core ? 255 : d < core + edge ? static_cast<uint32_t>(254 * (core + edge - d) / edge) + 1 : 0;
                const uint32_t c = row[x];
                auto channel = [&](int shift) { return (((c >> shift) & 0xFF) * a / 255) << shift; };
                row[x] = (a << 24) | channel(16) | channel(8) | channel(0);
            }
        }
        return p;
    }();
    return frame;
}

// Two threads that split rows with a spin hand-off, for the kernels and the floor alone: what
// the work costs on two CPUs without the workers' hand-off.
class TwoThreads {
public:
    TwoThreads() : helper_([this] { Loop(); }) {}
    ~TwoThreads() {
        stop_.store(true);
        generation_.fetch_add(1, std::memory_order_release);
        helper_.join();
    }
    // work(first, end) over rows [0, kHeight): this thread the first half, the helper the rest.
    void Run(const std::function<void(int, int)>& work) {
        work_ = &work;
        const uint64_t g = generation_.fetch_add(1, std::memory_order_release) + 1;
        work(0, kHeight / 2);
        while (done_.load(std::memory_order_acquire) != g) std::this_thread::yield();
    }

private:
    void Loop() {
        uint64_t seen = 0;
        for (;;) {
            uint64_t g;
            // Yields while waiting: on a loaded machine a pure spin would hold the CPU its partner needs.
            while ((g = generation_.load(std::memory_order_acquire)) == seen) std::this_thread::yield();
            seen = g;
            if (stop_.load()) return;
            (*work_)(kHeight / 2, kHeight);
            done_.store(g, std::memory_order_release);
        }
    }
    std::atomic<uint64_t> generation_{0}, done_{0};
    std::atomic<bool> stop_{false};
    const std::function<void(int, int)>* work_ = nullptr;
    std::thread helper_;
};

// Rows [0, kHeight) on this thread alone, or split with `pair`'s helper.
void RunRows(TwoThreads* pair, const std::function<void(int, int)>& work) {
    if (pair) pair->Run(work);
    else work(0, kHeight);
}
std::unique_ptr<TwoThreads> ThreadsFor(int threads) { return threads == 2 ? std::make_unique<TwoThreads>() : nullptr; }

// The workers for one benchmark, released after it.
struct WorkersScope {
    uint8_t saved = g_WorkerCount;
    explicit WorkersScope(int count) {
        g_WorkerCount = static_cast<uint8_t>(ThreadsOf(count));
        if (count > 0) CreateRenderWorkers();
    }
    ~WorkersScope() {
        ReleaseRenderWorkers();
        g_WorkerCount = saved;
    }
};

// A window's root group "W0" under a nameless root, with the layers the benchmark adds.
class Scene {
public:
    Scene() {
        root_ = NewNode("", true, nullptr, 0);
        group_ = NewNode("W0", true, root_, 1);
        LayerImage& g = ImageFor(group_);
        g.width = kWidth;
        g.height = kHeight;
        g.pixels = Warm().dst;
        record_.shown = 1;
        record_.rootLayer = group_;
    }
    ~Scene() {
        for (NamedNode* n : nodes_) {
            std::free(n->name);
            std::free(n);
        }
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    LayerImage& Group() { return *static_cast<LayerImage*>(group_->payload); }
    // A Normal layer drawn at `opacity`; source alpha when `alpha`.
    LayerImage& Add(int64_t x, int64_t y, int32_t w, int32_t h, const uint32_t* pixels, int32_t opacity, bool alpha) {
        NamedNode* n = NewNode("l", false, group_, static_cast<int64_t>(nodes_.size()));
        LayerImage& l = ImageFor(n);
        l.x = x;
        l.y = y;
        l.width = w;
        l.height = h;
        l.pixels = const_cast<uint32_t*>(pixels);
        l.opacity = static_cast<int16_t>(opacity);
        l.hasAlpha = alpha ? 1 : 0;
        layers_.push_back(n);
        return l;
    }
    NamedNode* Layer(size_t i) const { return layers_[i]; }
    size_t LayerCount() const { return layers_.size(); }

    // A frame as the frame step runs it: compose, then (after presenting) reset the marks.
    void Compose() {
        if (ComposeWindowIfDirty(&record_) != 0) std::abort();
    }
    void Reset() { ResetDirtyRects(root_->firstChild); }
    void MarkWhole() { MarkLayerDirty(group_); }
    // A frame in which everything changed.
    void FullFrame() {
        MarkWhole();
        Compose();
        Reset();
    }
    // The marks of the layer command for a new position: the old place, then the new one.
    void Move(NamedNode* node, int64_t x, int64_t y) {
        LayerImage& l = *static_cast<LayerImage*>(node->payload);
        PropagateDirtyToParents(node);
        l.x = x;
        l.y = y;
        PropagateDirtyToParents(node);
    }
    int64_t RecomposedPixels() {
        const int64_t* a = Group().recomposeArea;
        return a[2] < a[0] ? 0 : (a[2] - a[0] + 1) * (a[3] - a[1] + 1);
    }

private:
    NamedNode* NewNode(const char* name, bool group, NamedNode* parent, int64_t key) {
        NamedNode* n = CreateNamedNode(name, static_cast<uint32_t>(std::strlen(name)), group);
        nodes_.push_back(n);
        if (parent) InsertChildSorted(parent, n, key);
        return n;
    }
    LayerImage& ImageFor(NamedNode* n) {
        images_.push_back(std::make_unique<LayerImage>());
        LayerImage& l = *images_.back();
        l = LayerImage{};
        l.opacity = 256;
        l.rulePhase = 256;
        l.ruleVague = 256;
        l.visible = 1;
        l.recomposeArea[0] = l.recomposeArea[1] = kEmptyAreaLow;
        l.recomposeArea[2] = l.recomposeArea[3] = kEmptyAreaHigh;
        n->payload = &l;
        return l;
    }

    NamedNode* root_;
    NamedNode* group_;
    std::vector<NamedNode*> nodes_;
    std::vector<NamedNode*> layers_;
    std::vector<std::unique_ptr<LayerImage>> images_;
    WindowRecord record_{};
};

void Report(benchmark::State& state, int layers) {
    state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(kPixels) * layers / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// The pictures of one frame: the group's and one per layer.
struct FrameSet {
    uint32_t* dst;
    std::vector<const uint32_t*> src;
};
FrameSet NextFrames(bool cold, int layers) {
    FrameSet f{cold ? Cold().Take() : Warm().dst, {}};
    for (int i = 0; i < layers; ++i) f.src.push_back(cold ? Cold().Take() : Warm().src);
    return f;
}

void Floor(benchmark::State& state, bool cold, int layers, int threads) {
    const std::unique_ptr<TwoThreads> pair = ThreadsFor(threads);
    for (auto _ : state) {
        const FrameSet f = NextFrames(cold, layers);
        for (const uint32_t* src : f.src)
            RunRows(pair.get(), [&](int first, int end) {
                const size_t at = size_t{kWidth} * first;
                benchsupport::ReadTwoWriteOne(f.dst + at, src + at, size_t{kWidth} * (end - first));
            });
        benchmark::ClobberMemory();
    }
    Report(state, layers);
}

// One batch that draws nothing: what the workers' hand-off costs each layer.
void HandOff(benchmark::State& state, int workers) {
    WorkersScope scope(workers);
    RenderJob job{};
    for (auto _ : state) RunRenderJobs(job, 0, kHeight);
}

// What composition clears before the first layer when no layer covers the dirty area.
void Clear(benchmark::State& state) {
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) PixelOpTable.zeroBytes(Warm().dst + size_t{kWidth} * y, kRowBytes);
        benchmark::ClobberMemory();
    }
    Report(state, 1);
}

void CopyFloor(benchmark::State& state, int threads) {
    const std::unique_ptr<TwoThreads> pair = ThreadsFor(threads);
    for (auto _ : state) {
        RunRows(pair.get(), [&](int first, int end) {
            const size_t at = size_t{kWidth} * first;
            std::memcpy(Warm().dst + at, Warm().src + at, kRowBytes * (end - first));
        });
        benchmark::ClobberMemory();
    }
    Report(state, 1);
}

// The kernels that composition runs, called directly over the same rows, one pass a layer.
void Kernels(benchmark::State& state, bool cold, int layers, int threads) {
    int32_t opacity = kPartialOpacity;
    const BlendRowFn kernel = FindBlendRowKernel(kSourceOpaque, kBlendNormal, &opacity);
    const std::unique_ptr<TwoThreads> pair = ThreadsFor(threads);
    for (auto _ : state) {
        const FrameSet f = NextFrames(cold, layers);
        RunRows(pair.get(), [&](int first, int end) {
            for (const uint32_t* src : f.src)
                for (int y = first; y < end; ++y)
                    kernel(f.dst + size_t{kWidth} * y, src + size_t{kWidth} * y, opacity, kRowBytes);
        });
        benchmark::ClobberMemory();
    }
    Report(state, layers);
}

// The same kernels over a copy of an opaque picture instead of a cleared frame: what composition
// without the clear runs.
void KernelsOverCopy(benchmark::State& state, int layers, int threads) {
    int32_t opacity = kPartialOpacity;
    const BlendRowFn kernel = FindBlendRowKernel(kSourceOpaque, kBlendNormal, &opacity);
    const BlendRowFn copy = BlendFunctionTable.opaque[kBlendNormal][1];
    const std::unique_ptr<TwoThreads> pair = ThreadsFor(threads);
    static uint32_t* const out = NewFrame(6);  // the group's picture; the copy comes from Warm().dst
    for (auto _ : state) {
        RunRows(pair.get(), [&](int first, int end) {
            for (int y = first; y < end; ++y)
                copy(out + size_t{kWidth} * y, Warm().dst + size_t{kWidth} * y, 256, kRowBytes);
            for (int i = 0; i < layers; ++i)
                for (int y = first; y < end; ++y)
                    kernel(out + size_t{kWidth} * y, Warm().src + size_t{kWidth} * y, opacity, kRowBytes);
        });
        benchmark::ClobberMemory();
    }
    Report(state, layers + 1);
}

// The scene of Compose (warm) over an opaque full-opacity picture that covers the frame: the
// composition starts from it with a copy and clears nothing.
void ComposeOverCopy(benchmark::State& state, int layers, int workers) {
    WorkersScope scope(workers);
    Scene scene;
    scene.Add(0, 0, kWidth, kHeight, Warm().dst, 256, false);
    for (int i = 0; i < layers; ++i) scene.Add(0, 0, kWidth, kHeight, Warm().src, kPartialOpacity, false);
    scene.Group().pixels = NewFrame(5);
    for (auto _ : state) {
        scene.FullFrame();
        benchmark::ClobberMemory();
    }
    benchsupport::FreeAligned(scene.Group().pixels);
    Report(state, layers + 1);
}

void Compose(benchmark::State& state, bool cold, int layers, int workers) {
    WorkersScope scope(workers);
    Scene scene;
    for (int i = 0; i < layers; ++i) scene.Add(0, 0, kWidth, kHeight, Warm().src, kPartialOpacity, false);
    for (auto _ : state) {
        const FrameSet f = NextFrames(cold, layers);
        scene.Group().pixels = f.dst;
        for (int i = 0; i < layers; ++i) static_cast<LayerImage*>(scene.Layer(i)->payload)->pixels = const_cast<uint32_t*>(f.src[i]);
        scene.FullFrame();
        benchmark::ClobberMemory();
    }
    Report(state, layers);
}

// The scene of Compose (warm) with a 256x256 sprite on top that moves by a small step each
// frame, or jumps between two far corners; kFull recomposes the whole scene instead.
enum class Motion { kStep, kJump, kFull };
void Mover(benchmark::State& state, const std::string& name, int layers, int workers, Motion motion) {
    WorkersScope scope(workers);
    Scene scene;
    for (int i = 0; i < layers; ++i) scene.Add(0, 0, kWidth, kHeight, Warm().src, kPartialOpacity, false);
    scene.Add(0, 0, kMoverSide, kMoverSide, SpriteFrame(), 256, true);
    NamedNode* mover = scene.Layer(scene.LayerCount() - 1);
    scene.FullFrame();
    int64_t x = 0, y = 0, dx = kMoverStepX, dy = kMoverStepY, frames = 0, area = 0;
    for (auto _ : state) {
        if (motion == Motion::kFull) {
            scene.MarkWhole();
        } else if (motion == Motion::kJump) {
            const bool across = frames & 1;  // not `far`: a macro of the Windows headers
            scene.Move(mover, across ? kWidth - kMoverSide : 0, across ? kHeight - kMoverSide : 0);
        } else {
            if (x + dx < 0 || x + dx > kWidth - kMoverSide) dx = -dx;
            if (y + dy < 0 || y + dy > kHeight - kMoverSide) dy = -dy;
            x += dx;
            y += dy;
            scene.Move(mover, x, y);
        }
        scene.Compose();
        area += scene.RecomposedPixels();
        scene.Reset();
        ++frames;
    }
    if (frames) g_Areas[name] = static_cast<double>(area) / frames;
    Report(state, layers);
}

// N layers with an opaque, full-opacity Normal layer on top that covers them all.
void OpaqueTop(benchmark::State& state, int layers, int workers) {
    WorkersScope scope(workers);
    Scene scene;
    for (int i = 0; i < layers - 1; ++i) scene.Add(0, 0, kWidth, kHeight, Warm().dst, kPartialOpacity, false);
    scene.Add(0, 0, kWidth, kHeight, Warm().src, 256, false);
    scene.Group().pixels = NewFrame(4);
    for (auto _ : state) {
        scene.FullFrame();
        benchmark::ClobberMemory();
    }
    benchsupport::FreeAligned(scene.Group().pixels);
    Report(state, 1);
}

void CopyKernel(benchmark::State& state) {
    const BlendRowFn kernel = BlendFunctionTable.opaque[kBlendNormal][1];
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            kernel(Warm().dst + size_t{kWidth} * y, Warm().src + size_t{kWidth} * y, 256, kRowBytes);
        benchmark::ClobberMemory();
    }
    Report(state, 1);
}

void SpriteKernel(benchmark::State& state) {
    const BlendRowFn kernel = BlendFunctionTable.alpha[kBlendNormal][1];
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            kernel(Warm().dst + size_t{kWidth} * y, SpriteFrame() + size_t{kWidth} * y, 256, kRowBytes);
        benchmark::ClobberMemory();
    }
    Report(state, 1);
}

void SpritePixman(benchmark::State& state) {
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, Warm().dst, kWidth * 4);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, SpriteFrame(), kWidth * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    Report(state, 1);
}

// The sprite over an opaque background: a copy and one source-alpha blend.
void SpriteCompose(benchmark::State& state, int workers) {
    WorkersScope scope(workers);
    Scene scene;
    scene.Add(0, 0, kWidth, kHeight, Warm().src, 256, false);
    scene.Add(0, 0, kWidth, kHeight, SpriteFrame(), 256, true);
    for (auto _ : state) {
        scene.FullFrame();
        benchmark::ClobberMemory();
    }
    Report(state, 2);
}
std::string Key(const char* kind, const char* what, int layers, char unit, int count) {
    return std::string(kind) + "/" + what + "/N" + std::to_string(layers) + "/" + unit + std::to_string(count);
}
const char* const kCaches[] = {"warm", "cold"};
const char* const kMotions[] = {"step", "jump", "full"};

void Register(const std::string& name, std::function<void(benchmark::State&)> fn) {
    benchmark::RegisterBenchmark(name.c_str(), std::move(fn))->Unit(benchmark::kMillisecond)->UseRealTime();
}

void RegisterAll() {
    for (const char* cache : kCaches) {
        const bool cold = cache == kCaches[1];
        for (int n : kLayerCounts) {
            for (int t : kThreadCounts) {
                Register(Key("floor", cache, n, 't', t), [=](benchmark::State& s) { Floor(s, cold, n, t); });
                Register(Key("kernels", cache, n, 't', t), [=](benchmark::State& s) { Kernels(s, cold, n, t); });
            }
            for (int w : kWorkerCounts)
                Register(Key("compose", cache, n, 'w', w), [=](benchmark::State& s) { Compose(s, cold, n, w); });
        }
    }
    for (int m = 0; m < 3; ++m)
        for (int n : kLayerCounts)
            for (int w : kWorkerCounts) {
                const std::string name = Key("move", kMotions[m], n, 'w', w);
                Register(name, [=](benchmark::State& s) { Mover(s, name, n, w, static_cast<Motion>(m)); });
            }
    for (int t : kThreadCounts) Register("floor/copy/t" + std::to_string(t), [=](benchmark::State& s) { CopyFloor(s, t); });
    for (int w : kWorkerCounts) {
        for (int n : kLayerCounts)
            Register(Key("opaque", "top", n, 'w', w), [=](benchmark::State& s) { OpaqueTop(s, n, w); });
        Register("sprite/compose/w" + std::to_string(w), [=](benchmark::State& s) { SpriteCompose(s, w); });
    }
    for (int t : kThreadCounts)
        Register(Key("kernels", "overcopy", 1, 't', t), [=](benchmark::State& s) { KernelsOverCopy(s, 1, t); });
    for (int w : kWorkerCounts)
        Register(Key("compose", "overcopy", 1, 'w', w), [=](benchmark::State& s) { ComposeOverCopy(s, 1, w); });
    Register("kernels/copy/t1", CopyKernel);
    Register("clear/t1", Clear);
    for (int w : kThreadCounts)
        benchmark::RegisterBenchmark(("handoff/w" + std::to_string(w)).c_str(), [=](benchmark::State& s) { HandOff(s, w); })
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    Register("sprite/kernel/t1", SpriteKernel);
    Register("sprite/pixman_OVER/t1", SpritePixman);
}

// Registered with real time: the calling thread sleeps while the workers blend.
double Ms(const benchsupport::SummaryReporter& r, const std::string& name) { return r.Get(name + "/real_time"); }

void Goal(const char* what, bool met) { std::printf("  [%s] %s\n", met ? "met" : "NOT MET", what); }

void PrintSummary(const benchsupport::SummaryReporter& r) {
    std::printf("\nComposition of N full-screen Normal layers at opacity %d, ms per %dx%d frame\n", kPartialOpacity,
                kWidth, kHeight);
    std::printf("(w: render workers, 0 for none: the rows drawn on the calling thread; kernels and floor on as many\n"
                " threads, at least one; +%%: composition over its kernels)\n");
    std::printf("(no layer covers the frame, so composition clears it, row by row in the first layer's batch;\n"
                " the clear alone on the calling thread: %.3f ms; a batch that draws nothing: %.1f us on 1 worker,\n"
                " %.1f us on 2)\n", Ms(r, "clear/t1"), Ms(r, "handoff/w1"), Ms(r, "handoff/w2"));
    std::printf("%-8s %2s %2s %9s %9s %7s %9s\n", "cache", "N", "w", "compose", "kernels", "+%", "floor*N");
    bool overheadMet[3] = {true, true, true};
    auto row = [&](const char* cache, int n, int w, int layers) {
        const int t = ThreadsOf(w);
        const double c = Ms(r, Key("compose", cache, n, 'w', w)), k = Ms(r, Key("kernels", cache, n, 't', t));
        std::printf("%-8s %2d %2d %9.3f %9.3f %7.1f", cache, layers, w, c, k, 100 * (c / k - 1));
        if (std::strcmp(cache, "overcopy") != 0) std::printf(" %9.3f", Ms(r, Key("floor", cache, n, 't', t)));
        std::printf("\n");
        overheadMet[w] = overheadMet[w] && c > 0 && k > 0 && c <= (w == 2 ? kTwoWorkerGoal : kOverheadGoal) * k;
    };
    for (const char* cache : kCaches)
        for (int n : kLayerCounts)
            for (int w : kWorkerCounts) row(cache, n, w, n);
    std::printf("Without the clear: an opaque full-opacity layer below covers the frame (copy, then N layers; the\n"
                "kernels: the copy and the blends)\n");
    for (int w : kWorkerCounts) row("overcopy", 1, w, 2);
    bool twoNotSlower = true;
    for (const char* cache : kCaches)
        for (int n : kLayerCounts) {
            const double one = Ms(r, Key("compose", cache, n, 'w', 1)), two = Ms(r, Key("compose", cache, n, 'w', 2));
            twoNotSlower = twoNotSlower && one > 0 && two > 0 && two <= one;
        }

    std::printf("\nA %dx%d sprite over the warm scene: moving %d,%d px a frame, jumping between far corners, "
                "or the whole scene\n", kMoverSide, kMoverSide, kMoverStepX, kMoverStepY);
    std::printf("%-5s %2s %2s %9s %9s %7s %12s\n", "move", "N", "w", "ms", "full ms", "share", "pixels");
    bool moveMet[3] = {true, true, true};
    for (int m = 0; m < 2; ++m)
        for (int n : kLayerCounts)
            for (int w : kWorkerCounts) {
                const std::string name = Key("move", kMotions[m], n, 'w', w);
                const double t = Ms(r, name), full = Ms(r, Key("move", kMotions[2], n, 'w', w));
                std::printf("%-5s %2d %2d %9.3f %9.3f %6.1f%% %12.0f\n", kMotions[m], n, w, t, full, 100 * t / full,
                            g_Areas[name]);
                if (m == 0) moveMet[w] = moveMet[w] && t > 0 && full > 0 && t <= kMoveGoal * full;
            }

    std::printf("\nAn opaque full-opacity top layer over N-1 layers: one copy (copy kernel %.3f ms, memcpy floor "
                "%.3f ms on 1 thread, %.3f ms on 2)\n", Ms(r, "kernels/copy/t1"), Ms(r, "floor/copy/t1"),
                Ms(r, "floor/copy/t2"));
    std::printf("%-5s %2s %2s %9s\n", "", "N", "w", "ms");
    bool opaqueMet[3] = {true, true, true};
    for (int n : kLayerCounts)
        for (int w : kWorkerCounts) {
            const double t = Ms(r, Key("opaque", "top", n, 'w', w));
            std::printf("%-5s %2d %2d %9.3f\n", "top", n, w, t);
            opaqueMet[w] = opaqueMet[w] && t > 0 && t <= kOverheadGoal * Ms(r, "kernels/copy/t1");
        }

    const double kernel = Ms(r, "sprite/kernel/t1"), pixman = Ms(r, "sprite/pixman_OVER/t1");
    std::printf("\nSprite (2/3 clear, 1/5 opaque, the rest soft edge), full frame: kernel %.3f ms, pixman OVER %.3f "
                "ms (%.1fx); over an opaque background (copy + blend) composed on the calling thread %.3f ms, on 1 "
                "worker %.3f ms, on 2 %.3f ms\n",
                kernel, pixman, pixman / kernel, Ms(r, "sprite/compose/w0"), Ms(r, "sprite/compose/w1"),
                Ms(r, "sprite/compose/w2"));

    std::printf("\nGoals:\n");
    for (int w : kWorkerCounts) {
        std::printf(" %s:\n", w == 0 ? "on the calling thread" : w == 1 ? "on 1 worker" : "on 2 workers");
        Goal(w == 2 ? "composition adds at most 20% to its kernels alone on two threads (every N, warm and cold)"
                    : "composition adds at most 10% to its kernels alone (every N, warm and cold)",
             overheadMet[w]);
        if (w == 2) Goal("two workers are never slower than one (every N, warm and cold)", twoNotSlower);
        Goal("a moving layer costs at most 10% of a full recomposition", moveMet[w]);
        Goal("an opaque top layer costs one copy (within 10% of the copy kernel, any N)", opaqueMet[w]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    InitPixelOps(g_AllowExtPixelOpsSse, g_AllowExtPixelOpsSse2);
    FillProductTables();
    InitBlendTables();
    std::printf("pixel path: %s set, %s code; last-level cache %zu MB, cold pool %zu frames of %zu MB\n",
                PixelSetName(g_PixelPath.set), PixelCodeName(g_PixelPath.code), LastLevelCacheBytes() >> 20,
                Cold().frames.size(), kFrameBytes >> 20);
    RegisterAll();
    return benchsupport::RunWithSummary(argc, argv, PrintSummary);
}
