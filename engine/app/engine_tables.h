// Engine tables built at start-up and the roots of the four named trees.
#pragma once

#include <cstdint>

struct NamedNode;

extern uint8_t NameLengthTable[256];
extern uint8_t ScriptDataKey[4];
extern uint8_t g_OptionBytes[128];
extern uint32_t g_DirectXVersion;
extern uint8_t g_EngineTablesBuilt;

extern NamedNode* g_LayerRoot;
extern NamedNode* g_ThreadRoot;
extern NamedNode* g_SoundRoot;
extern NamedNode* g_MenuRoot;
extern char* g_CurrentLayerDir;
extern char* g_ThreadBasePath;
extern char* g_SoundBasePath;
extern char* g_MenuBasePath;

// [a][x + 255] for a = 0..256, x = -255..256: a * x / 256 and a * x / 255, truncated toward
// zero, in 16-bit two's complement.
extern uint16_t ProductTable256[257][512];
extern uint16_t ProductTable255[257][512];
void FillProductTables();

int32_t InitDataDecodeTables();
// Runs once; the compiler bridge calls it again, which changes nothing.
void InitEngineTables();
// Failures are reported (fatal); start-up goes on.
void CreateRootObjects();
