/*
 * Tests the packager that writes game packs and appends them to a Windows executable by feeding
 * its output to the same engine routines that read packs at start-up. MakeExe builds a minimal PE
 * image in memory whose resource tree holds a four-byte size value behind decoy entries. The
 * packager must find that value, overwrite it with the image length, and append a header, an
 * optional preview bitmap and the pack. StartLikeTheEngine then sets the engine globals from that
 * header the way the entry point would, after which BuildPackIndex and LoadText must see the
 * packed file. Engine state is global, so a test that starts the engine twice calls
 * ResetGameFolderState between the two starts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/data/data_file.h"
#include "game_folder.h"
#include "program/screen_saver.h"
#include "program/startup.h"
#include "tools/vkpack/pack_writer.h"

namespace {

// Writes the low 16 bits of v little-endian at offset at. The caller must already have sized b,
// since nothing here grows it.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    // Reads four bytes little-endian. The last byte is widened to uint32_t before its shift
    // because the other bytes are promoted to int, and a byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A small executable image whose only section holds a resource tree: type "VK_RES" with ids
// 100 (a decoy) and 201, and a numbered type 3 that also has an id 201 (another decoy).
constexpr uint32_t kRsrcFile = 0x200, kRsrcRva = 0x1000, kSizeAt = kRsrcFile + 0xE0, kExeLength = 0x400;

// Lays out, as PE32+ when pe32plus is set and PE32 otherwise, a DOS header pointing at 0x80, a
// file header with one section, an optional header whose data-directory table starts 112 or 96
// bytes in, and one section mapping RVA 0x1000 to file offset 0x200. Every other byte stays zero.
std::vector<uint8_t> MakeExe(bool pe32plus = true) {
    std::vector<uint8_t> b(kExeLength, 0);
    b[0] = 'M';
    b[1] = 'Z';
    const uint32_t nt = 0x80;
    Put32(b, 0x3C, nt);
    std::memcpy(&b[nt], "PE\0\0", 4);
    Put16(b, nt + 4, pe32plus ? 0x8664 : 0x14C);
    Put16(b, nt + 6, 1);  // one section
    const uint32_t optionalSize = pe32plus ? 240 : 224;
    Put16(b, nt + 20, optionalSize);
    const uint32_t opt = nt + 24;
    Put16(b, opt, pe32plus ? 0x20B : 0x10B);
    // For PE32+ the table starts at 0x98 + 112 = 0x108, and the resource directory is entry 2 of 8
    // bytes each; the refusal cases below reach that field as 0x98 + 112 + 16.
    const uint32_t dirs = opt + (pe32plus ? 112 : 96);
    // The directory count of 16 sits four bytes before the table in both layouts.
    Put32(b, opt + (pe32plus ? 108 : 92), 16);
    Put32(b, dirs + 2 * 8, kRsrcRva);
    // The resource directory and the section both span 0xEC bytes, which ends exactly after the
    // last data value at 0xE8.
    Put32(b, dirs + 2 * 8 + 4, 0xEC);
    // For PE32+, section = 0x98 + 240 = 0x188, the offset the "section data past the end" case
    // uses.
    const uint32_t section = opt + optionalSize;
    std::memcpy(&b[section], ".rsrc", 5);
    Put32(b, section + 8, 0xEC);      // virtual size
    Put32(b, section + 12, kRsrcRva);  // virtual address
    Put32(b, section + 16, 0x200);     // raw size
    Put32(b, section + 20, kRsrcFile);  // raw offset

    // Offsets given to these helpers are relative to the start of the resource section. dir fills
    // only the named and id entry counts of a 16-byte directory header, whose entries follow at at
    // + 16.
    auto dir = [&](uint32_t at, uint32_t named, uint32_t ids) {
        Put16(b, kRsrcFile + at + 12, named);
        Put16(b, kRsrcFile + at + 14, ids);
    };
    // An entry is a name-or-id word followed by a target word. A set high bit (sub) marks a
    // name-string offset or a subdirectory; a clear one marks an id or a data entry.
    auto entry = [&](uint32_t at, uint32_t name, uint32_t target) {
        Put32(b, kRsrcFile + at, name);
        Put32(b, kRsrcFile + at + 4, target);
    };
    // A data entry holds the RVA of its bytes, so the section-relative dataAt is shifted by
    // kRsrcRva, and then their size.
    auto data = [&](uint32_t at, uint32_t dataAt, uint32_t size) {
        Put32(b, kRsrcFile + at, kRsrcRva + dataAt);
        Put32(b, kRsrcFile + at + 4, size);
    };
    const uint32_t sub = 0x80000000u;
    // The tree by offset: the root at 0x00 has one named entry ("VK_RES", to 0x20) and one id
    // entry (3, to 0x70). Directory 0x20 holds ids 100 and 201. Each id leads through a one-entry
    // language directory 1041 to a data entry. Only the path VK_RES, 201, 1041 reaches data entry
    // 0xA0, whose bytes at 0xE0 lie at file offset 0x200 + 0xE0 = kSizeAt.
    dir(0x00, 1, 1);
    entry(0x10, sub | 0xD0, sub | 0x20);  // "VK_RES"
    entry(0x18, 3, sub | 0x70);
    dir(0x20, 0, 2);
    entry(0x30, 100, sub | 0x58);
    entry(0x38, 201, sub | 0x40);
    dir(0x40, 0, 1);
    entry(0x50, 1041, 0xA0);
    dir(0x58, 0, 1);
    entry(0x68, 1041, 0xB0);
    dir(0x70, 0, 1);
    entry(0x80, 201, sub | 0x88);
    dir(0x88, 0, 1);
    entry(0x98, 1041, 0xC0);
    data(0xA0, 0xE0, 4);
    data(0xB0, 0xE4, 4);
    data(0xC0, 0xE8, 4);
    // The name string is a 16-bit length followed by that many 16-bit characters, each byte of
    // "VK_RES" widened to one character.
    Put16(b, kRsrcFile + 0xD0, 6);
    for (int i = 0; i < 6; ++i) Put16(b, kRsrcFile + 0xD2 + 2 * i, static_cast<uint8_t>("VK_RES"[i]));
    // The three distinct data values 4, 7 and 9 let the tests see which one the packager
    // overwrote.
    Put32(b, kRsrcFile + 0xE0, 4);  // the placeholder of the build
    Put32(b, kRsrcFile + 0xE4, 7);
    Put32(b, kRsrcFile + 0xE8, 9);
    return b;
}

// Builds a pack holding only vkbin\vkcfg.vkb with the given text. A failed build is recorded as a
// test failure, and the caller goes on with whatever the vector then holds.
std::vector<uint8_t> SmallPack(const std::string& config) {
    std::vector<uint8_t> pack;
    std::string error;
    EXPECT_TRUE(vkpack::BuildPack({{"vkbin\\vkcfg.vkb", Bytes(config)}}, {}, &pack, nullptr, &error));
    return pack;
}

// What the engine's entry point does with the executable: the size resource, then "VKER".
void StartLikeTheEngine(const GameFolder& game, const std::vector<uint8_t>& exe) {
    // Mirrors the start-up path: the image length is read from the size resource, the 16-byte
    // header found at that offset must start with "VKER", and the header's second word is the pack
    // offset.
    game.Write("game.exe", exe);
    std::snprintf(g_ExePath, sizeof g_ExePath, "%s", game.Path("game.exe").c_str());
    g_ExeImageSize = Get32(exe, kSizeAt);
    // Requires the whole 16-byte header and at least one byte after it, so the memcmp and Get32
    // below stay inside exe.
    ASSERT_LT(g_ExeImageSize + 16, exe.size());
    ASSERT_EQ(std::memcmp(&exe[g_ExeImageSize], "VKER", 4), 0);
    g_AppendedPackOffset = Get32(exe, g_ExeImageSize + 4);
    g_PacksInExe = g_IsPackaged = 1;
}

// Both header layouts must lead to the same kSizeAt, because the directory table moves with the
// optional-header size while the resource section does not.
TEST(ExePackager, FindsTheSizeResourceThroughTheResourceDirectory) {
    for (bool pe32plus : {true, false}) {
        uint64_t at = 0;
        std::string error;
        ASSERT_TRUE(vkpack::FindExeSizeResource(MakeExe(pe32plus), &at, &error)) << error;
        EXPECT_EQ(at, kSizeAt);
    }
}

TEST(ExePackager, AppendedPackIsWhatTheEngineReads) {
    GameFolder game;
    std::vector<uint8_t> exe = MakeExe();
    std::string error;
    ASSERT_TRUE(vkpack::AppendPackToExecutable(&exe, SmallPack("first"), &error)) << error;
    // The size resource now holds the image length 0x400, which is also where the appended header
    // begins.
    EXPECT_EQ(Get32(exe, kSizeAt), kExeLength);
    EXPECT_EQ(Get32(exe, kRsrcFile + 0xE4), 7u);  // the decoys are untouched
    EXPECT_EQ(Get32(exe, kRsrcFile + 0xE8), 9u);
    EXPECT_EQ(Get32(exe, kExeLength + 8), 0u);    // no screen-saver preview
    StartLikeTheEngine(game, exe);
    ASSERT_EQ(BuildPackIndex(), 0);
    EXPECT_EQ(g_PackCount, 1);
    EXPECT_STREQ(g_PackPaths[0], kEmbeddedPackName);
    EXPECT_EQ(LoadText("vkbin\\vkcfg.vkb"), "first");

    // Packaging again replaces the pack instead of stacking a second one behind the first.
    const std::vector<uint8_t> second = SmallPack("second, longer");
    ASSERT_TRUE(vkpack::AppendPackToExecutable(&exe, second, &error)) << error;
    // The old header and pack are gone: the file is the 0x400-byte image, one 16-byte header and
    // the second pack.
    EXPECT_EQ(exe.size(), kExeLength + 16 + second.size());
    // Clears the engine state left by the first start, so the second index build sees only the new
    // file.
    ResetGameFolderState();
    StartLikeTheEngine(game, exe);
    ASSERT_EQ(BuildPackIndex(), 0);
    EXPECT_EQ(LoadText("vkbin\\vkcfg.vkb"), "second, longer");
}

// A 2 by 2 picture of 24 bits: two rows of 6 bytes padded to 8.
std::vector<uint8_t> PreviewBmp(uint16_t bits = 24) {
    // 54 header bytes (a 14-byte file header and a 40-byte info header) followed by 16 pixel
    // bytes. Width and height of 2 sit at 18 and 22, one plane at 26, and the bit count at 28.
    std::vector<uint8_t> b(54 + 16, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 14, 40);
    Put32(b, 18, 2);
    Put32(b, 22, 2);
    b[26] = 1;
    b[28] = static_cast<uint8_t>(bits);
    // Each pixel byte holds its own offset, so a copy that is shifted or loses a row fails the
    // comparison in the test.
    for (size_t k = 54; k < b.size(); ++k) b[k] = static_cast<uint8_t>(k);
    return b;
}

TEST(ExePackager, PreviewMakesAScreenSaverThatStillRunsItsPack) {
    GameFolder game;
    std::vector<uint8_t> exe = MakeExe();
    std::string error;
    const std::vector<uint8_t> preview = PreviewBmp();
    ASSERT_TRUE(vkpack::AppendPackToExecutable(&exe, SmallPack("saver"), &error, preview)) << error;
    // The pack offset, measured from the image end, skips the 16-byte header and the preview that
    // sits between the header and the pack. The next word is the preview length.
    EXPECT_EQ(Get32(exe, kExeLength + 4), 16 + preview.size());
    EXPECT_EQ(Get32(exe, kExeLength + 8), preview.size());
    StartLikeTheEngine(game, exe);
    // ReadAppendedBlockHeader must turn screen-saver mode on by itself when it finds a preview, so
    // the flag is cleared first. The call returns the file length, here the end of the pack.
    g_ScreenSaverMode = 0;
    EXPECT_EQ(ReadAppendedBlockHeader(), exe.size());
    EXPECT_EQ(g_ScreenSaverMode, 1);
    g_ScreenSaverMode = 0;
    ASSERT_EQ(BuildPackIndex(), 0);
    EXPECT_EQ(LoadText("vkbin\\vkcfg.vkb"), "saver");
    // The loaded pixels must equal the 16 bytes after the bitmap header, and
    // FreeScreenSaverBuffers releases them afterwards.
    LoadPreviewPicture();
    ASSERT_NE(g_PreviewPixels, nullptr);
    EXPECT_EQ(g_PreviewBitmapInfo.width, 2);
    EXPECT_EQ(std::memcmp(g_PreviewPixels, preview.data() + 54, 16), 0);
    FreeScreenSaverBuffers();

    // A picture the engine could not draw is refused, and the executable is left alone.
    std::vector<uint8_t> again = MakeExe();
    const std::vector<uint8_t> before = again;
    EXPECT_FALSE(vkpack::AppendPackToExecutable(&again, SmallPack("x"), &error, PreviewBmp(8)));
    EXPECT_EQ(again, before);
}

// Each case spoils one field of a valid image. The packager must fail, give a reason, and leave
// every byte as it was.
TEST(ExePackager, MalformedExecutablesAreRefused) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    // Offsets the spoilers use: 0x86 is the section count, 0x98 + 112 + 16 the resource directory
    // RVA, and 0x188 + 20 the section's raw offset. kRsrcFile + 0xD2 + 10 is the last letter of
    // the type name, kRsrcFile + 0x38 the id 201, 0x10 the named entry's name field, and 0x54 the
    // target of language entry 0x50. 0xA0 and 0xA4 are the RVA and size of the wanted data entry;
    // the moved RVA leaves two of its four bytes past the section's 0x200 raw bytes.
    const Case cases[] = {
        {"no MZ", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"cut inside the DOS header", [](std::vector<uint8_t>& b) { b.resize(40); }},
        {"PE header past the end", [](std::vector<uint8_t>& b) { Put32(b, 0x3C, 0xFFFFFFF0u); }},
        {"section table past the end", [](std::vector<uint8_t>& b) { Put16(b, 0x86, 0xFFFF); }},
        {"no resource directory", [](std::vector<uint8_t>& b) { Put32(b, 0x98 + 112 + 16, 0); }},
        {"resources outside every section", [](std::vector<uint8_t>& b) { Put32(b, 0x98 + 112 + 16, 0x9000); }},
        {"section data past the end", [](std::vector<uint8_t>& b) { Put32(b, 0x188 + 20, 0x7FFFFF00); }},
        {"no VK_RES type", [](std::vector<uint8_t>& b) { Put16(b, kRsrcFile + 0xD2 + 10, 'X'); }},
        {"no id 201", [](std::vector<uint8_t>& b) { Put32(b, kRsrcFile + 0x38, 202); }},
        {"entry count past the end",
         [](std::vector<uint8_t>& b) {
             // The root's named-entry count becomes 0xFFFF, which runs the entry table far past
             // the file. The name is spoiled too, so the one real named entry cannot match and end
             // the search there.
             Put16(b, kRsrcFile + 12, 0xFFFF);
             Put16(b, kRsrcFile + 0xD2 + 10, 'X');
         }},
        {"name string past the end", [](std::vector<uint8_t>& b) { Put32(b, kRsrcFile + 0x10, 0x8FFFFFF0u); }},
        {"data entry past the end", [](std::vector<uint8_t>& b) { Put32(b, kRsrcFile + 0x54, 0x7FFFFFF0u); }},
        {"data shorter than 4 bytes", [](std::vector<uint8_t>& b) { Put32(b, kRsrcFile + 0xA4, 2); }},
        {"data outside the section", [](std::vector<uint8_t>& b) { Put32(b, kRsrcFile + 0xA0, kRsrcRva + 0x1FE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> exe = MakeExe();
        c.spoil(exe);
        // before is taken after spoiling, so the comparison shows that the failed call wrote
        // nothing.
        const std::vector<uint8_t> before = exe;
        std::string error;
        EXPECT_FALSE(vkpack::AppendPackToExecutable(&exe, SmallPack("x"), &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(exe, before);
    }
}

TEST(PackWriter, FolderToPackWithShiftJisNames) {
    GameFolder game;
    // The folder holds UTF-8 names, as this system writes them; the pack holds Shift-JIS.
    game.Write("src/BG/" + std::string(reinterpret_cast<const char*>(u8"背景.png")), "picture");
    game.Write("src/vkbin/vkcfg.vkb", "cfg");
    vkpack::PackOptions options;
    options.repair = true;
    std::string error;
    // The pack is written into the game folder as data.vkp, the file that BuildPackIndex then
    // picks up.
    ASSERT_TRUE(vkpack::WritePackFromFolder(game.Path("src"), game.Path("data.vkp"), options, &error)) << error;
    ASSERT_EQ(BuildPackIndex(), 0);
    EXPECT_EQ(g_IsPackaged, 1);
    // The folder name BG comes back lower-cased, and the non-ASCII name is still found after
    // conversion.
    EXPECT_EQ(LoadText("bg\\背景.png"), "picture");
    EXPECT_EQ(LoadText("vkbin\\vkcfg.vkb"), "cfg");

    std::vector<uint8_t> pack;
    EXPECT_FALSE(vkpack::BuildPack({{"a", {}}, {"A", {}}}, {}, &pack, nullptr, &error));  // one name
    // A 256-character name and, below it, an empty name are refused as well.
    EXPECT_FALSE(vkpack::BuildPack({{std::string(256, 'n'), {}}}, {}, &pack, nullptr, &error));
    EXPECT_FALSE(vkpack::BuildPack({{"", {}}}, {}, &pack, nullptr, &error));
}

}  // namespace
