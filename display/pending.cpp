// Functions and state of parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "display/pixels/blend.h"
#include "display/ui/cursor.h"
#include "display/present/direct3d.h"
#include "display/present/directx_version.h"
#include "display/window/engine_window.h"
#include "display/window/input.h"
#include "display/window/key_states.h"
#include "display/ui/menus.h"
#include "display/pixels/pixel_ops.h"
#include "display/present/present.h"
#include "display/pixels/render_workers.h"
#include "display/pixels/scale_tables.h"
#include "display/window/screen.h"
#include "engine/app/command_handlers.h"
#include "engine/script/compiled_tables.h"

void InstallKeyEdgeHandlers() {}
int32_t GetDirectXVersion(uint32_t*, uint32_t*, char*) { return 0; }
void ShowSystemCursorForDialog() {}
MenuItemRecord* CreateMenuItemRecord(NamedNode*, const char*) { return nullptr; }
MenuItemRecord* CreateRootMenuItemRecord() { return nullptr; }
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
uint32_t ScaleColumnIndexTable[kScaleTableSize];
uint32_t ScaleRowIndexTable[kScaleTableSize];
uint64_t ScaleColumnWeightTable[kScaleTableSize];
uint8_t SharpenTable[256];

// Engine windows.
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

// Input state that the frame step reads and the edge handlers of the key states.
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

// Screen modes, the Direct3D device and frame presentation.
uint32_t g_RestoreFrameCountdown;
uint32_t g_DeviceSettleFrames;
uint8_t PresentWindowIfDirty(WindowRecord*) { return 0; }

// Menu sets, the menu strip and popup requests.
void* g_MenuSets[kMenuSetCount][128];
uint8_t g_MenuStripShown = 1;
uint8_t g_PopupMenuRequest;
int32_t g_PopupMenuX, g_PopupMenuY;
void UpdateMenuStripVisibility() {}

// Cursor visibility and the input switches.
uint8_t g_CursorVisible = 1;
uint8_t g_CursorShowRequest;
uint8_t g_CursorAutoHide = 1;
uint32_t g_CursorAutoHideDelay = 2500;
uint8_t g_KeyInputEnabled = 1;
uint8_t g_MouseInputEnabled = 1;
void ApplyCursorVisibilityRequest() {}
