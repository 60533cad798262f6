// Functions and state of parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "engine/command_handlers.h"
#include "engine/preload_cache.h"
#include "engine/random.h"
#include "engine/save_data.h"
#include "layers/resource_resolver.h"

void SeedMersenneTwister(uint32_t) {}
void FreeStagedSaveEntry(int32_t) {}

// Command handlers.
int32_t CmdDeclareFloatVariable() { return 0; }
int32_t CmdDeclareIntVariable() { return 0; }
int32_t CmdDeclareStringVariable() { return 0; }
int32_t CmdAssign() { return 0; }
int32_t CmdVariableUtility() { return 0; }
int32_t CmdGetVariableInfo() { return 0; }
int32_t CmdBlockElse() { return 0; }
int32_t CmdEndProgram() { return 0; }
int32_t CmdGotoLabel() { return 0; }
int32_t CmdCallLabel() { return 0; }
int32_t CmdBlockEnter() { return 0; }
int32_t CmdBlockExit() { return 0; }
int32_t CmdBlockExitN() { return 0; }
int32_t CmdBlockRepeatN() { return 0; }
int32_t CmdBlockClose() { return 0; }
int32_t CmdLabelExists() { return 0; }
int32_t CmdLoopStart() { return 0; }
int32_t CmdLoopBreak() { return 0; }
int32_t CmdLoopContinue() { return 0; }
int32_t CmdLoopEnd() { return 0; }
int32_t CmdReturn() { return 0; }
int32_t CmdStartThread() { return 0; }
int32_t CmdEndThread() { return 0; }
int32_t CmdQueryThread() { return 0; }
int32_t CmdMathFunction() { return 0; }
int32_t CmdComputeProjection() { return 0; }
int32_t CmdLoadSaveData() { return 0; }
int32_t CmdWriteSaveData() { return 0; }
int32_t CmdDiscardStagedSaveData() { return 0; }
int32_t CmdFileOperation() { return 0; }
int32_t CmdQueryFile() { return 0; }
int32_t CmdSetClipboardText() { return 0; }
int32_t CmdGetClipboardText() { return 0; }
int32_t CmdLoadCsv() { return 0; }
int32_t CmdCountCsvCells() { return 0; }
int32_t CmdReadRegistry() { return 0; }

// The preload cache of the file command: empty until that command fills it.
PreloadCache g_PreloadCache;
uint32_t g_PreloadCount[kPreloadLists];

int32_t FindInPreloadCache(ResourceSource*, const char*) { return 0; }
