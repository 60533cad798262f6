// Functions and state of parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "engine/base/trace.h"
#include "engine/app/command_handlers.h"
#include "engine/data/preload_cache.h"
#include "engine/save/save_data.h"
#include "engine/data/resource_resolver.h"

void FreeStagedSaveEntry(int32_t) { VK_PENDING(); }

// Command handlers.
int32_t CmdLoadSaveData() { VK_PENDING(); return 0; }
int32_t CmdWriteSaveData() { VK_PENDING(); return 0; }
int32_t CmdDiscardStagedSaveData() { VK_PENDING(); return 0; }
int32_t CmdFileOperation() { VK_PENDING(); return 0; }
int32_t CmdQueryFile() { VK_PENDING(); return 0; }
int32_t CmdSetClipboardText() { VK_PENDING(); return 0; }
int32_t CmdGetClipboardText() { VK_PENDING(); return 0; }
int32_t CmdLoadCsv() { VK_PENDING(); return 0; }
int32_t CmdCountCsvCells() { VK_PENDING(); return 0; }
int32_t CmdReadRegistry() { VK_PENDING(); return 0; }

// The preload cache of the file command: empty until that command fills it.
PreloadCache g_PreloadCache;
uint32_t g_PreloadCount[kPreloadLists];

int32_t FindInPreloadCache(ResourceSource*, const char*) { VK_PENDING(); return 0; }
