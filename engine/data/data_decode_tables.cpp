#include "engine/data/data_file.h"
#include "engine/data/formats.h"

uint8_t NameLengthTable[256];
uint8_t ScriptDataKey[4];

namespace {

// Shared with the tools that write pack directories and script bodies: changing either value
// makes every existing game unreadable.
constexpr uint8_t kNameLengthSwaps[14][2] = {
    {3, 200},  {7, 101},  {12, 250}, {19, 64},  {23, 177},  {31, 90},   {42, 143},
    {55, 211}, {68, 129}, {77, 240}, {86, 160}, {99, 188}, {113, 222}, {127, 254},
};
constexpr char kScriptKeyText[6] = {'v', 'e', 'l', 'k', 'o', 'r'};

}  // namespace

int32_t InitDataDecodeTables() {
    for (int i = 0; i < 256; ++i) NameLengthTable[i] = static_cast<uint8_t>(i);
    for (const auto& s : kNameLengthSwaps) {
        NameLengthTable[s[0]] = s[1];
        NameLengthTable[s[1]] = s[0];
    }
    uint32_t key = Crc32(kScriptKeyText, sizeof kScriptKeyText);
    ScriptDataKey[0] = static_cast<uint8_t>(key >> 24);
    ScriptDataKey[1] = static_cast<uint8_t>(key >> 16);
    ScriptDataKey[2] = static_cast<uint8_t>(key >> 8);
    ScriptDataKey[3] = static_cast<uint8_t>(key);
    return 0;
}
