// Showing the frames of a frame archive in a layer, beside plain libjpeg-turbo decoding the same
// frame and alpha streams (B, G, R, A and grey, one decompressor for the run) in the same run.
// The archive holds 8 frames of 1280 x 720, photo-like with noise, at quality 90, each with an
// alpha plane (a soft disc).
//   cmake --preset native-release && cmake --build --preset native-release --target bench_frame_archive
//   build/native-release/tests/bench_frame_archive
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/named_tree.h"
#include "layers/frames/frame_archive.h"
#include "layers/layer_image.h"
#include "layers/layer_tree.h"
#include "tests/bench/plain_jpeg.h"
#include "tools/vkframes/frame_writer.h"
#include "tools/vkpack/pack_writer.h"

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720, kFrames = 8;

// Builds one synthetic frame: red, green and diagonal gradients plus noise in -8..7, and an alpha
// disc whose centre moves 40 pixels right per index, so each of the frames differs.
vkframes::Frame MakeFrame(uint32_t index) {
    vkframes::Frame f;
    f.width = kWidth, f.height = kHeight;
    f.rgb.resize(size_t{kWidth} * kHeight * 3);
    f.alpha.resize(size_t{kWidth} * kHeight);
    // A linear congruential generator seeded per frame; bits 16..19 of each step give the noise,
    // so every run yields the same pixels.
    uint32_t noise = 12345 + index;
    const int cx = static_cast<int>(kWidth / 2 + index * 40), cy = static_cast<int>(kHeight / 2);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            noise = noise * 1103515245u + 12345;
            const int n = static_cast<int>((noise >> 16) & 15) - 8;
            uint8_t* p = &f.rgb[(size_t{y} * kWidth + x) * 3];
            // The red gradient is shifted 16 pixels per index and wraps at 256; for x = 1279 and
            // index 7, 1391 * 255 / 1280 = 277 becomes 21.
            p[0] = static_cast<uint8_t>(std::clamp(static_cast<int>((x + index * 16) * 255 / kWidth) % 256 + n, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(static_cast<int>(y * 255 / kHeight) + n, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(static_cast<int>((x + y) * 255 / (kWidth + kHeight)) + n, 0, 255));
            const int dx = static_cast<int>(x) - cx, dy = static_cast<int>(y) - cy;
            // d is the squared distance divided by 1024, so alpha is 255 at the centre, stays 255
            // while d <= 145 (about 386 pixels out) and falls to 0 at d >= 400 (640 pixels out).
            const int d = (dx * dx + dy * dy) / 1024;
            f.alpha[size_t{y} * kWidth + x] = static_cast<uint8_t>(std::clamp(400 - d, 0, 255));
        }
    return f;
}

// The frames' streams as the writer encodes them, and the archive file built from them.
struct Fixture {
    // One colour stream and one alpha stream per frame, kept so both benchmarks decode the same
    // bytes and the byte counter can sum them.
    std::vector<std::vector<uint8_t>> frames, alphas;
    std::string folder;
    NamedNode* layer = nullptr;

    Fixture() {
        for (uint32_t i = 0; i < kFrames; ++i) {
            const vkframes::Frame f = MakeFrame(i);
            frames.push_back(vkframes::EncodeJpeg(kWidth, kHeight, 3, f.rgb, 90));
            alphas.push_back(vkframes::EncodeJpeg(kWidth, kHeight, 1, f.alpha, 90));
        }
        vkframes::ArchiveOptions options;
        options.alphaMode = 1;
        std::vector<uint8_t> archive;
        std::string error;
        char pattern[] = "/tmp/vkbenchXXXXXX";
        // The archive is written into a fresh temporary folder, and the process then changes into
        // it so the relative name "anim.vfa" resolves when loading.
        folder = mkdtemp(pattern);
        // Any failure aborts the whole run, since neither benchmark can measure anything without
        // the archive.
        if (!vkframes::BuildArchiveFromStreams(frames, alphas, options, &archive, &error) ||
            !vkpack::WriteWholeFile(folder + "/anim.vfa", archive, &error) || chdir(folder.c_str()) != 0)
            std::abort();
        for (char c : {'.', ':', '/'}) g_PathSpecialChars[static_cast<uint8_t>(c)] = 1;
        // A root node with an image of frame size and a child layer "a" with its image exist
        // before the archive loads, so showing a frame has a target.
        g_LayerRoot = CreateNamedNode("", 0, true);
        g_LayerRoot->payload = CreateRootLayerImage(kWidth, kHeight);
        layer = CreateLayerNode(g_LayerRoot, "a", 0, 1);
        GetOrCreateLayerImage(layer);
        if (LoadFrameArchive("anim.vfa") != 0) std::abort();
    }
    // Frees the loaded archive and deletes the temporary folder; errors from removal are ignored.
    ~Fixture() {
        FreeFrameArchive();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// Built once on first call, inside the first benchmark but before its timed loop, and shared by
// both benchmarks.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void EngineShowFrames(benchmark::State& state) {
    Fixture& f = Shared();
    int64_t frame = 0;
    for (auto _ : state) {
        // Cycles through the frames 0..7 so every iteration decodes a different frame.
        ShowArchiveFrame(f.layer, frame++ % kFrames);
        benchmark::DoNotOptimize(static_cast<LayerImage*>(f.layer->payload)->pixels);
    }
    const auto* image = static_cast<LayerImage*>(f.layer->payload);
    // After the loop, the layer must hold a full-width image with alpha, otherwise the timing did
    // not show frames.
    if (image->width != static_cast<int32_t>(kWidth) || !image->hasAlpha) state.SkipWithError("frame not shown");
    size_t bytes = 0;
    for (uint32_t i = 0; i < kFrames; ++i) bytes += f.frames[i].size() + f.alphas[i].size();
    // Average compressed bytes of one frame's colour plus alpha streams, rounded down.
    state.counters["stream_bytes_per_frame"] = static_cast<double>(bytes / kFrames);
}

void PlainLibjpeg(benchmark::State& state) {
    Fixture& f = Shared();
    std::vector<uint32_t> pixels(size_t{kWidth} * kHeight);
    std::vector<uint8_t> alpha(size_t{kWidth} * kHeight);
    // One decompressor is created before the loop and reused for every decode, so its setup stays
    // out of the timing.
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    size_t frame = 0;
    for (auto _ : state) {
        const size_t i = frame++ % kFrames;
        // The colour stream is decoded into 32-bit pixels with a row stride of width * 4 bytes,
        // the alpha stream into one byte per pixel.
        PlainJpegDecode(&d, f.frames[i], true, reinterpret_cast<uint8_t*>(pixels.data()), size_t{kWidth} * 4);
        PlainJpegDecode(&d, f.alphas[i], false, alpha.data(), kWidth);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::DoNotOptimize(alpha.data());
    }
    jpeg_destroy_decompress(&d);
}

}  // namespace

BENCHMARK(EngineShowFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLibjpeg)->Unit(benchmark::kMillisecond);
