// What the pixel tests share: the paths this machine can run, random rows that favour the bytes
// where formulas part ways, and a scope that installs one path's routines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/pixels/blend.h"
#include "display/pixels/pixel_ops.h"
#include "display/pixels/product_tables.h"
#include "display/pixels/render_workers.h"
#include "display/pixels/scale_kernels.h"
#include "engine/base/run_state.h"
#include "engine/base/threads.h"
#include "layers/compose/composition.h"

struct TestPath {
    PixelSet set;
    PixelCode code;
};

inline std::string PathName(const TestPath& p) {
    return std::string(p.set == PixelSet::kExt ? "Ext" : "Plain") + PixelCodeName(p.code);
}

// Every set in every code that this build has and this processor runs.
inline std::vector<TestPath> RunnablePaths() {
    static const bool ready = [] {
        InitPixelOps(1, 1);  // detects the processor
        FillProductTables();
        InitBlendTables();
        return true;
    }();
    (void)ready;
    std::vector<TestPath> paths;
    for (PixelCode code : {PixelCode::kC, PixelCode::kSse2, PixelCode::kAvx2})
        for (PixelSet set : {PixelSet::kPlain, PixelSet::kExt})
            if (CpuRunsPixelCode(code) && FindPixelOps(set, code)) paths.push_back({set, code});
    return paths;
}

// Installs a path's routines and kernels in the engine tables for the life of the scope.
class ScopedPixelPath {
public:
    explicit ScopedPixelPath(const TestPath& path)
        : savedOps_(PixelOpTable), savedKernels_(BlendFunctionTable), savedScale_(ScaleKernelTable) {
        PixelOpTable = *FindPixelOps(path.set, path.code);
        FillBlendFunctionTable(BlendFunctionTable, path.code);
        ScaleKernelTable = FindScaleKernels(path.code);
    }
    ~ScopedPixelPath() {
        PixelOpTable = savedOps_;
        BlendFunctionTable = savedKernels_;
        ScaleKernelTable = savedScale_;
    }
    ScopedPixelPath(const ScopedPixelPath&) = delete;
    ScopedPixelPath& operator=(const ScopedPixelPath&) = delete;

private:
    PixelOps savedOps_;
    BlendKernels savedKernels_;
    ScaleRowKernels savedScale_;
};

class RowRandom {
public:
    explicit RowRandom(uint32_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // xorshift64* scaled into the range: the parity tests draw tens of millions of bytes, and the
    // standard engine and distribution without optimisation took most of their time.
    int Between(int lo, int hi) {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        const uint64_t draw = (state_ * 0x2545F4914F6CDD1Dull) >> 32;
        const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1);
        return static_cast<int>(lo + static_cast<int64_t>((draw * span) >> 32));
    }
    // A byte, often one of those at the edges of the formulas.
    uint8_t Byte() {
        static const uint8_t edges[] = {0, 1, 2, 126, 127, 128, 129, 253, 254, 255};
        return Between(0, 3) == 0 ? edges[Between(0, 9)] : static_cast<uint8_t>(Between(0, 255));
    }
    // A weight or opacity in lo..hi, often one where a formula changes course.
    int Weight(int lo, int hi) {
        static const int edges[] = {0, 1, 2, 127, 128, 129, 254, 255, 256};
        if (Between(0, 2) == 0) {
            const int e = edges[Between(0, 8)];
            if (e >= lo && e <= hi) return e;
        }
        return Between(lo, hi);
    }
    void Fill(std::vector<uint8_t>& bytes) {
        for (auto& b : bytes) b = Byte();
    }

private:
    uint64_t state_;
};

// A rule weight table as the compositor makes them (some entries 1 or less, at most 256).
inline void FillRuleWeights(RowRandom& random) {
    for (int i = 0; i < 256; ++i) RuleWeightTable[i] = random.Between(-40, 256);
}

// Render workers for one test: started on demand, released with a quit, as at shutdown, when the
// scope ends.
class TestWorkers {
public:
    TestWorkers() = default;
    TestWorkers(const TestWorkers&) = delete;
    TestWorkers& operator=(const TestWorkers&) = delete;
    ~TestWorkers() { Release(); }
    void Start(uint8_t count) {
        saved_ = g_WorkerCount;
        g_WorkerCount = count;
        CreateRenderWorkers();
        started_ = true;
    }
    void Release() {
        if (!started_) return;
        g_QuitRequested.store(1);
        ReleaseRenderWorkers();
        g_WorkerCount = saved_;
        started_ = false;
        g_QuitRequested.store(0);
    }

private:
    bool started_ = false;
    uint8_t saved_ = 1;
};
