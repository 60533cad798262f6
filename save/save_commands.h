// The command handlers of save data, files, clipboard, CSV and the registry.
// A handler takes no arguments, decodes its own instruction and returns 0 to go on, nonzero to
// end its thread's turn (-1 after an error). program/command_registry.cpp puts it in its slot.
#pragma once

#include <cstdint>

int32_t CmdLoadSaveData();
int32_t CmdWriteSaveData();
int32_t CmdDiscardStagedSaveData();
int32_t CmdFileOperation();
int32_t CmdQueryFile();
int32_t CmdSetClipboardText();
int32_t CmdGetClipboardText();
int32_t CmdLoadCsv();
int32_t CmdCountCsvCells();
int32_t CmdReadRegistry();
