// The compiled data tables of vkbin: command definitions, error texts, variable table header,
// script list, labels and the project configuration.
#pragma once

#include <cstdint>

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

// Command definitions by slot, from vkbin\vkc.vkb: names point into the file image; per slot,
// ArgumentCountTable arguments are described, each by name, ArgKind and RangeCheckCode.
extern uint32_t g_CommandDefinitionCount;  // slots that the file describes
extern char** CommandNameTable;
extern char*** ArgumentNameTable;
extern uint8_t** ArgumentKindTable;
extern uint8_t** ArgumentCheckTable;
extern uint8_t* ArgumentCountTable;
