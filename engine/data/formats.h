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
