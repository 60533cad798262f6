// Functions and state of parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "engine/app/command_handlers.h"
#include "engine/data/preload_cache.h"
#include "engine/save/save_data.h"
#include "engine/data/resource_resolver.h"

void FreeStagedSaveEntry(int32_t) {}

// Command handlers.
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
