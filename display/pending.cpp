// Functions and state of display parts that are not built yet. Each stays empty until its part
// lands; the part that implements one removes it from here.
#include "display/input.h"

int64_t g_KeyStates[kInputIds];
int64_t g_KeyPressCounts[kInputIds];
uint8_t g_KeyHeldFlags[kInputIds];
int32_t g_MouseButtonDown;
int32_t g_LastKeyDown;
int64_t g_MenuCommand;
uint8_t g_MinimiseRequest;
uint8_t g_MaximiseRequest;
uint8_t g_CloseRequest;
uint8_t g_CaptionDoubleClick;
uint32_t g_DroppedFileCount;
char** g_DroppedFiles;

int32_t GetWindowCursorX(int32_t) { return 0; }
int32_t GetWindowCursorY(int32_t) { return 0; }
