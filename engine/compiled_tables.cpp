/*
 * Defines the storage for the error table, the script list and the window title.
 */
#include "engine/compiled_tables.h"

ErrorMessageTableType ErrorMessageTable;
uint32_t g_ScriptCount;
char** g_ScriptFileNames;
char g_WindowTitle[kWindowTitleTextSize];
