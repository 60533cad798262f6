// What the pixel benchmarks share: aligned frames, the last-level cache size, the memory floor
// loop and a reporter that keeps each benchmark's milliseconds per frame for a summary after the
// run.
#pragma once

#include <benchmark/benchmark.h>
#include <immintrin.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "display/pixels/cpu_features.h"

namespace benchsupport {

// 64-byte aligned memory, released with FreeAligned. Aligned operator new: MinGW's C library has
// no aligned_alloc.
inline void* NewAligned(size_t bytes) { return ::operator new(bytes, std::align_val_t{64}); }
inline void FreeAligned(void* p) { ::operator delete(p, std::align_val_t{64}); }

// The size of the last-level cache, 0 when the system does not say.
inline size_t LastLevelCacheBytes() {
#ifdef _WIN32
    DWORD bytes = 0;
    GetLogicalProcessorInformation(nullptr, &bytes);
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> info(bytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
    if (info.empty() || !GetLogicalProcessorInformation(info.data(), &bytes)) return 0;
    size_t size = 0;
    BYTE level = 0;
    for (const SYSTEM_LOGICAL_PROCESSOR_INFORMATION& i : info) {
        if (i.Relationship != RelationCache || i.Cache.Type == CacheInstruction || i.Cache.Level < level) continue;
        size = i.Cache.Level > level ? i.Cache.Size : std::max<size_t>(size, i.Cache.Size);
        level = i.Cache.Level;
    }
    return size;
#else
    std::ifstream f("/sys/devices/system/cpu/cpu0/cache/index3/size");
    size_t kb = 0;
    if (f >> kb) return kb << 10;
    const long bytes = sysconf(_SC_LEVEL3_CACHE_SIZE);
    return bytes > 0 ? static_cast<size_t>(bytes) : 0;
#endif
}

__attribute__((target("avx2"))) inline void ReadTwoWriteOneAvx2(uint32_t* dst, const uint32_t* src, size_t n) {
    for (size_t i = 0; i < n; i += 8) {
        const __m256i d = _mm256_load_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i s = _mm256_load_si256(reinterpret_cast<const __m256i*>(src + i));
        _mm256_store_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_avg_epu8(d, s));
    }
}

inline void ReadTwoWriteOneSse2(uint32_t* dst, const uint32_t* src, size_t n) {
    for (size_t i = 0; i < n; i += 4) {
        const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i s = _mm_load_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + i), _mm_avg_epu8(d, s));
    }
}

// The least a blend can cost: read two frames, write one. n pixels, 32-byte aligned, a multiple of 8.
inline void ReadTwoWriteOne(uint32_t* dst, const uint32_t* src, size_t n) {
    if (g_CpuHasAvx2) ReadTwoWriteOneAvx2(dst, src, n);
    else ReadTwoWriteOneSse2(dst, src, n);
}

// The median when the run was repeated (results near the memory floor differ by less than the
// noise of one run), else the one run; in the benchmark's unit.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.run_name.str();
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (median) medians_[name] = true;
            if (median || (r.run_type == Run::RT_Iteration && !medians_.count(name))) ms[name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Get(const std::string& name) const {
        const auto it = ms.find(name);
        return it == ms.end() ? -1.0 : it->second;
    }

private:
    std::map<std::string, bool> medians_;
};

// Runs the benchmarks that the command line selects, then prints `summary` of what they measured.
template <class Summary>
int RunWithSummary(int argc, char** argv, Summary summary) {
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    summary(reporter);
    return 0;
}

}  // namespace benchsupport
