// What the scaling benchmarks share: the cases, the throughput counter and pixman's scaling of
// the same pictures (the SRC operator through a scaling transform, as a compositor scales a frame).
#pragma once

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace scalingbench {

struct Size {
    int32_t w, h;
};
struct Case {
    Size src, dst;
};

inline std::string CaseName(const Case& c) {
    return std::to_string(c.src.w) + "x" + std::to_string(c.src.h) + "-" + std::to_string(c.dst.w) + "x" +
           std::to_string(c.dst.h);
}

inline void Report(benchmark::State& state, const Case& c) {
    state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(c.dst.w) * c.dst.h / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// Random pixels with the spare row and pixel behind them that a layer image has.
inline std::vector<uint32_t> RandomPicture(Size size, uint32_t seed) {
    std::vector<uint32_t> pixels(static_cast<size_t>(size.w) * (size.h + 1) + 1);
    std::mt19937 random(seed);
    for (auto& p : pixels) p = random();
    return pixels;
}

inline void Pixman(benchmark::State& state, const Case& c, pixman_filter_t filter) {
    std::vector<uint32_t> src = RandomPicture(c.src, 7), dst(static_cast<size_t>(c.dst.w) * c.dst.h);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, c.src.w, c.src.h, src.data(), c.src.w * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, c.dst.w, c.dst.h, dst.data(), c.dst.w * 4);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_int_to_fixed(c.src.w) / c.dst.w, pixman_int_to_fixed(c.src.h) / c.dst.h);
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, filter, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, c.dst.w, c.dst.h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    Report(state, c);
}

}  // namespace scalingbench
