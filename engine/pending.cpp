// Functions and state of parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "engine/arg_access.h"
#include "engine/compiled_tables.h"
#include "engine/engine_tables.h"
#include "engine/errors.h"
#include "engine/expression.h"
#include "engine/frame_step.h"
#include "engine/preload_cache.h"
#include "engine/save_data.h"
#include "engine/script_loader.h"
#include "engine/variables.h"
#include "engine/vm.h"
#include "layers/resource_resolver.h"

ThreadContext* CreateThreadContext(NamedNode*) { return nullptr; }
int32_t LoadProjectConfig() { return 0; }
int32_t BootScripts() { return 0; }
int32_t StepFrame() { return 0; }
void FreeStagedSaveEntry(int32_t) {}
uint32_t g_FrameTime;
int32_t ReturnZero() { return 0; }
uint32_t g_CompiledDataWord;

// The preload cache of the file command: empty until that command fills it.
PreloadCache g_PreloadCache;
uint32_t g_PreloadCount[kPreloadLists];

int32_t FindInPreloadCache(ResourceSource*, const char*) { return 0; }

const char* CommandName(uint8_t) { return ""; }
const char* ArgumentName(uint8_t, uint32_t) { return ""; }
