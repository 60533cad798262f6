// From a picture file's bytes in memory to the finished layer picture, beside plain libpng and
// libjpeg-turbo decoding the same bytes into the same B, G, R, A layout. The picture is a
// 1920 x 1080 photo-like gradient with noise, as a PNG and as a quality-90 JPEG.
//   cmake --preset native-release && cmake --build --preset native-release --target bench_picture_decode
//   build/native-release/tests/bench_picture_decode
#include <benchmark/benchmark.h>

#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/base/headless/headless_host.h"
#include "layers/image/image_load.h"
#include "layers/layer_image.h"
#include "tests/bench/plain_jpeg.h"
#include "tests/unit/layers/image/picture_files.h"

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;

std::vector<uint8_t> PhotoRgb() {
    std::vector<uint8_t> rgb(size_t{kWidth} * kHeight * 3);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            noise = noise * 1103515245u + 12345;
            uint8_t* p = &rgb[(size_t{y} * kWidth + x) * 3];
            const int n = static_cast<int>((noise >> 16) & 15) - 8;
            p[0] = static_cast<uint8_t>(std::clamp(static_cast<int>(x * 255 / kWidth) + n, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(static_cast<int>(y * 255 / kHeight) + n, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(static_cast<int>((x + y) * 255 / (kWidth + kHeight)) + n, 0, 255));
        }
    return rgb;
}

const std::vector<uint8_t>& PngFile() {
    static const std::vector<uint8_t> file = [] {
        picfiles::Png png;
        png.width = kWidth, png.height = kHeight;
        png.rows = PhotoRgb();
        return png.Bytes();
    }();
    return file;
}

const std::vector<uint8_t>& JpegFile() {
    static const std::vector<uint8_t> file = picfiles::Jpeg(kWidth, kHeight, 3, PhotoRgb(), 90);
    return file;
}

void EnginePng(benchmark::State& state) {
    const std::vector<uint8_t>& file = PngFile();
    for (auto _ : state) {
        LayerImage image{};
        bool opaque = false;
        if (DecodePngBytesOpaque(&image, file.data(), file.size(), "bench.png", &opaque) != 0)
            state.SkipWithError("decode failed");
        // As the load: the transparent-pixel pass only where alpha came from the file.
        if (!opaque) NormalizeTransparentPixels(&image);
        benchmark::DoNotOptimize(image.pixels);
        std::free(image.pixels);
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
}

void PlainLibpng(benchmark::State& state) {
    const std::vector<uint8_t>& file = PngFile();
    std::vector<uint32_t> pixels(size_t{kWidth} * kHeight);
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        image.format = PNG_FORMAT_BGRA;
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void EngineJpeg(benchmark::State& state) {
    const std::vector<uint8_t>& file = JpegFile();
    for (auto _ : state) {
        LayerImage image{};
        // The load skips the transparent-pixel pass for JPEG, whose alpha is always 255.
        if (DecodeJpegBytes(&image, file.data(), file.size(), "bench.jpg") != 0) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.pixels);
        std::free(image.pixels);
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
}

void PlainLibjpeg(benchmark::State& state) {
    const std::vector<uint8_t>& file = JpegFile();
    std::vector<uint32_t> pixels(size_t{kWidth} * kHeight);
    for (auto _ : state) {
        jpeg_decompress_struct d{};
        jpeg_error_mgr err{};
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        PlainJpegDecode(&d, file, true, reinterpret_cast<uint8_t*>(pixels.data()), size_t{kWidth} * 4);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(pixels.data());
    }
}

}  // namespace

BENCHMARK(EnginePng)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLibjpeg)->Unit(benchmark::kMillisecond);
