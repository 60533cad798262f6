// Functions and state of parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "engine/command_args.h"
#include "engine/command_handlers.h"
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
int32_t StepFrame() { return 0; }
void FreeStagedSaveEntry(int32_t) {}
uint32_t g_FrameTime;
uint32_t g_RunThreadsAgain;

// The argument tables and their decoding.
uint32_t g_ArgId[kArgPositions];
uint32_t g_ArgExprType[kArgPositions];
uint32_t g_ArgAssignOp[kArgPositions];
uint32_t g_ArgCodeLength[kArgPositions];
uint32_t g_ArgCodeOffset[kArgPositions];
int64_t g_ArgIntValue[kArgPositions];
char* g_ArgStringValue[kArgPositions];
const uint8_t* g_ArgRawCode[kArgPositions];
uint32_t g_ArgRefVariable[kArgPositions];
uint32_t g_ArgRefIndex[kArgPositions];
uint8_t g_ArgRefWhole[kArgPositions];
uint8_t g_ArgPosition[kArgPositions];
uint8_t g_ArgCount;
int32_t DecodeCommandArgs(uint8_t) { return 0; }
int32_t DecodeCallArgs(uint8_t) { return 0; }
int64_t ApplyAssignOp(uint32_t, int64_t, int64_t) { return 0; }

// Command handlers.
int32_t CmdUnknown() { return 0; }
int32_t ReturnZero() { return 0; }
int32_t RunCommandWithPause() { return 0; }
int32_t CmdArgsOnly0() { return 0; }
int32_t CmdArgsOnly14() { return 0; }
int32_t CmdArgsOnly52() { return 0; }
int32_t CmdArgsOnly53() { return 0; }
int32_t CmdArgsOnly54() { return 0; }
int32_t CmdArgsOnly59() { return 0; }
int32_t CmdArgsOnly71() { return 0; }
int32_t CmdArgsOnly83() { return 0; }
int32_t CmdSetOptionBytes() { return 0; }
int32_t CmdSetFrameRate() { return 0; }
int32_t CmdSetPauseOptions() { return 0; }
int32_t CmdWait() { return 0; }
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
