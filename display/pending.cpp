// Functions and state of display parts that are not built yet. Each stays empty (state at its
// initial value) until its part lands; the part that implements one removes it from here.
#include <cstdint>

#include "display/cursor.h"
#include "display/d3d_device.h"
#include "display/input.h"
#include "display/menus.h"
#include "display/present.h"
#include "display/screen_modes.h"
#include "display/windows.h"
#include "engine/command_handlers.h"

// Engine windows.
WindowRecord* g_WindowRecords[4];
int32_t g_WindowSlots[4] = {-1, -1, -1, -1};
uint8_t g_WindowResizable;
uint8_t g_MainWindowFramed;
int32_t CmdWindow() { return 0; }
int32_t CmdHideWindow() { return 0; }
int32_t CmdGetWindowInfo() { return 0; }

// Window procedure and input.
int64_t g_KeyStates[kInputIds];
int64_t g_KeyPressCounts[kInputIds];
uint8_t g_KeyHeldFlags[kInputIds];
KeyEdgeHandler KeyEdgeHandlerTable[4];
uint8_t KeyboardStateBuffer[kInputIds];
int32_t g_ActiveWindowIndex = -1;
uint8_t g_MouseMoved;
int16_t g_WheelDelta;
uint8_t g_HitTestWindow;
uint32_t g_HitTestPoint;
uint8_t g_CloseConfirmOpen;
void CountKeyUp(int32_t) {}
void MarkKeyPressed(int32_t) {}
void MarkKeyReleased(int32_t) {}
void CountKeyDown(int32_t) {}
void InstallKeyEdgeHandlers() {}
void PollInput() {}

// Screen modes.
uint8_t g_FullScreen;
uint8_t g_MaximisedFullScreen;
uint32_t g_RestoreFrameCountdown;

// Menus.
HostMenu* g_MenuSets[3][128];
uint8_t g_MenuStripShown = 1;
uint8_t g_PopupMenuRequest;
int32_t g_PopupMenuX, g_PopupMenuY;
void UpdateMenuStripVisibility() {}
int32_t CmdDefineMenuItem() { return 0; }
int32_t CmdShowPopupMenu() { return 0; }
int32_t CmdDeleteMenuItem() { return 0; }
int32_t CmdQueryMenuItem() { return 0; }

// Message boxes, input dialog, cursor and tray icon.
uint8_t g_CursorVisible = 1;
uint8_t g_CursorShowRequest;
uint8_t g_CursorAutoHide = 1;
uint32_t g_CursorAutoHideDelay = 2500;
uint8_t g_KeyInputEnabled = 1;
uint8_t g_MouseInputEnabled = 1;
void ShowSystemCursorForDialog() {}
void ApplyCursorVisibilityRequest() {}
int32_t CmdMessageBox() { return 0; }
int32_t CmdSetInputSwitches() { return 0; }
int32_t CmdMouseCursor() { return 0; }
int32_t CmdTrayIcon() { return 0; }

// Direct3D device and frame presentation.
uint32_t g_DeviceSettleFrames;
uint8_t PresentWindowIfDirty(WindowRecord*) { return 0; }
