// The compiled data tables of vkbin: command definitions, error texts, variable table header,
// script list, labels and the project configuration.
#pragma once

#include <cstdint>

#include "engine/base/error_codes.h"
#include "engine/script/vm.h"

// Data version of the compiled files; vkt.vkb must carry it.

// Argument kinds of the command definitions; any other value is not evaluated.
enum ArgKind : uint8_t { kArgInteger = 0, kArgString = 1, kArgRaw = 2, kArgNone = 3 };
constexpr int kArgIds = 100;  // argument ids 0 to 99 fit the argument tables
constexpr int kErrnoTexts = 37;

// Numbered errors of damaged compiled data.


// Command definitions by slot and argument id. Slots and ids that the file does not define have
// the name "", kind kArgNone and check 0, so a lookup never leaves the tables.
extern const char* CommandNameTable[kCommandSlots];
extern const char* ArgumentNameTable[kCommandSlots][kArgIds];
extern uint8_t ArgumentKindTable[kCommandSlots][kArgIds];
extern uint8_t ArgumentCheckTable[kCommandSlots][kArgIds];
extern uint32_t g_CommandDefinitionCount;  // slots the file defines (0 to 100)
extern const char* ErrnoTextTable[kErrnoTexts];

struct LabelRecord {
    char* name;
    uint32_t nameHash;
    uint32_t target;
    uint16_t scriptNumber;
    uint8_t blockDepth;
    uint8_t loopDepth;
};
extern uint32_t LabelBucketTable[256];
extern uint32_t g_LabelCount;
extern LabelRecord* g_LabelTable;  // g_LabelCount records

extern uint32_t g_ScriptCount;
extern char** g_ScriptFileNames;  // by script number; NULL until the script list is loaded

extern uint32_t g_CompiledDataWord;
extern uint8_t* g_VariableDefinitions;  // the whole image of vkbin\vkv.vkb
extern uint32_t g_VariableDefinitionsSize;

constexpr int kWindowTitleTextSize = 264;
constexpr int kMaxWindowTitleText = 128;          // bytes of title text the configuration may hold
extern char g_WindowTitle[kWindowTitleTextSize];  // the main window's title from the project configuration

// The Direct3D frame texture's size, chosen from the game size (display/present/direct3d.cpp).
extern uint32_t g_FrameTextureWidth;
extern uint32_t g_FrameTextureHeight;

// The readers fetch their file with LoadDataFile and hand the image to the Read* function of
// the same name, which takes ownership of the malloc'ed image (kept for the run or freed).
// Reading a table again replaces what the previous read kept.
int32_t LoadErrorMessages();
int32_t LoadCommandTable();
int32_t LoadVariableTable();
int32_t LoadScriptFileNames();
int32_t AllocScriptTable();
int32_t LoadVariableFile();
int32_t LoadLabelTable();
// 0 read, -1 the file could not be loaded, 1 a value was refused.
int32_t LoadProjectConfig();

int32_t ReadErrorMessages(uint8_t* image, uint32_t size);
int32_t ReadCommandTable(uint8_t* image, uint32_t size);
int32_t ReadVariableTable(uint8_t* image, uint32_t size);
int32_t ReadScriptFileNames(uint8_t* image, uint32_t size);
int32_t ReadVariableFile(uint8_t* image, uint32_t size);
int32_t ReadLabelTable(uint8_t* image, uint32_t size);
int32_t ReadProjectConfig(uint8_t* image, uint32_t size);

// Frees every table the readers keep (and the loaded scripts); the tables read as empty after.
void ReleaseCompiledTables();

// Sets every slot of the CommandHandlerTable to its fixed handler.
void InstallCommandHandlers();
