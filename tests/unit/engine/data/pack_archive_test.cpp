/*
 * Tests for the pack archive index. Each test lays out pack files in a fresh GameFolder, runs
 * BuildPackIndex or one of its parts, then checks the shared index globals, file loads and the
 * first report dialog. Those globals are g_PackCount, g_PackEntryTotal and the parallel arrays
 * g_PackEntryHashes, g_PackEntryPacks and g_PackEntryPositions. The cases cover which folders are
 * scanned, how update packs hide earlier entries, duplicate names, malformed headers and the pack,
 * entry and folder limits. The sort is checked directly, and the duplicate check is checked
 * against a brute-force model. One test bounds processor time when every record claims the same
 * hash.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/data/data_file.h"
#include "engine/data/formats.h"
#include "game_folder.h"

namespace {

// Wraps a single named entry as the input list for a one-entry pack.
std::vector<vkpack::PackInput> One(const std::string& name, const std::string& data) { return {{name, Bytes(data)}}; }

// Pack options with compression turned off. Tests that patch or size a pack's bytes use these.
vkpack::PackOptions Stored() {
    vkpack::PackOptions o;
    o.compress = false;
    return o;
}

// Processor time: a busy machine does not count.
double ProcessorSeconds() {
    timespec t;
    // Reads the processor time used by this process, so waiting on other processes does not count.
    // A reading of 2 s and 500000000 ns gives 2.5.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Gives the form in which report dialogs name a pack. For example, "data.vkp" becomes
// ".\\data.vkp".
std::string RootPath(const char* relative) { return std::string(".\\") + relative; }

// A file needs the .vkp extension, the right signature and a full header to count as a pack. The
// others are passed over without any dialog. Deeper or differently named folders are never
// searched.
TEST(PackArchive, ScanFindsTheGameFolderAndItsPacFolderOnly) {
    GameFolder game;
    game.WritePack("data.vkp", One("a.txt", "game folder"));
    game.WritePack("pac/bgm.vkp", One("b.txt", "pac folder"));
    game.WritePack("pac/pac/x.vkp", One("c.txt", "too deep"));
    game.WritePack("other/y.vkp", One("d.txt", "not a pac folder"));
    // Carries the .vkp extension but starts with another signature. The next file is too short for
    // a header, and readme.txt has the wrong extension.
    game.Write("notes.vkp", "VKQ\0 not a pack");
    game.Write("tiny.vkp", "VK");
    game.Write("readme.txt", "VKP");
    ASSERT_EQ(BuildPackIndex(), 0);
    // Only data.vkp and pac/bgm.vkp are registered, one entry each.
    EXPECT_EQ(g_PackCount, 2);
    EXPECT_EQ(g_PackEntryTotal, 2u);
    EXPECT_EQ(LoadText("a.txt"), "game folder");
    EXPECT_EQ(LoadText("b.txt"), "pac folder");
    EXPECT_EQ(LoadText("c.txt"), "<missing>");
    EXPECT_EQ(LoadText("d.txt"), "<missing>");
    // None of these packs holds the project configuration, so the game stays unpackaged.
    EXPECT_EQ(g_IsPackaged, 0);
    EXPECT_TRUE(DefaultHeadlessHost().errorDialogs.empty());
}

TEST(PackArchive, NoPacksGiveAnEmptyIndex) {
    GameFolder game;
    ASSERT_EQ(BuildPackIndex(), 0);
    EXPECT_EQ(g_PackCount, 0);
    ResourceSource s{};
    // A lookup in an empty index reports not found (0).
    EXPECT_EQ(FindInPackArchives(&s, "vkbin\\vkcfg.vkb"), 0);
}

TEST(PackArchive, ProjectConfigurationMakesTheGamePackaged) {
    // The configuration name matches regardless of letter case and slash direction. A longer
    // extension ("vkbx") does not match.
    for (const char* name : {"vkbin\\vkcfg.vkb", "VKBIN/VKCFG.VKB", "vkbin\\vkcfg.vkbx"}) {
        SCOPED_TRACE(name);
        GameFolder game;
        game.WritePack("data.vkp", One(name, "cfg"));
        ASSERT_EQ(BuildPackIndex(), 0);
        EXPECT_EQ(g_IsPackaged, std::string(name) != "vkbin\\vkcfg.vkbx");
    }
}

TEST(PackArchive, UpdatePacksHideEarlierEntries) {
    struct Pack {
        const char* path;
        const char* data;  // of its entry bg\a.png
    };
    struct Case {
        const char* what;
        std::vector<Pack> packs;
        const char* expected;
    };
    // Update packs win over ordinary ones, and a higher number wins over a lower one whatever the
    // write order. On equal numbers, the pac folder's pack is registered later, so it wins.
    const Case cases[] = {
        {"update pack over an ordinary pack", {{"data.vkp", "data"}, {"update2.vkp", "update2"}}, "update2"},
        {"higher update number wins",
         {{"update2.vkp", "update2"}, {"data.vkp", "data"}, {"update1.vkp", "update1"}},
         "update2"},
        {"update pack over a pack in pac", {{"pac/data.vkp", "pac"}, {"pac/update9.vkp", "update9"}}, "update9"},
        {"the pac folder's update1 is listed after the game folder's",
         {{"data.vkp", "data"}, {"update1.vkp", "game folder"}, {"pac/update1.vkp", "pac folder"}},
         "pac folder"},
        {"update pack alone", {{"update3.vkp", "update3"}}, "update3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        // Each pack also gets an entry named after its own path. This keeps bg\a.png as the only
        // name shared between packs.
        for (const Pack& p : c.packs) game.WritePack(p.path, {{"bg\\a.png", Bytes(p.data)}, {std::string(p.path) + ".own", Bytes("x")}});
        ASSERT_EQ(BuildPackIndex(), 0);
        EXPECT_EQ(LoadText("bg\\a.png"), c.expected);
        ResourceSource s{};
        // Even with several packs holding bg\a.png, the lookup still finds exactly one visible
        // pack entry.
        EXPECT_EQ(FindInPackArchives(&s, "bg\\a.png"), kSourcePackEntry);
        EXPECT_TRUE(DefaultHeadlessHost().errorDialogs.empty());
    }
}

TEST(PackArchive, DuplicatesOutsideUpdatePacksStopTheBuild) {
    GameFolder game;
    // The two names differ only in case and slash, so they count as the same name.
    game.WritePack("data.vkp", One("bg\\a.png", "1"));
    game.WritePack("pac/more.vkp", {{"se\\x.wav", Bytes("2")}, {"BG/A.PNG", Bytes("3")}});
    EXPECT_EQ(BuildPackIndex(), -1);
    // The report names the entry as first stored ("bg\a.png"), not as spelled in the second pack.
    EXPECT_EQ(FirstDialog(), ReportText(104150, {"bg\\a.png"}));
    EXPECT_EQ(g_QuitRequested, 0);  // shown, not fatal: start-up ends through the result
}

TEST(PackArchive, EqualHashesOfDifferentNamesAreNoDuplicates) {
    GameFolder game;
    std::vector<uint8_t> pack;
    std::vector<vkpack::EntryLayout> layout;
    std::string error;
    ASSERT_TRUE(vkpack::BuildPack({{"a.txt", Bytes("A")}, {"b.txt", Bytes("B")}}, Stored(), &pack, &layout, &error));
    // b.txt's record claims a.txt's hash.
    game.Write("data.vkp", pack);
    // Each directory record begins with the entry's 32-bit hash, stored little-endian. Overwriting
    // it makes b.txt's record claim a.txt's hash.
    game.Patch("data.vkp", layout[1].recordPos, Le32Bytes(Crc32("a.txt", 5)));
    game.WritePack("pac/more.vkp", One("c.txt", "C"));
    ASSERT_EQ(BuildPackIndex(), 0);
    EXPECT_EQ(LoadText("a.txt"), "A");    // the entry whose stored name matches
    // b.txt's own hash is no longer in the index. Its record sits under a.txt's hash, where the
    // name comparison rejects it.
    EXPECT_EQ(LoadText("b.txt"), "<missing>");  // its hash is not its name's
    EXPECT_EQ(LoadText("c.txt"), "C");
}

// Each malformed pack stops the build with -1, shows one report naming the pack and requests quit.
// This differs from the duplicate case, which leaves quitting to the caller.
TEST(PackArchive, RefusedPacks) {
    struct Case {
        const char* what;
        std::function<void(const GameFolder&)> make;
        std::string expected;
    };
    const std::string data = RootPath("data.vkp");
    const Case cases[] = {
        {"version 233",
         [](const GameFolder& g) {
             vkpack::PackOptions o;
             o.version = 233;
             g.WritePack("data.vkp", One("a", "a"), o);
         },
         ReportText(104120, {data.c_str()})},
        {"header cut after the magic", [](const GameFolder& g) { g.Write("data.vkp", std::string("VKP\0\xC5\1", 6)); }, ReportText(104100, {data.c_str(), ""})},
        {"directory past the end of the file",
         [](const GameFolder& g) {
             g.WritePack("data.vkp", One("a", "a"));
             // Per the case label, the header word at offset 12 locates the directory. Setting it
             // to 100000 puts it far beyond this small file.
             g.Patch("data.vkp", 12, Le32Bytes(100000));
         },
         ReportText(104100, {data.c_str(), ""})},
        {"more records than the directory can hold",
         [](const GameFolder& g) {
             g.WritePack("data.vkp", {{"a", Bytes("a")}, {"b", Bytes("b")}});
             // Raises the header's record count (offset 8) to 3, though the directory holds only
             // two records.
             g.Patch("data.vkp", 8, Le32Bytes(3));
         },
         ReportText(104100, {data.c_str(), ""})},
        {"a record running past the directory",
         [](const GameFolder& g) {
             std::vector<vkpack::EntryLayout> layout;
             g.WritePack("data.vkp", {{"a", Bytes("a")}, {"b", Bytes("b")}}, {}, &layout);
             // The last name claims 200 bytes.
             uint8_t e = 0;
             while (NameLengthTable[255 - e] != 200) ++e;
             // The byte after a record's hash encodes its name length through NameLengthTable[255
             // - byte]. The loop finds the byte that decodes to 200, and this plants it in the
             // last record.
             g.Patch("data.vkp", layout[1].recordPos + 4, {e});
         },
         ReportText(104100, {data.c_str(), ""})},
    };
    // Must run before the loop, because the lambda for the last case reads NameLengthTable when it
    // builds its pack.
    InitDataDecodeTables();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        c.make(game);
        EXPECT_EQ(BuildPackIndex(), -1);
        EXPECT_EQ(FirstDialog(), c.expected);
        EXPECT_EQ(g_QuitRequested, 1);
    }
}

TEST(PackArchive, PackCountLimit) {
    // 100 packs is the largest count accepted; the 101st stops the build with report 104130.
    for (int packs : {100, 101}) {
        SCOPED_TRACE(packs);
        GameFolder game;
        for (int i = 0; i < packs; ++i)
            game.WritePack(Numbered(i % 2 ? "pac/p" : "p", i, ".vkp"), One(Numbered("f", i), "x"), Stored());
        if (packs == 100) {
            ASSERT_EQ(BuildPackIndex(), 0);
            EXPECT_EQ(g_PackCount, 100);
            // f99 lives in the last pack written, which proves all 100 were indexed.
            EXPECT_EQ(LoadText("f99"), "x");
        } else {
            EXPECT_EQ(BuildPackIndex(), -1);
            EXPECT_EQ(FirstDialog(), ReportText(104130, {100}));
        }
    }
}

TEST(PackArchive, EntryCountLimit) {
    std::vector<vkpack::PackInput> many;
    // 99999 empty entries in one pack, plus 1 or 2 in a second. That is a total of 100000
    // (accepted) or 100001 (refused with 104140).
    for (int i = 0; i < 99999; ++i) many.push_back({Numbered("e", i), {}});
    for (int extra : {1, 2}) {
        SCOPED_TRACE(extra);
        GameFolder game;
        game.WritePack("big.vkp", many, Stored());
        std::vector<vkpack::PackInput> small;
        for (int i = 0; i < extra; ++i) small.push_back({Numbered("x", i), Bytes("small")});
        game.WritePack("pac/small.vkp", small, Stored());
        if (extra == 1) {
            ASSERT_EQ(BuildPackIndex(), 0);
            EXPECT_EQ(g_PackEntryTotal, 100000u);
            // An entry with no data loads as an empty string, not as missing.
            EXPECT_EQ(LoadText("e54321"), "");
            EXPECT_EQ(LoadText("x0"), "small");
            // The finished index is sorted by hash.
            EXPECT_TRUE(std::is_sorted(g_PackEntryHashes, g_PackEntryHashes + g_PackEntryTotal));
        } else {
            EXPECT_EQ(BuildPackIndex(), -1);
            EXPECT_EQ(FirstDialog(), ReportText(104140, {100000}));
        }
    }
}

// The engine scans one level of "pac" folders; the scan itself takes any depth, up to folders 31
// levels below the game folder and 1000 folders in all.
TEST(PackArchive, ScanFolderLimits) {
    struct Case {
        const char* what;
        int chain;      // "pac" folders nested in one another
        int lastLevel;  // "pac" folders (in all eight spellings of case) below a 4-level tree
        int32_t result;
        uint32_t code;
    };
    // Chains of 31 nested folders pass and 32 fail with 104111. For the tree: the game folder plus
    // 8 + 64 + 512 folders makes 585, so 415 more reach exactly 1000 and 416 make 1001, which
    // fails with 104110.
    const Case cases[] = {
        {"31 levels below the game folder", 31, 0, 0, 0},
        {"32 levels", 32, 0, -1, 104111},
        {"1000 folders", 0, 415, 0, 0},
        {"1001 folders", 0, 416, -1, 104110},
    };
    // Eight spellings give each folder eight differently named children, so the tree grows
    // eightfold per level.
    const char* const spellings[] = {"pac", "Pac", "pAc", "paC", "PAc", "PaC", "pAC", "PAC"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        std::string chain = ".";
        for (int d = 0; d < c.chain; ++d) chain += "/pac";
        std::filesystem::create_directories(game.Path(chain));
        if (c.lastLevel) {
            // 8 + 64 + 512 folders, then `lastLevel` more below them: with the game folder,
            // 585 + lastLevel in the scan list.
            std::vector<std::string> level = {"."};
            for (int depth = 0; depth < 3; ++depth) {
                std::vector<std::string> next;
                for (const std::string& f : level)
                    for (const char* s : spellings) next.push_back(f + "/" + s);
                level = next;
            }
            for (const std::string& f : level) std::filesystem::create_directories(game.Path(f));
            for (int i = 0; i < c.lastLevel; ++i)
                std::filesystem::create_directories(game.Path(level[i / 8] + "/" + spellings[i % 8]));
        }
        EXPECT_EQ(ScanPackFiles(40, "."), c.result);
        // Cases without a code expect no dialog at all.
        EXPECT_EQ(FirstDialog(), c.code ? ReportText(c.code) : "");
    }
}

TEST(PackArchive, SortKeepsEveryEntryWithItsPackAndPosition) {
    const uint32_t n = 2000;
    std::mt19937 rng(5);
    std::vector<std::pair<const char*, std::vector<uint32_t>>> orders;
    std::vector<uint32_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = i;
    orders.push_back({"ascending", v});
    std::reverse(v.begin(), v.end());
    orders.push_back({"descending", v});
    orders.push_back({"all equal", std::vector<uint32_t>(n, 7)});
    // Rises 0, 1, … 999, then falls 1000, 999, … 1.
    for (uint32_t i = 0; i < n; ++i) v[i] = i < n / 2 ? i : n - i;
    orders.push_back({"organ pipe", v});
    for (uint32_t& x : v) x = rng();
    orders.push_back({"random", v});
    // About a third of the values are 0xFFFFFFFF, the largest hash, mixed with values 0 to 3.
    for (uint32_t& x : v) x = rng() % 3 == 0 ? 0xFFFFFFFFu : rng() % 4;
    orders.push_back({"few values and the largest", v});
    orders.push_back({"one", {42}});
    for (auto& [what, hashes] : orders) {
        SCOPED_TRACE(what);
        const uint32_t count = static_cast<uint32_t>(hashes.size());
        std::vector<uint32_t> packs(count), positions(count);
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> expected;
        for (uint32_t i = 0; i < count; ++i) {
            packs[i] = i % 100;
            positions[i] = i;
            expected.emplace_back(hashes[i], packs[i], positions[i]);
        }
        // SortPackIndex works on the three global arrays, so they are pointed at these local
        // vectors. They are reset to null afterwards, so nothing keeps pointing at vectors that
        // are about to be freed.
        g_PackEntryHashes = hashes.data();
        g_PackEntryPacks = packs.data();
        g_PackEntryPositions = positions.data();
        // The bounds are inclusive; for "one" this sorts the single range 0..0.
        SortPackIndex(0, static_cast<int32_t>(count - 1));
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> got;
        for (uint32_t i = 0; i < count; ++i) got.emplace_back(hashes[i], packs[i], positions[i]);
        g_PackEntryHashes = g_PackEntryPacks = g_PackEntryPositions = nullptr;
        EXPECT_TRUE(std::is_sorted(hashes.begin(), hashes.end()));
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        // Sorting both lists of (hash, pack, position) triples compares them as multisets. This
        // proves no triple was split, lost or duplicated.
        EXPECT_EQ(got, expected);
    }
}

// The duplicate check compares each new entry with every earlier one of the same hash; this
// plain model of that comparison must agree with the index on random packs with colliding
// hashes, hidden entries (hash 0 or 1) and repeated names in ordinary and update packs.
TEST(PackArchive, DuplicateCheckAgreesWithComparingEveryEarlierEntry) {
    // Names of one length, so that a record can be given any of them after the writer (which
    // refuses a name twice in one pack) has laid the pack out.
    const char* const names[] = {"a1", "b2", "c3", "d4"};
    // Hashes 0 and 1 give hidden entries. Crc32("a1") lets a record with another name collide with
    // a1.
    const uint32_t forcedHashes[] = {0, 1, Crc32("a1", 2)};
    const char* const packNames[] = {"p1.vkp", "p2.vkp", "update1.vkp", "update2.vkp", "update3.vkp"};
    std::mt19937 rng(11);
    int succeeded = 0, refused = 0;
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        GameFolder game;
        struct Record {
            std::string name;
            uint32_t hash;
            uint32_t position;
        };
        std::map<std::string, std::vector<Record>> content;
        for (const char* pack : packNames) {
            if (rng() % 3 == 0) continue;
            std::vector<vkpack::PackInput> files;
            std::vector<uint32_t> hashes;
            std::vector<std::string> chosen;
            int count = 1 + rng() % 3;
            for (int i = 0; i < count; ++i) {
                chosen.push_back(names[rng() % 4]);
                files.push_back({Numbered("p", i), Bytes(pack)});
                // One record in four gets a forced hash; the rest get their chosen name's true
                // hash.
                hashes.push_back(rng() % 4 == 0 ? forcedHashes[rng() % 3] : Crc32(chosen.back().data(), 2));
            }
            std::vector<uint8_t> bytes;
            std::vector<vkpack::EntryLayout> layout;
            std::string error;
            ASSERT_TRUE(vkpack::BuildPack(files, Stored(), &bytes, &layout, &error));
            for (size_t i = 0; i < files.size(); ++i) {
                auto h = Le32Bytes(hashes[i]);
                std::copy(h.begin(), h.end(), bytes.begin() + layout[i].recordPos);
                // Names are stored bitwise-complemented just after the length byte. This writes
                // the chosen name over the one the writer laid out, so one pack can repeat a name.
                for (int c = 0; c < 2; ++c) bytes[layout[i].recordPos + 5 + c] = static_cast<uint8_t>(~chosen[i][c]);
                // The index's position points past the 4-byte hash, at the length byte, which is
                // why 4 is added.
                content[pack].push_back({chosen[i], hashes[i], layout[i].recordPos + 4});
            }
            game.Write(pack, bytes);
        }
        int32_t result = BuildPackIndex();

        // The model, in the order in which the packs were registered.
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> model;  // hash, pack, position
        std::vector<std::string> modelNames;
        std::string duplicate;
        for (int32_t k = 0; k < g_PackCount && duplicate.empty(); ++k) {
            // The model walks packs in registration order, taken from g_PackPaths, and picks the
            // recorded content by bare file name.
            std::string file = std::filesystem::path(HeadlessHost::NativePath(g_PackPaths[k])).filename().string();
            bool update = file.rfind("update", 0) == 0;
            for (const Record& r : content[file]) {
                for (size_t j = 0; j < model.size(); ++j) {
                    // Only an earlier entry with the same hash and the same name counts as a
                    // match.
                    if (std::get<0>(model[j]) != r.hash || modelNames[j] != r.name) continue;
                    if (!update) {
                        duplicate = r.name;
                        break;
                    }
                    // In an update pack, a match flips the earlier entry's hash instead of
                    // refusing: 0 becomes 1, and anything else becomes 0.
                    std::get<0>(model[j]) = std::get<0>(model[j]) == 0 ? 1 : 0;
                }
                if (!duplicate.empty()) break;
                model.emplace_back(r.hash, static_cast<uint32_t>(k), r.position);
                modelNames.push_back(r.name);
            }
        }
        if (!duplicate.empty()) {
            ++refused;
            EXPECT_EQ(result, -1);
            EXPECT_EQ(FirstDialog(), ReportText(104150, {duplicate.c_str()}));
            continue;
        }
        ++succeeded;
        ASSERT_EQ(result, 0);
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> index;
        for (uint32_t i = 0; i < g_PackEntryTotal; ++i)
            index.emplace_back(g_PackEntryHashes[i], g_PackEntryPacks[i], g_PackEntryPositions[i]);
        std::sort(index.begin(), index.end());  // equal hashes keep no particular order
        std::sort(model.begin(), model.end());
        EXPECT_EQ(index, model);
    }
    // Both outcomes were exercised.
    EXPECT_GT(succeeded, 50);
    EXPECT_GT(refused, 50);
}

// The stored hash is the pack's own claim: records that all claim one hash, with names that share
// a long beginning, must still be indexed in time linear in their number.
TEST(PackArchive, RecordsClaimingOneHashIndexInLinearTime) {
    GameFolder game;
    const std::string prefix(120, 'p');
    std::vector<vkpack::PackInput> files;
    // Every name shares a 121-character beginning, so each name comparison must read far before
    // the names differ.
    for (int i = 0; i < 20000; ++i) files.push_back({Numbered((prefix + "\\").c_str(), i), Bytes("x")});
    std::vector<uint8_t> pack;
    std::vector<vkpack::EntryLayout> layout;
    std::string error;
    ASSERT_TRUE(vkpack::BuildPack(files, Stored(), &pack, &layout, &error)) << error;
    // Every record claims the hash of "one", a name no entry has. No two names are equal, so the
    // build must succeed without treating any pair as duplicates.
    const auto claimed = Le32Bytes(Crc32("one", 3));
    for (const vkpack::EntryLayout& e : layout) std::copy(claimed.begin(), claimed.end(), pack.begin() + e.recordPos);
    game.Write("data.vkp", pack);
    const double start = ProcessorSeconds();
    ASSERT_EQ(BuildPackIndex(), 0);
    EXPECT_LT(ProcessorSeconds() - start, 3.0);  // a few hundred milliseconds, against minutes when quadratic
    // All 20000 records stay in the index despite sharing one hash.
    EXPECT_EQ(g_PackEntryTotal, 20000u);
}

}  // namespace
