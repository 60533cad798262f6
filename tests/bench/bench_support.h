// What the pixel benchmarks share: the memory floor loop and a reporter that keeps each
// benchmark's milliseconds per frame for a summary after the run.
#pragma once

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "display/pixels/cpu_features.h"

namespace benchsupport {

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

}  // namespace benchsupport
