// Functions and state of display parts that are not built yet. Each stays empty until its part
// lands; the part that implements one removes it from here.
#include "engine/command_handlers.h"
#include "engine/compiled_tables.h"

// Engine windows.
int32_t g_MainWindowWidth;
int32_t g_MainWindowHeight;
uint8_t g_MainWindowShown;
uint8_t g_WindowResizable;
uint8_t g_MainWindowFramed;
int32_t CmdWindow() { return 0; }
int32_t CmdHideWindow() { return 0; }
int32_t CmdGetWindowInfo() { return 0; }

// Frame rendering on Direct3D.
uint32_t g_FrameTextureWidth;
uint32_t g_FrameTextureHeight;

// Menus.
int32_t CmdDefineMenuItem() { return 0; }
int32_t CmdShowPopupMenu() { return 0; }
int32_t CmdDeleteMenuItem() { return 0; }
int32_t CmdQueryMenuItem() { return 0; }

// Message boxes, input dialog, cursor and tray icon.
int32_t CmdMessageBox() { return 0; }
int32_t CmdSetInputSwitches() { return 0; }
int32_t CmdMouseCursor() { return 0; }
int32_t CmdTrayIcon() { return 0; }
