// What the engine's data files and the tools that write them (vkc, vkpack, the packager) must
// agree on, named once. Changing any of these makes every existing game unreadable.
#pragma once

#include <cstdint>

// The data version written into compiled tables, pack headers and the compiler's handshake.
constexpr uint32_t kDataVersion = 453;

// File magics: the first four bytes of each file.
using FileMagic = char[4];
constexpr FileMagic kCommandFileMagic = {'V', 'K', 'C', 0};       // vkbin\vkc.vkb
constexpr FileMagic kErrorTextFileMagic = {'V', 'K', 'E', 0};      // vkbin\vke.vkb
constexpr FileMagic kVariableTableMagic = {'V', 'K', 'T', 0};      // vkbin\vkt.vkb
constexpr FileMagic kVariableDefinitionsMagic = {'V', 'K', 'V', 0};  // vkbin\vkv.vkb
constexpr FileMagic kScriptListMagic = {'V', 'K', 'T', 'L'};       // vkbin\vkt_list.vkb
constexpr FileMagic kLabelFileMagic = {'V', 'K', 'L', 0};          // vkbin\vkl.vkb
constexpr FileMagic kProjectConfigMagic = {'V', 'K', 'C', 'F'};    // vkbin\vkcfg.vkb
constexpr FileMagic kScriptBodyMagic = {'V', 'K', 'B', 0};         // vkbin\vkt%05d.vkb
constexpr FileMagic kPackMagic = {'V', 'K', 'P', 0};
// The block a packager appends behind the executable: this magic, then three 32-bit words.
constexpr FileMagic kAppendedMagic = {'V', 'K', 'E', 'R'};
constexpr uint32_t kAppendedHeaderSize = 16;

// Pack directories store each name's length through this table (as NameLengthTable[255 - byte]),
// and script bodies are scrambled with ScriptDataKey; InitDataDecodeTables fills both.
extern uint8_t NameLengthTable[256];
extern uint8_t ScriptDataKey[4];
int32_t InitDataDecodeTables();

// Frame archives: a 32-byte header (frame count at 8, alpha mode at 12, three script values at
// 16, 20 and 24), then the frame offsets, the frame sizes and the alpha sizes (u32 each, one
// per frame), then the JPEG streams. Byte j of every stream is XOR-ed with
// kFrameArchiveKey[j % 16].
// The writers put kFrameArchiveMagic first; the engine reads nothing before the count.
constexpr FileMagic kFrameArchiveMagic = {'V', 'K', 'F', 'A'};
constexpr uint32_t kFrameArchiveHeaderSize = 32;
constexpr uint32_t kFrameArchiveCountPos = 8;
constexpr uint32_t kFrameArchiveAlphaModePos = 12;
constexpr uint32_t kFrameArchiveExtraPos = 16;  // three u32
constexpr uint32_t kFrameArchiveKeySize = 16;
constexpr uint8_t kFrameArchiveKey[kFrameArchiveKeySize] = {0x5A, 0xC3, 0x17, 0x8E, 0x29, 0xF0, 0x64, 0xB1,
                                                            0x0D, 0x9B, 0x42, 0xE7, 0x7C, 0x36, 0xA5, 0xD8};
// The alpha mode that marks the layer as having alpha; any other nonzero mode still carries
// (and decodes) an alpha stream behind every frame.
constexpr uint32_t kFrameArchiveAlphaMarked = 1;
// Scrambles or unscrambles (the same XOR) one stream in place.
inline void ScrambleFrameStream(uint8_t* stream, uint32_t size) {
    for (uint32_t j = 0; j < size; ++j) stream[j] ^= kFrameArchiveKey[j % kFrameArchiveKeySize];
}
