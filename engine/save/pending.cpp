// Functions and state of parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "engine/save/save_commands.h"

// Command handlers.
int32_t CmdSetClipboardText() { return 0; }
int32_t CmdGetClipboardText() { return 0; }
int32_t CmdLoadCsv() { return 0; }
int32_t CmdCountCsvCells() { return 0; }
int32_t CmdReadRegistry() { return 0; }
