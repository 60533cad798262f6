// The preload cache: what it keeps, in which order, and that it is asked before the disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/data/preload_cache.h"
#include "tests/unit/game_folder.h"

namespace {

// The cache is global, so every test must leave its lists empty for the next one.
class PreloadCacheTest : public ::testing::Test {
protected:
    // Entries are released with std::free, so the cache owns heap copies of names and bytes.
    // Nulling the pointers and zeroing the counts keeps a later test from seeing or freeing them
    // again.
    void TearDown() override {
        for (int list = 0; list < kPreloadLists; ++list) {
            for (uint32_t e = 0; e < g_PreloadCount[list]; ++e) {
                std::free(g_PreloadCache.names[list][e]);
                std::free(g_PreloadCache.data[list][e]);
                g_PreloadCache.names[list][e] = nullptr;
                g_PreloadCache.data[list][e] = nullptr;
            }
            g_PreloadCount[list] = 0;
        }
    }
    // Appends at the next free index. The last argument tells AddFileToPreloadCache that the list
    // is already full, which is the case where the oldest entry is dropped, as the last test
    // shows.
    int32_t Preload(int32_t list, const std::string& name, int32_t mode = kResolveImage) {
        return AddFileToPreloadCache(list, g_PreloadCount[list], name.c_str(), mode,
                                     g_PreloadCount[list] >= static_cast<uint32_t>(kPreloadListSize));
    }
    static std::vector<std::string> Names(int list) {
        std::vector<std::string> v;
        for (uint32_t e = 0; e < g_PreloadCount[list]; ++e) v.emplace_back(g_PreloadCache.names[list][e]);
        return v;
    }
    // The stored size, not a terminator, bounds the returned string.
    static std::string Data(int list, uint32_t e) {
        return std::string(reinterpret_cast<char*>(g_PreloadCache.data[list][e]), g_PreloadCache.sizes[list][e]);
    }
    GameFolder game;
};

TEST_F(PreloadCacheTest, APreloadedFileIsFoundBeforeTheDiskAndCopiedOnEachLoad) {
    ImageExtensionOrder[0] = 1;  // .png
    game.Write("bg/sky.png", "cached");  // the disk of the tests tells case apart
    // Asked with a mixed-case name and no extension, the cache stores the resolved name:
    // lower-cased, with a backslash and .png.
    ASSERT_EQ(Preload(0, "BG/Sky"), 0);
    EXPECT_EQ(Names(0), std::vector<std::string>{"bg\\sky.png"});
    EXPECT_EQ(g_PreloadCache.fileTypes[0][0], static_cast<uint32_t>(kFilePng));
    // The disk now differs, so a later "cached" result can only come from the cache.
    game.Write("bg/sky.png", "on disk");
    EXPECT_EQ(LoadText("bg\\sky.png"), "cached");
    EXPECT_EQ(LoadText("BG\\SKY.PNG"), "cached");  // names compare without case
    ResourceSource source{};
    char resolved[kResolvedNameSize];
    EXPECT_EQ(ResolveResourceFile(&source, resolved, "bg/sky", kResolveImage), 0);
    EXPECT_EQ(source.kind, kSourcePreload);
    EXPECT_EQ(Data(0, 0), "cached");
}

TEST_F(PreloadCacheTest, ANameThatIsNowhereAddsNothing) {
    EXPECT_EQ(Preload(2, "missing.png"), 0);
    EXPECT_EQ(g_PreloadCount[2], 0u);
    EXPECT_TRUE(DefaultHeadlessHost().errorDialogs.empty());
}

TEST_F(PreloadCacheTest, APreloadAgainMovesTheEntryToTheEndWithoutReadingTheDisk) {
    for (const char* n : {"a.png", "b.png", "c.png"}) game.Write(n, n);
    for (const char* n : {"a.png", "b.png", "c.png"}) ASSERT_EQ(Preload(1, n), 0);
    // With a.png gone from disk, a successful second preload shows its bytes came from the
    // existing cache entry.
    std::filesystem::remove(game.Path("a.png"));
    ASSERT_EQ(Preload(1, "a.png"), 0);
    // The entry moves from first to last and the count stays at 3, so nothing is duplicated.
    EXPECT_EQ(Names(1), (std::vector<std::string>{"b.png", "c.png", "a.png"}));
    EXPECT_EQ(Data(1, 2), "a.png");
    EXPECT_EQ(g_PreloadCount[1], 3u);
    // In another list the entry is a source like any other: copied, not moved.
    ASSERT_EQ(Preload(3, "a.png"), 0);
    EXPECT_EQ(Names(3), std::vector<std::string>{"a.png"});
    EXPECT_EQ(g_PreloadCount[1], 3u);
}

TEST_F(PreloadCacheTest, AFullListDropsItsOldestEntry) {
    // Writes kPreloadListSize + 1 files, one more than a list can keep, each holding its own
    // number as text.
    for (int i = 0; i <= kPreloadListSize; ++i) game.Write(Numbered("f", static_cast<size_t>(i), ".wav"), Numbered("", static_cast<size_t>(i)));
    for (int i = 0; i <= kPreloadListSize; ++i)
        ASSERT_EQ(Preload(0, Numbered("f", static_cast<size_t>(i), ".wav"), kResolveSound), 0) << i;
    EXPECT_EQ(g_PreloadCount[0], static_cast<uint32_t>(kPreloadListSize));
    const std::vector<std::string> names = Names(0);
    // f0.wav, the first one added, was dropped; the rest keep their order, and the newest holds
    // its own number as data.
    EXPECT_EQ(names.front(), "f1.wav");
    EXPECT_EQ(names.back(), Numbered("f", kPreloadListSize, ".wav"));
    EXPECT_EQ(Data(0, kPreloadListSize - 1), std::to_string(kPreloadListSize));
}

}  // namespace
