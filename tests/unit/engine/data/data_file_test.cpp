/*
 * Tests LoadDataFile and the lookups around it. They cover the order in which compiler files, the
 * preload cache, pack archives and loose files are searched, reports for missing data, repair of
 * damaged pack entries from parity data, bounds checks on directory tails and repair records, and
 * copies of memory sources. Each test writes a game folder through GameFolder, builds the pack
 * index with BuildPackIndex, then loads through a ResourceSource. The results are 0 when loaded,
 * -1 when not found, -2 for damaged data, and -3 for other failures such as a pack that has gone,
 * an unknown compression, a lack of memory or a source that names nothing. Reports are seen as
 * headless dialogs and g_QuitRequested.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/base/trace.h"
#include "engine/data/data_file.h"
#include "engine/data/preload_cache.h"
#include "failing_allocator.h"
#include "game_folder.h"
#include "engine/script/command_ids.h"
#include "media/movie/movie_args.h"

namespace {

// The result, the source kind and the loaded bytes of a single load.
struct Loaded {
    int32_t result;
    int kind;
    std::string data;
};

// The last argument 1 lets LoadDataFile look for the source itself. The other callers here pass 0
// with a source already filled in.
Loaded Load(const char* name, uint8_t report = 1) {
    ResourceSource s{};
    int32_t r = LoadDataFile(&s, name, report, 1);
    Loaded out{r, s.kind, {}};
    // On success the data is copied out and freed, because the caller owns what LoadDataFile
    // returns.
    if (r == 0) {
        out.data.assign(reinterpret_cast<char*>(s.data), s.size);
        std::free(s.data);
    } else {
        // A failed load must leave the data pointer null.
        EXPECT_EQ(s.data, nullptr);
    }
    return out;
}

// Loads `name` from the pack index only (the loose file, if any, is not asked).
Loaded LoadFromPack(const char* name, uint8_t report = 1) {
    ResourceSource s{};
    // A name that is not in the pack index gives -1 and kind 0 without loading anything.
    if (FindInPackArchives(&s, name) != kSourcePackEntry) return {-1, 0, {}};
    int32_t r = LoadDataFile(&s, name, report, 0);
    Loaded out{r, s.kind, {}};
    if (r == 0) {
        out.data.assign(reinterpret_cast<char*>(s.data), s.size);
        std::free(s.data);
    }
    return out;
}

std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(DataFile, SearchOrderAndLooseVersusPackPrecedence) {
    struct Case {
        const char* what;
        bool compilerFile, loose, pack, packsInExe;
        int32_t result;
        int kind;
        const char* data;
    };
    // Order shown: a compiler file wins over everything. A pack appended to the executable wins
    // over a loose file, but a loose file wins over data.vkp beside the game.
    const Case cases[] = {
        {"compiler file before loose and pack", true, true, true, false, 0, kSourceCompilerFile, "compiler"},
        {"compiler file before an appended pack", true, true, true, true, 0, kSourceCompilerFile, "compiler"},
        {"loose file overrides a pack beside the game", false, true, true, false, 0, kSourceLooseFile, "loose"},
        {"appended pack overrides a loose file", false, true, true, true, 0, kSourcePackEntry, "pack"},
        {"pack alone", false, false, true, false, 0, kSourcePackEntry, "pack"},
        {"loose alone with an appended pack", false, true, false, true, 0, kSourceLooseFile, "loose"},
        {"nowhere", false, false, false, false, -1, kSourceNone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        std::vector<vkpack::PackInput> files;
        // A second entry is always present, so the pack is never empty even when the tested name
        // is left out.
        files.push_back({"other\\x.dat", Bytes("x")});
        if (c.pack) files.push_back({"vkbin\\vkt.vkb", Bytes("pack")});
        if (c.packsInExe) {
            std::vector<uint8_t> pack;
            std::string error;
            ASSERT_TRUE(vkpack::BuildPack(files, {}, &pack, nullptr, &error));
            WritePackagedExe(game, pack);
        } else {
            game.WritePack("data.vkp", files);
        }
        if (c.loose) game.Write("vkbin/vkt.vkb", "loose");
        ASSERT_EQ(BuildPackIndex(), 0);
        if (c.compilerFile) {
            // "VKT" differs in case from the name loaded below and still matches.
            CompilerOutput output({{"vkbin\\VKT.vkb", "compiler"}}, "c:\\project");
            ASSERT_EQ(output.Accept(), 0);
        }
        // Report 0, so the "nowhere" case must not show a dialog.
        Loaded got = Load("vkbin\\vkt.vkb", 0);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.data, c.data);
        EXPECT_TRUE(DefaultHeadlessHost().errorDialogs.empty());
    }
}

// A reset run finds what a fresh one finds before its index is built: loose files only. The index
// built again serves the pack as before.
TEST(DataFile, AResetLeavesOnlyLooseFilesUntilTheIndexIsBuiltAgain) {
    GameFolder game;
    game.WritePack("data.vkp", {{"packed.txt", Bytes("pack")}});
    game.Write("kept.png", "loose");
    ASSERT_EQ(BuildPackIndex(), 0);
    CompilerOutput output({{"compiled.txt", "compiler"}}, "c:\\project");
    ASSERT_EQ(output.Accept(), 0);
    // kept.png goes into preload list 0, which makes it a preload source until the reset.
    ASSERT_EQ(AddFileToPreloadCache(0, g_PreloadCount[0], "kept.png", kResolveImage, false), 0);
    struct Case {
        const char* name;
        int before, after;
    };
    const Case cases[] = {
        {"packed.txt", kSourcePackEntry, kSourceNone},
        {"compiled.txt", kSourceCompilerFile, kSourceNone},
        {"kept.png", kSourcePreload, kSourceLooseFile},
    };
    for (const Case& c : cases) EXPECT_EQ(Load(c.name, 0).kind, c.before) << c.name;
    // After the reset, pack entries and compiler files are no longer found, and the preloaded file
    // is found again only as a loose file.
    ResetDataFileState();
    for (const Case& c : cases) EXPECT_EQ(Load(c.name, 0).kind, c.after) << c.name;
    ASSERT_EQ(BuildPackIndex(), 0);
    EXPECT_EQ(Load("packed.txt").data, "pack");
}

TEST(DataFile, MissingFilesAreReportedOnlyWhenAsked) {
    GameFolder game;
    game.WritePack("data.vkp", {{"a.txt", Bytes("a")}});
    ASSERT_EQ(BuildPackIndex(), 0);

    // Report 0 gives -1 with no dialog and no quit request.
    EXPECT_EQ(Load("vkbin\\none.vkb", 0).result, -1);
    EXPECT_TRUE(DefaultHeadlessHost().errorDialogs.empty());
    EXPECT_EQ(g_QuitRequested, 0);

    // Report 1 shows dialog 104060 naming the file and requests quit.
    EXPECT_EQ(Load("vkbin\\none.vkb", 1).result, -1);
    EXPECT_EQ(FirstDialog(), ReportText(104060, {"vkbin\\none.vkb"}));
    EXPECT_EQ(g_QuitRequested, 1);

    // A pack stays open from the index build on: one removed since start-up still serves its
    // entries. Once closed, the index names a pack that has gone.
    ResetGameFolderState();
    std::snprintf(g_DataRoot, sizeof g_DataRoot, "%s\\", game.Root().c_str());
    ASSERT_EQ(BuildPackIndex(), 0);
    std::filesystem::remove(game.Path("data.vkp"));
    Loaded kept = Load("a.txt", 1);
    EXPECT_EQ(kept.result, 0);
    EXPECT_EQ(kept.data, "a");
    EXPECT_TRUE(DefaultHeadlessHost().errorDialogs.empty());
    ClosePackFiles();
    // With the pack closed, the entry gives -3, and dialog 901040 names the pack as g_DataRoot
    // followed by ".\\data.vkp".
    EXPECT_EQ(Load("a.txt", 1).result, -3);
    EXPECT_EQ(FirstDialog(), ReportText(901040, {(std::string(g_DataRoot) + ".\\data.vkp").c_str()}));
}

// Static so that CatchTrace, a plain function with no captures, can reach it.
std::vector<std::string>& TracedLines() {
    static std::vector<std::string> lines;
    return lines;
}
// The error dialog of a report (a movie that is missing ends the game) has a line of its own.
void CatchTrace(const char* line) {
    // Lines starting with kEndingBoxTrace are left out, so only the not-found lines are compared.
    if (std::strncmp(line, kEndingBoxTrace, std::strlen(kEndingBoxTrace)) != 0) TracedLines().push_back(line);
}

// A picture that does not show is most often a name found nowhere, which is no error: the trace
// names every data file that no source holds, once for each name a script gave (a picture or a
// sound named without its extension with the extensions tried), and nothing that was found.
TEST(DataFile, TheTraceNamesEveryDataFileNoSourceHolds) {
    struct Case {
        const char* what;
        std::function<void()> lookUp;
        std::vector<std::string> lines;
    };
    // The name is resolved in the given mode, image or sound, which decides which extensions are
    // tried.
    auto resolve = [](const char* name, int32_t mode) {
        return [name, mode] {
            ResourceSource s{};
            char resolved[kResolvedNameSize] = "";
            ResolveResourceFile(&s, resolved, name, mode);
        };
    };
    // FindDataSource is called with 0, with no further search or report.
    auto find = [](const char* name) {
        return [name] {
            ResourceSource s{};
            FindDataSource(&s, name, 0);
        };
    };
    // Every traced name is lowered and uses '\\'. "con.csv" is written to the folder, yet it is
    // still traced as not found, with a note that it is a device name. A movie is looked for only
    // as a loose file.
    const Case cases[] = {
        {"a picture by its name alone", resolve("BG/Title", kResolveImage),
         {"data file not found: bg\\title (tried .png .bmp .jpg .gif)"}},
        {"a picture found by a later extension", resolve("bg/shown", kResolveImage), {}},
        {"a sound by its whole name", resolve("SE/Click.WAV", kResolveSound), {"data file not found: se\\click.wav"}},
        {"a sound found by its name alone", resolve("se/ok", kResolveSound), {}},
        {"a table loaded without a report", [] { Load("table.csv", 0); }, {"data file not found: table.csv"}},
        {"a script body", [] { Load("vkbin\\vkt00007.vkb", 0); }, {"data file not found: vkbin\\vkt00007.vkb"}},
        {"a pack entry", find("packed.csv"), {}},
        {"a loose file", find("bg\\shown.gif"), {}},
        {"a device name", find("con.csv"), {"data file not found: con.csv (a device name of the system)"}},
        {"a movie, always a loose file",
         [] {
             char out[kEnginePathSize];
             MovieRect rect{};
             // TakeMediaFileName takes the movie's rectangle argument ids and a 640 by 480 main
             // drawing. Only its trace line is checked here.
             static constexpr uint32_t kRect[4] = {kArgPlaymovieX, kArgPlaymovieY, kArgPlaymovieWidth,
                                                   kArgPlaymovieHeight};
             TakeMediaFileName(out, "Op/Intro.avi", &rect, kRect, MainDrawing{nullptr, 640, 480});
         },
         {"data file not found: op\\intro.avi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        // The pack holds packed.csv and se\\ok.wav, and the loose files are bg/shown.gif and
        // con.csv.
        game.WritePack("data.vkp", {{"packed.csv", Bytes("p")}, {"se\\ok.wav", Bytes("s")}});
        for (const char* f : {"bg/shown.gif", "con.csv"}) game.Write(f, "x");
        ASSERT_EQ(BuildPackIndex(), 0);
        const uint8_t images[] = {1, 2, 3, 4}, sounds[] = {1, 2};
        // These orders give the extension order shown in the trace line, .png .bmp .jpg .gif, so
        // "bg/shown" is found only by its fourth try.
        std::memcpy(ImageExtensionOrder, images, sizeof images);
        std::memcpy(SoundExtensionOrder, sounds, sizeof sounds);
        TracedLines().clear();
        SetTraceSink(CatchTrace);
        c.lookUp();
        // The sink is removed so that later tests do not write to TracedLines.
        SetTraceSink(nullptr);
        EXPECT_EQ(TracedLines(), c.lines);
    }
}

// Damages `count` bytes of block `block` of the checked bytes of `entry` in `pack`.
void DamageBlock(const GameFolder& game, const char* pack, const vkpack::EntryLayout& entry, uint32_t block,
                 uint32_t at = 100, uint32_t count = 7) {
    // Each damaged byte is XORed with 0x5A, so every byte surely changes.
    std::vector<uint8_t> bytes = game.Read(pack);
    // A block starts at dataOffset plus block times kRepairBlockSize, and the damage lands `at`
    // bytes into it.
    for (uint32_t i = 0; i < count; ++i) bytes[entry.dataOffset + block * kRepairBlockSize + at + i] ^= 0x5A;
    game.Write(pack, bytes);
}

// Stored entries are checked against their Adler-32 and rebuilt from the parity block; zlib
// entries only when their stream fails to inflate.
TEST(DataFile, DamagedEntriesAreRepairedOrRefused) {
    struct Case {
        const char* what;
        bool compress, repair;
        std::vector<uint32_t> damagedBlocks;
        int32_t sizeChange;  // added to the directory's unpacked size
        int compression;     // written over the compression byte when not -1
        int32_t result;
        uint32_t code;  // the report, 0 for none
    };
    const Case cases[] = {
        // 5000 stored bytes: four whole blocks and a last one of 904 bytes.
        {"stored, intact", false, true, {}, 0, -1, 0, 0},
        {"stored, one damaged block restored", false, true, {2}, 0, -1, 0, 0},
        {"stored, damaged first block restored", false, true, {0}, 0, -1, 0, 0},
        {"stored, damaged short last block restored", false, true, {4}, 0, -1, 0, 0},
        {"stored, two damaged blocks", false, true, {1, 3}, 0, -1, -2, 104100},
        {"stored, no repair data", false, false, {2}, 0, -1, -2, 104100},
        // The 5000 random bytes do not shrink: the stream has five blocks too.
        {"zlib, clean", true, false, {}, 0, -1, 0, 0},
        {"zlib, damaged stream repaired, then inflated", true, true, {1}, 0, -1, 0, 0},
        {"zlib, damaged stream without repair data", true, false, {1}, 0, -1, -2, 104100},
        {"zlib, two damaged blocks", true, true, {0, 2}, 0, -1, -2, 104100},
        {"zlib, unpacked size too small in the directory", true, false, {}, -1, -1, -2, 900040},
        {"zlib, unpacked size too large in the directory", true, false, {}, +1, -1, -2, 104100},
        {"compression byte 2", true, false, {}, 0, 2, -3, 901040},
    };
    // With 1024-byte blocks, 5000 bytes make four whole blocks plus 904 bytes. One damaged block
    // is rebuilt, while two damaged blocks, or damage with no repair data, give -2 and 104100.
    const std::vector<uint8_t> original = Pattern(5000, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        std::vector<vkpack::EntryLayout> layout;
        vkpack::PackOptions options;
        options.compress = c.compress;
        options.repair = c.repair;
        game.WritePack("data.vkp", {{"se\\b.ogg", original}}, options, &layout);
        // At least five blocks must exist so that block 4 can be damaged.
        ASSERT_GT(layout[0].storedSize, 4 * kRepairBlockSize);
        // Block 4 holds only 904 bytes, so it is damaged at 800, where the 7 bytes still fit.
        for (uint32_t b : c.damagedBlocks) DamageBlock(game, "data.vkp", layout[0], b, b == 4 ? 800 : 100);
        // The 32-bit unpacked size is stored one byte after the tail position. A size one too
        // small reports 900040, and one too large reports 104100.
        if (c.sizeChange) game.Patch("data.vkp", layout[0].tailPos + 1, Le32Bytes(layout[0].size + c.sizeChange));
        // The byte at the tail position itself is the compression byte. Value 2 gives -3 and
        // 901040.
        if (c.compression >= 0) game.Patch("data.vkp", layout[0].tailPos, {static_cast<uint8_t>(c.compression)});
        ASSERT_EQ(BuildPackIndex(), 0);
        Loaded got = Load("se\\b.ogg");
        ASSERT_EQ(got.result, c.result);
        if (c.result == 0) {
            EXPECT_EQ(got.data, Str(original));  // byte for byte
        }
        // The pack's path as it appears in the reports.
        std::string pack = std::string(g_DataRoot) + ".\\data.vkp";
        switch (c.code) {
        case 0: EXPECT_TRUE(DefaultHeadlessHost().errorDialogs.empty()); break;
        case 104100: EXPECT_EQ(FirstDialog(), ReportText(104100, {pack.c_str(), "se\\b.ogg"})); break;
        case 900040: EXPECT_EQ(FirstDialog(), ReportText(900040, {"se\\b.ogg"})); break;
        case 901040: EXPECT_EQ(FirstDialog(), ReportText(901040, {pack.c_str()})); break;
        }
        // Every report also requests quit.
        EXPECT_EQ(g_QuitRequested, c.code ? 1 : 0);
    }
}

// A zlib entry that claims a thousand times its stored size: the loader asks for memory as the
// stream gives bytes, and a stream that stops short of its size is damage, not a lack of memory.
TEST(DataFile, AZlibEntryClaimingTooMuchIsDamageWithoutTheClaimedMemory) {
    GameFolder game;
    std::vector<vkpack::EntryLayout> layout;
    vkpack::PackOptions options;
    options.compress = true;
    // 1 MiB of bytes that zlib cannot shrink.
    std::vector<uint8_t> original(1 << 20);
    uint32_t x = 1;
    for (uint8_t& b : original) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);  // incompressible
    game.WritePack("data.vkp", {{"bgm.ogg", original}}, options, &layout);
    ASSERT_EQ(layout[0].compression, 1);
    // The directory now claims 1000 times the stored size as the unpacked size.
    game.Patch("data.vkp", layout[0].tailPos + 1, Le32Bytes(layout[0].storedSize * 1000));
    ASSERT_EQ(BuildPackIndex(), 0);
    {
        // With allocations capped at 64 MiB, the load must fail as damage (-2). The biggest single
        // request must stay within 8 MiB, far below the claimed size.
        FailingAllocator allocator(64u << 20);
        EXPECT_EQ(Load("bgm.ogg").result, -2);
        EXPECT_LE(FailingAllocator::Biggest(), size_t{8} << 20);
    }
    const std::string pack = std::string(g_DataRoot) + ".\\data.vkp";
    EXPECT_EQ(FirstDialog(), ReportText(104100, {pack.c_str(), "bgm.ogg"}));

    // Memory that runs out for an entry that is whole is still a lack of memory.
    game.Patch("data.vkp", layout[0].tailPos + 1, Le32Bytes(layout[0].size));
    ResetGameFolderState();
    ASSERT_EQ(BuildPackIndex(), 0);
    {
        // A 512 KiB cap is below the 1 MiB entry, so this failure is a lack of memory: -3 and
        // report 104030.
        FailingAllocator allocator(512u << 10);
        EXPECT_EQ(Load("bgm.ogg").result, -3);
    }
    EXPECT_EQ(FirstDialog(), ReportText(104030, {"bgm.ogg"}));
    ResetGameFolderState();
    ASSERT_EQ(BuildPackIndex(), 0);
    // Without a cap the same entry loads byte for byte.
    const Loaded whole = Load("bgm.ogg");
    ASSERT_EQ(whole.result, 0);
    EXPECT_EQ(whole.data, Str(original));
}

// Directory tails and repair records written by another program: every field is checked
// against the pack before it is used.
TEST(DataFile, BadEntryRecordsAreDamageNotCrashes) {
    struct Case {
        const char* what;
        bool compress;
        // Changes the pack given the entry's layout and the pack's length.
        std::function<void(const GameFolder&, const vkpack::EntryLayout&, uint64_t)> spoil;
    };
    // Writes a 32-bit field at a fixed distance from the entry's tail. Across these cases, offset
    // 1 is the size, 5 the zlib stream's length and 9 the data offset.
    auto patch32 = [](uint32_t fieldFromTail, uint32_t value) {
        return [=](const GameFolder& g, const vkpack::EntryLayout& e, uint64_t) {
            g.Patch("data.vkp", e.tailPos + fieldFromTail, Le32Bytes(value));
        };
    };
    // Damages block 1 so that the repair record must be read, then overwrites a field of that
    // record, which starts right after the stored data.
    auto damageAndPatchRecord = [](uint32_t fieldFromRecord, uint32_t value) {
        return [=](const GameFolder& g, const vkpack::EntryLayout& e, uint64_t) {
            DamageBlock(g, "data.vkp", e, 1);
            g.Patch("data.vkp", uint64_t{e.dataOffset} + e.storedSize + fieldFromRecord, Le32Bytes(value));
        };
    };
    const Case cases[] = {
        {"stored data past the end", false, patch32(9, 0xFFFFFF00u)},
        {"stored size past the end", false, patch32(1, 0x7FFFFFFFu)},
        {"zlib stream past the end", true, patch32(5, 0x10000000u)},
        {"zlib data offset past the end", true, patch32(9, 0xFFFFFFF0u)},
        {"unpacked size no stream can reach", true, patch32(1, 0xFFFFFFFFu)},
        {"parity length other than 1024", false, damageAndPatchRecord(0, 512)},
        {"block count one short", false, damageAndPatchRecord(4, 2)},
        {"block count one too many", false, damageAndPatchRecord(4, 4)},
        {"repair record cut off",
         false,
         [](const GameFolder& g, const vkpack::EntryLayout& e, uint64_t) {
             // The file is cut off 500 bytes into the parity data, before a whole 1024-byte parity
             // block.
             DamageBlock(g, "data.vkp", e, 1);
             std::vector<uint8_t> bytes = g.Read("data.vkp");
             bytes.resize(e.dataOffset + e.storedSize + 8 + 3 * 2 + 500);
             g.Write("data.vkp", bytes);
         }},
    };
    const std::vector<uint8_t> original = Pattern(3000, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        std::vector<vkpack::EntryLayout> layout;
        vkpack::PackOptions options;
        options.compress = c.compress;
        options.repair = true;
        uint64_t length = game.WritePack("data.vkp", {{"a.wav", original}}, options, &layout).size();
        ASSERT_EQ(BuildPackIndex(), 0);
        ResourceSource s{};
        // The source is found before the pack is spoiled, so the changed fields are met only when
        // the entry is read.
        ASSERT_EQ(FindInPackArchives(&s, "a.wav"), kSourcePackEntry);
        c.spoil(game, layout[0], length);
        // Each spoiled record gives -2, a null pointer and report 104100.
        EXPECT_EQ(LoadDataFile(&s, "a.wav", 1, 0), -2);
        EXPECT_EQ(s.data, nullptr);
        std::string pack = std::string(g_DataRoot) + ".\\data.vkp";
        EXPECT_EQ(FirstDialog(), ReportText(104100, {pack.c_str(), "a.wav"}));
    }

    // A source whose tail position lies outside the pack.
    GameFolder game;
    game.WritePack("data.vkp", {{"a.wav", original}});
    ASSERT_EQ(BuildPackIndex(), 0);
    ResourceSource s{};
    // A tail position past the pack's end is damage (-2).
    s.kind = kSourcePackEntry;
    s.entryTailPos = 0xFFFFFFF0u;
    EXPECT_EQ(LoadDataFile(&s, "a.wav", 1, 0), -2);
    s.packNumber = 7;  // no such pack
    EXPECT_EQ(LoadDataFile(&s, "a.wav", 1, 0), -3);
}

TEST(DataFile, MemorySourcesAreCopiedAndCheckedByIndex) {
    GameFolder game;
    static uint8_t bytes[] = {1, 2, 3};
    // List 1, entry 0, holds three static bytes.
    g_PreloadCache.data[1][0] = bytes;
    g_PreloadCache.sizes[1][0] = 3;
    g_PreloadCount[1] = 1;

    ResourceSource s{};
    s.kind = kSourcePreload;
    s.preloadList = 1;
    ASSERT_EQ(LoadDataFile(&s, "x.png", 1, 0), 0);
    uint8_t* first = s.data;
    ASSERT_EQ(LoadDataFile(&s, "x.png", 1, 0), 0);
    // Every load returns a new copy, never the cached bytes or an earlier copy.
    EXPECT_NE(s.data, first);
    EXPECT_NE(s.data, bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.data), 3), std::string("\1\2\3"));
    std::free(first);
    std::free(s.data);

    struct Case {
        const char* what;
        int8_t kind;
        uint32_t list, entry, compilerFile;
    };
    // Indices past their counts, a kind with no source, and an unknown kind all give -3 with a
    // null pointer and no dialog.
    const Case refused[] = {
        {"preload entry past the count", kSourcePreload, 1, 1, 0},
        {"preload list past the last", kSourcePreload, 4, 0, 0},
        {"compiler file past the count", kSourceCompilerFile, 0, 0, 1},
        {"nothing found", kSourceNone, 0, 0, 0},
        {"unknown kind", 9, 0, 0, 0},
    };
    // One compiler file is received, so index 1 is past the count.
    CompilerOutput output({{"a", "b"}}, "c:\\p");
    ASSERT_EQ(output.Accept(), 0);
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        ResourceSource r{};
        r.kind = c.kind;
        r.preloadList = c.list;
        r.preloadEntry = c.entry;
        r.compilerFileIndex = c.compilerFile;
        EXPECT_EQ(LoadDataFile(&r, "x", 1, 0), -3);
        EXPECT_EQ(r.data, nullptr);
    }
    EXPECT_TRUE(DefaultHeadlessHost().errorDialogs.empty());
    // The shared preload globals are put back so later tests do not see this entry.
    g_PreloadCache.data[1][0] = nullptr;
    g_PreloadCount[1] = 0;
}

TEST(DataFile, LooseFiles) {
    GameFolder game;
    game.Write("empty.dat", std::vector<uint8_t>{});
    game.Write("big.dat", Pattern(70000));
    // An empty file still loads with result 0 and no data.
    Loaded empty = Load("empty.dat");
    EXPECT_EQ(empty.result, 0);
    EXPECT_EQ(empty.data, "");
    Loaded big = Load("big.dat");
    EXPECT_EQ(big.data, Str(Pattern(70000)));

    ResourceSource s{};
    s.kind = kSourceLooseFile;  // resolved earlier, gone since
    // Report 0 is passed, yet dialog 104010 is shown: a loose file that is named but cannot be
    // read is reported anyway.
    EXPECT_EQ(LoadDataFile(&s, "gone.dat", 0, 0), -3);
    EXPECT_EQ(FirstDialog(), ReportText(104010, {"gone.dat"}));
}

TEST(DataFile, PackEntriesOfEverySizeRoundTrip) {
    GameFolder game;
    // The sizes sit around the 1024-byte block size, plus empty and large entries. Every
    // combination of compression and repair data is tried.
    const size_t sizes[] = {0, 1, 1023, 1024, 1025, 4096, 100000};
    for (bool compress : {false, true}) {
        for (bool repair : {false, true}) {
            SCOPED_TRACE(std::to_string(compress) + std::to_string(repair));
            // Each combination resets the folder state and sets the data root again inside the
            // same game folder.
            ResetGameFolderState();
            std::snprintf(g_DataRoot, sizeof g_DataRoot, "%s\\", game.Root().c_str());
            std::vector<vkpack::PackInput> files;
            for (size_t n : sizes) files.push_back({Numbered("f", n), Pattern(n, static_cast<uint32_t>(n))});
            vkpack::PackOptions options;
            options.compress = compress;
            options.repair = repair;
            game.WritePack("data.vkp", files, options);
            ASSERT_EQ(BuildPackIndex(), 0);
            for (size_t n : sizes) {
                // Loads through the pack index only, so loose files play no part.
                Loaded got = LoadFromPack(Numbered("f", n).c_str());
                EXPECT_EQ(got.result, 0) << n;
                EXPECT_EQ(got.data, Str(Pattern(n, static_cast<uint32_t>(n)))) << n;
            }
        }
    }
}

}  // namespace
