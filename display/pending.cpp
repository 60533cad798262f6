// Functions of display parts that are not built yet. Each stays empty until its part lands;
// the part that implements one removes it from here.
#include "display/blend_tables.h"
#include "display/cursor.h"
#include "display/directx_version.h"
#include "display/key_states.h"
#include "display/menus.h"
#include "display/pixel_ops.h"
#include "display/render_workers.h"

void InitBlendTables() {}
void InstallKeyEdgeHandlers() {}
int32_t GetDirectXVersion(uint32_t*, uint32_t*, char*) { return 0; }
void ShowSystemCursorForDialog() {}
MenuItemRecord* CreateMenuItemRecord(NamedNode*, const char*) { return nullptr; }
MenuItemRecord* CreateRootMenuItemRecord() { return nullptr; }
void InitPixelOps() {}
void CreateRenderWorkers() {}
void ReleaseRenderWorkers() {}
