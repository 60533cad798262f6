// The command handlers of windows, menus, dialogs, input switches, the cursor and the tray icon.
// A handler takes no arguments, decodes its own instruction and returns 0 to go on, nonzero to
// end its thread's turn (-1 after an error). program/command_registry.cpp puts it in its slot.
#pragma once

#include <cstdint>

int32_t CmdWindow();
int32_t CmdHideWindow();
int32_t CmdGetWindowInfo();
int32_t CmdDefineMenuItem();
int32_t CmdShowPopupMenu();
int32_t CmdDeleteMenuItem();
int32_t CmdQueryMenuItem();
int32_t CmdMessageBox();
int32_t CmdSetInputSwitches();
int32_t CmdMouseCursor();
int32_t CmdTrayIcon();
