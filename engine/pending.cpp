// Functions of engine parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "engine/engine_tables.h"
#include "engine/errors.h"
#include "engine/preload_cache.h"
#include "layers/resource_resolver.h"

const char* GetLicenceNotice() { return ""; }

void InitEngineTables() {}

// The preload cache of the file command: empty until that command fills it.
PreloadCache g_PreloadCache;
uint32_t g_PreloadCount[kPreloadLists];

int32_t FindInPreloadCache(ResourceSource*, const char*) { return 0; }
