// The compiled data tables of vkbin: command definitions, error texts, variable table header,
// script list, labels and the project configuration.
#pragma once

#include <cstdint>

#include "engine/vm.h"

struct ErrorMessageTableType {
    uint32_t codes[256];
    const char* texts[256];
    uint32_t count;  // entries kept, at most 256
};
extern ErrorMessageTableType ErrorMessageTable;

struct LabelRecord {
    char* name;
    uint32_t nameHash;
    uint32_t target;
    uint16_t scriptNumber;
    uint8_t blockDepth;
    uint8_t loopDepth;
};

extern uint32_t g_ScriptCount;
extern char** g_ScriptFileNames;  // by script number; NULL until the script list is loaded

constexpr int kWindowTitleTextSize = 264;
extern char g_WindowTitle[kWindowTitleTextSize];  // the main window's title from the project configuration

// 0 read, -1 the file could not be loaded, 1 a value was refused.
int32_t LoadProjectConfig();

extern uint32_t g_CompiledDataWord;  // the file-specific header word of the variable table

// Argument kinds of the command definitions; any other value is not evaluated.
enum ArgKind : uint8_t { kArgInteger = 0, kArgString = 1, kArgRaw = 2, kArgNone = 3 };
constexpr int kArgIds = 100;  // argument ids 0 to 99 fit the argument tables

// Command definitions by slot and argument id. Slots and ids that the file does not define have
// the name "", kind kArgNone and check 0, so a lookup never leaves the tables.
extern const char* CommandNameTable[kCommandSlots];
extern const char* ArgumentNameTable[kCommandSlots][kArgIds];
extern uint8_t ArgumentKindTable[kCommandSlots][kArgIds];
extern uint8_t ArgumentCheckTable[kCommandSlots][kArgIds];
extern uint32_t g_CommandDefinitionCount;  // slots the file defines (0 to 100)
