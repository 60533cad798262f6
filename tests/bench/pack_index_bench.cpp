// Start-up cost of indexing packs at the entry limit, of one lookup in such an index, and of
// resolving 1,000 names held in a pack as the image loader does.
//
//   cmake --preset native-release && cmake --build --preset native-release -j3 --target bench_pack_index_bench
//   build/native-release/tests/bench_pack_index_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/data/data_file.h"
#include "engine/data/pack_archive.h"
#include "engine/base/run_state.h"
#include "engine/data/resource_resolver.h"
#include "tools/vkpack/pack_writer.h"

namespace {

// A game folder holding `packs` packs of `perPack` empty entries each, made the current folder.
class Game {
public:
    Game(int packs, int perPack) {
        char pattern[] = "/tmp/vkbenchXXXXXX";
        root_ = mkdtemp(pattern);
        std::filesystem::create_directories(root_ + "/pac");
        for (int p = 0; p < packs; ++p) {
            std::vector<vkpack::PackInput> files;
            char name[64];
            for (int i = 0; i < perPack; ++i) {
                std::snprintf(name, sizeof name, "bg\\p%d_%d.png", p, i);
                files.push_back({name, {}});
            }
            std::vector<uint8_t> bytes;
            std::string error;
            vkpack::PackOptions options;
            options.compress = false;
            if (!vkpack::BuildPack(files, options, &bytes, nullptr, &error)) std::abort();
            char path[64];
            std::snprintf(path, sizeof path, "%s%d.vkp", p % 2 ? "/pac/d" : "/d", p);
            vkpack::WriteWholeFile(root_ + path, bytes, &error);
        }
        if (chdir(root_.c_str()) != 0) std::abort();
        std::snprintf(g_DataRoot, sizeof g_DataRoot, "%s\\", root_.c_str());
    }
    ~Game() {
        ResetPackIndex();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

private:
    std::string root_;
};

void BM_BuildPackIndex(benchmark::State& state) {
    Game game(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        if (BuildPackIndex() != 0) state.SkipWithError("build failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_BuildPackIndex)->Args({1, 100000})->Args({100, 1000})->Unit(benchmark::kMillisecond);

void BM_FindInPackArchives(benchmark::State& state) {
    Game game(1, 100000);
    if (BuildPackIndex() != 0) std::abort();
    for (auto _ : state) {
        ResourceSource s{};
        benchmark::DoNotOptimize(FindInPackArchives(&s, "bg\\p0_54321.png"));
    }
}
BENCHMARK(BM_FindInPackArchives)->Unit(benchmark::kMicrosecond);

// Each of 1,000 names held in a pack, resolved as a script names a picture: the loose-file probe
// first (there is none), then the pack. "per_name" is the time of one name.
void BM_ResolvePackedNames(benchmark::State& state) {
    constexpr int kNames = 1000;
    Game game(1, kNames);
    if (BuildPackIndex() != 0) std::abort();
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i) names.push_back("bg/p0_" + std::to_string(i) + ".png");
    char resolved[kResolvedNameSize];
    for (auto _ : state) {
        for (const std::string& name : names) {
            ResourceSource s{};
            if (ResolveResourceFile(&s, resolved, name.c_str(), kResolveImage) != 0 || s.kind != kSourcePackEntry)
                state.SkipWithError("a name was not found in the pack");
        }
    }
    state.SetItemsProcessed(state.iterations() * kNames);
    state.counters["per_name"] = benchmark::Counter(
        kNames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResolvePackedNames)->Unit(benchmark::kMillisecond);

}  // namespace
